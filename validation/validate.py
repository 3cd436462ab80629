"""Validation record of a Kavlon library (libkavlon.so, or Kavlon.dll 32-bit
or 64-bit, on Linux through a Windows host under Wine): writes report.html,
results.json and the figures (PNG) into the output folder.

Exit status: 0 every requirement met and every section complete; 1 a
requirement not met (each named on standard error as "FAIL: <id> ..."); 3
nothing failed but a section did not run (the record is incomplete); 2 the
run itself could not be made.

Usage: validate.py --library PATH --out DIR [--with-tests BUILD_DIR]...
                   [--states BUILD_DIR]... [--allow-dirty] [--performed-by NAME]
                   [--approved-on DATE] [--no-report]
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import checks  # noqa: E402
import deliverables  # noqa: E402
import engine_checks  # noqa: E402
import evidence  # noqa: E402
import export_checks  # noqa: E402
import fp_checks  # noqa: E402
import history  # noqa: E402
from kavlon_c import EXPORT_NAMES, open_library  # noqa: E402

try:
    import tomllib
except ImportError:  # Python < 3.11
    tomllib = None


def _plain(x):
    """JSON-ready: arrays to lists, non-finite numbers to null."""
    if isinstance(x, dict):
        return {str(k): _plain(v) for k, v in x.items()}
    if isinstance(x, (list, tuple)):
        return [_plain(v) for v in x]
    if isinstance(x, np.ndarray):
        return _plain(x.tolist())
    if isinstance(x, (np.floating, float)):
        x = float(x)
        return x if math.isfinite(x) else None
    if isinstance(x, (np.integer,)):
        return int(x)
    if isinstance(x, np.bool_):
        return bool(x)
    return x


def load_requirements():
    path = os.path.join(HERE, "requirements.toml")
    with open(path, "rb") as f:
        data = tomllib.load(f)
    reqs = {r["id"]: r for r in data["requirement"]}
    return data, reqs, path


# The exports whose results each physical-adequacy table compares.
PHYSICAL_EXPORTS = {
    "PA-DENSITY-81": ["DensityAir"], "PA-DENSITY-2007": ["DensityAir"],
    "PA-VISCOSITY-DRY": ["ViscosityDryAirKW"], "PA-VISCOSITY-HUMID": ["ViscosityHumAirKW", "ViscosityDryAirKW"],
    "PA-NOZZLE-HUMIDITY": ["NozzleQvPTB"], "PA-LFE-MODES": ["LFEQall", "DensityAir", "ViscosityHumAirKW"],
}


def exports_seen(tables):
    """The exports that each requirement's tables called with numeric results."""
    seen = {}
    for t in tables:
        for name in t.get("exports", []):
            seen.setdefault(name, set()).add(t.get("req"))
    return seen


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--library", help="libkavlon.so or Kavlon.dll to validate")
    ap.add_argument("--build", help="a build folder: its library, and its kavlon tool and Python package "
                    "through their own paths (DL-TOOL, DL-PYTHON)")
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--with-tests", action="append", default=[], metavar="BUILD_DIR",
                    help="the results of the whole test suite of the library's own build folder, as its "
                         "stamped run left them (ctest-junit.xml, ctest-evidence.json), with its state tables")
    ap.add_argument("--states", action="append", default=[], metavar="BUILD_DIR",
                    help="the stamped state tables of another build of the same commit (bit identity)")
    ap.add_argument("--tests-regex", help=argparse.SUPPRESS)
    ap.add_argument("--allow-dirty", action="store_true",
                    help="validate a build from a modified tree: the record says NOT FOR FILING")
    ap.add_argument("--approved-on", default="", help="the date of approval, printed in the signature table")
    ap.add_argument("--performed-by", default="", help="name of the person who performs the validation")
    ap.add_argument("--no-report", action="store_true",
                    help="the checks and results.json only: no figures, no report.html (fault injection)")
    ap.add_argument("--engine", help="the uncertainty engine's program (kavlon_validate_engine); "
                    "by default found in the build folder of the library or of --with-tests")
    ap.add_argument("--exact-cache", help=argparse.SUPPRESS)  # the fault test's: the exact values once
    ap.add_argument("--source", default=os.path.dirname(HERE), help="the source tree (export table)")
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    if tomllib is None:
        print("validate.py: Python 3.11 or later is needed (tomllib)", file=sys.stderr)
        return 2
    # Evidence is a whole suite: a chosen subset of tests is refused.
    if args.tests_regex or any("::" in d for d in args.with_tests + args.states):
        print("validate.py: a filter of the tests (--tests-regex, BUILD_DIR::REGEX) is refused: the record "
              "takes the whole test suite of the build, as its run left it", file=sys.stderr)
        return 2
    started = time.time()
    req_data, reqs, req_path = load_requirements()
    if args.build and not args.library:
        for rel in ("src/libkavlon.so", "bin/Kavlon.dll"):
            if os.path.isfile(os.path.join(args.build, rel)):
                args.library = os.path.join(args.build, rel)
                break
    if not args.library:
        print("validate.py: --library PATH or --build DIR with a library in it", file=sys.stderr)
        return 2
    delivered = deliverables.find(args.build) if args.build else {}

    lib = open_library(os.path.abspath(args.library), os.path.join(os.path.abspath(args.out), "host"),
                       args.source)
    try:
        # The calibration pair first: its initial values hold only until the
        # first NozzleSetCalConditions of this process.
        cal = export_checks.calibration_table(lib, reqs)
        identity = evidence.identity(lib, args.library, args.source, allow_dirty=args.allow_dirty)
        import kavlon_c as _k
        tool = delivered.get("tool")
        windows_tool = bool(tool) and bool(_k.pe_bitness(tool))
        identity["choice"] = evidence.choice(None if windows_tool else tool, windows_tool=windows_tool)
        grid = checks.density_grid(lib)
        tables = export_checks.formula_tables(lib, reqs, args.exact_cache)
        tables += [
            export_checks.variant_table(lib, reqs),
            export_checks.nozzle_identity_table(lib, reqs),
            cal,
            export_checks.lfe_status_table(lib, reqs),
            checks.density_cipm81(lib, grid, reqs["PA-DENSITY-81"]),
            checks.density_cipm2007(lib, grid, reqs["PA-DENSITY-2007"]),
            checks.viscosity_reference_checks(reqs["PA-VISCOSITY-DRY"]),
            checks.viscosity_dry(lib, reqs["PA-VISCOSITY-DRY"]),
            checks.viscosity_humid_ratio(lib, reqs["PA-VISCOSITY-HUMID"]),
            checks.nozzle_humidity(lib, reqs["PA-NOZZLE-HUMIDITY"]),
            checks.lfe_modes(lib, reqs["PA-LFE-MODES"]),
        ]
        sens = checks.sensitivities(lib)
        if args.build:
            import kavlon_c as _k
            if "tool" in delivered and not _k.pe_bitness(delivered["tool"]):
                tables.append(deliverables.tool_table(delivered["tool"], lib, reqs))
            if "python" in delivered and not _k.pe_bitness(args.library):
                tables.append(deliverables.python_table(delivered["python"], lib, reqs))
            if "apis" in delivered:
                import apis_checks
                tables.append(apis_checks.table(delivered["apis"], lib, reqs))
        # The humidity quantities and the editions: the C++ API, no export.
        import humidity_checks
        import kavlon_c as _kc
        if _kc.pe_bitness(args.library):
            tables += humidity_checks.not_applicable(
                reqs, "not an export of the DLL: validated in the Linux record only (the C++ API "
                "kavlon/moist_air.hpp through kavlon_validate_humidity, scripts/validate --build DIR)")
        elif "humidity" in delivered:
            tables += humidity_checks.tables(delivered["humidity"], reqs)
        elif not args.build:
            tables += humidity_checks.not_applicable(
                reqs, "no export: the C++ API kavlon/moist_air.hpp is validated only with scripts/validate "
                "--build DIR, through the build's kavlon_validate_humidity")
        # Last: a trap under an unmasked state ends the host.
        tables.append(fp_checks.table(lib, os.path.abspath(args.library), export_checks.formula_cases(),
                                      reqs["FN-FPGUARD"]))
    finally:
        lib.close()
    # The identity checks as a table of their own requirement.
    id_rows = [{"state": c["check"], "reference": None, "kavlon": None, "kind": "check", "deviation": None,
                "tolerance": 0.0, "pass": c["pass"], "note": c["detail"]} for c in identity["checks"]]
    tables.insert(next(i for i, t in enumerate(tables) if t.get("req") == "PA-DENSITY-81"), {
        "id": "id-file", "req": "ID-FILE", "title": "ID-FILE: what the library file is, read from the file",
        "source": reqs["ID-FILE"]["source"], "quantity": "embedded identity, export table, Info",
        "deviation_kind": "check", "rows": id_rows, "tolerance_reason": reqs["ID-FILE"]["criterion"],
        "max_abs_deviation": float("nan"), "passed": all(r["pass"] for r in id_rows), "exports": ["Info"]})
    # Every export and what it was seen in.
    for t, names in ((cal, ["NozzleSetCalConditions", "NozzleGetCalConditions", "NozzleQallPTB"]),):
        t["exports"] = names
    for t in tables:
        if t.get("req") == "FN-VARIANTS":
            t["exports"] = reqs["FN-VARIANTS"]["exports"] + ["DensityAir", "ViscosityHumAirKW", "ViscosityDryAirKW"]
        elif t.get("req") == "FN-NOZZLE":
            t["exports"] = ["NozzleQvPTB", "NozzleQmPTB", "NozzleQnPTB", "NozzleQallPTB", "DensityAir"]
        elif t.get("req") == "FN-LFESTATUS":
            t["exports"] = ["LFEQall"]
        elif t.get("req") in PHYSICAL_EXPORTS and "(reference)" not in t["title"]:
            t["exports"] = PHYSICAL_EXPORTS[t["req"]]
    seen = exports_seen(tables)

    # The uncertainty engine: a build-tree program, not in a copied library.
    sections_not_run = []
    extra_tools = []
    # The library's build folder counts only for the build's own library (in
    # its src/ or bin/), not for a file that merely lies somewhere inside it.
    own = evidence._build_dir_of(args.library)
    if own and os.path.dirname(os.path.realpath(args.library)) not in (
            os.path.join(os.path.realpath(own), "src"), os.path.join(os.path.realpath(own), "bin")):
        own = None
    engine_dirs = [own] + list(args.with_tests)
    engine = args.engine or engine_checks.find_program(engine_dirs)
    budgets = None
    engine_error = None
    if engine:
        try:
            engine_tables, budgets = engine_checks.tables(engine, reqs)
            tables += engine_tables
        except (OSError, RuntimeError, KeyError, ValueError, subprocess.TimeoutExpired) as e:
            # A program that crashes or answers incompletely fails every
            # requirement it serves.
            engine_error = f"{os.path.basename(engine)} gave no complete answer: {e}"
    else:
        sections_not_run.append("uncertainty engine: not run (no kavlon_validate_engine in the build folder "
                                "of the library or of --with-tests; give --engine)")

    if args.build:
        import kavlon_c as _kc
        wanted = ("tool", "python", "apis") + (() if _kc.pe_bitness(args.library) else ("humidity",))
        for what in wanted:
            if what not in delivered:
                sections_not_run.append(f"deliverables: {args.build} holds no {what}")
        # Each deliverable identified by its SHA-256 (and the build's commit, the library's).
        for what, path in delivered.items():
            files = [path] if os.path.isfile(path) else sorted(
                os.path.join(path, "kavlon", f) for f in os.listdir(os.path.join(path, "kavlon"))
                if f.endswith((".so", ".py")))
            extra_tools.extend((f"deliverable: {what}", f) for f in files)
    # Tests and bit identity: only runs bound to this file by their stamp.
    refused = []
    if args.with_tests:
        accepted = evidence.test_evidence(args.with_tests, identity["sha256"], identity.get("commit"), refused)
        tests = evidence.test_summary(accepted)
        stamped = [(r["build"], r["stamp"]) for r in accepted if r["stamp"].get("states")]
        stamped += evidence.states_evidence([d for d in args.states if d not in args.with_tests],
                                            identity.get("commit"), refused)
        repro = evidence.reproducibility(stamped)
        if not tests:
            sections_not_run.append("test summary: no test run of this file accepted (" + "; ".join(refused) + ")")
        for r in tests:
            if not r["whole_suite"]:
                sections_not_run.append(
                    f"test summary: {r['build']}: incomplete, {len(r['missing'])} of the build's "
                    f"{r['listed']} tests not in its results ({', '.join(r['missing'][:8])}"
                    f"{', ...' if len(r['missing']) > 8 else ''})" if r["listed"] is not None else
                    f"test summary: {r['build']}: the build's list of tests could not be read (ctest -N)")
        if not repro:
            sections_not_run.append("bit identity between builds: no stamped state tables of this commit "
                                    "(a Windows build folder's test run writes them: --with-tests or --states)")
    else:
        tests, repro = [], []
        sections_not_run.append("test summary: not run (--with-tests BUILD_DIR)")
        sections_not_run.append("bit identity between builds: not run (--with-tests with a Windows build folder)")
    # The engine program counts as this build's only where a stamp of an
    # accepted run holds both its hash and the library's.
    engine_bound = None
    if engine and budgets is not None:
        h = evidence.sha256(engine)
        engine_bound = any(h in (r["stamp"].get("deliverables") or {}).values() for r in tests)
        if not engine_bound and args.with_tests:
            sections_not_run.append(f"uncertainty engine: {engine} is not a program of the accepted test run's "
                                    "build (no stamp holds its SHA-256 beside the library's)")

    # The kernel targets the Python package's ufuncs were validated through.
    kernel_targets = next((t["kernel targets"] for t in tables if "kernel targets" in t), None)
    failed = []
    for t in tables:
        if not t["passed"]:
            failed.append(t["title"])
    failed += [f"ID-FILE: every export is numerically evaluated: {n} is not"
               for n in EXPORT_NAMES if n not in seen]
    if engine_error:
        failed += [f"{q}: {engine_error}" for q in ("UN-GUM", "UN-MC", "UN-SENSITIVITY", "UN-VALIDATION")]
    failed += [f"TESTS: test suite run in {r['build']}: {r['failed']} failed" for r in tests if r.get("failed")]
    failed += [f"TESTS: {r['build']}: {r['error']}" for r in tests if r.get("error")]
    failed += [f"BIT-IDENTITY: {c['build']} against {c['against']}: {c.get('error') or 'results differ'}"
               for c in repro if c.get("error") or c.get("status_mismatches") or c.get("nan_mismatches")
               or c.get("max_ulp")]
    status = 1 if failed else (3 if sections_not_run else 0)
    verdict = {0: "complete: every requirement met", 1: "FAIL: a requirement is not met",
               3: "incomplete: every check made passed, but sections did not run"}[status]
    if identity["not_for_filing"] and args.allow_dirty:
        verdict = "NOT FOR FILING (built from a modified tree, --allow-dirty): " + verdict
    tool_list = evidence.tools(list(getattr(lib, "tools", [])) + extra_tools
                               + ([("uncertainty engine", engine)] if engine else [])
                               + ([("ctest", shutil.which("ctest"))] if args.with_tests and shutil.which("ctest") else []))
    result = {
        "identity": identity, "tables": tables, "sensitivities": sens,
        "engine": {"program": engine, "sha256": evidence.sha256(engine) if engine else None, "budgets": budgets,
                   "bound": engine_bound}, "requirements": req_data,
        "refused": refused, "tools": tool_list, "approved_on": args.approved_on,
        "requirements_sha256": evidence.sha256(req_path),
        "history": history.requirements_history(args.source, req_data), "validation_code": evidence.validation_code(args.source, HERE),
        "reproducibility": repro, "tests": tests, "calls": lib.calls, "exports_seen": {k: sorted(v) for k, v in seen.items()},
        "passed": status == 0, "status": status, "verdict": verdict, "failed": failed,
        "not_run": sections_not_run, "performed_by": args.performed_by,
        "duration_s": time.time() - started,
        "versions": evidence.python_modules(),
        "kernel_targets": kernel_targets,
    }
    if not args.no_report:
        import figures
        import html_report
        figures.draw(tables, args.out)
        report = html_report.write(result, args.out)
    with open(os.path.join(args.out, "results.json"), "w") as f:
        json.dump(_plain(result), f, indent=1)

    for i, t in enumerate(tables, 1):
        shown = "n/a " if t.get("not_applicable") else "pass" if t["passed"] else "FAIL"
        print(f"{i:2d} {shown}  {t['title']}" + (f" ({t['not_applicable']})" if t.get("not_applicable") else ""))
    for c in repro:
        print(f"bit identity: {c['build']} against {c['against']} ({c['preset']}): "
              + (c["error"] if c.get("error") else f"{c['calls']} calls, largest difference {c.get('max_ulp')} ulp"))
    for n in sections_not_run:
        print(f"not run: {n}")
    for n in refused:
        print(f"refused: {n}")
    if identity["not_for_filing"]:
        print("NOT FOR FILING: built from a modified tree"
              + (f" (change SHA-256 {identity['diff_sha256']})" if identity.get("diff_sha256") else ""))
    for r in tests:
        for target, cases in r.get("not_validated_here", {}).items():
            print(f"not validated on this machine: {target} ({len(cases)} cases in {r['build']}; the processor lacks it)")
    if kernel_targets:
        print("kernels validated on this machine (through the Python package): "
              + (", ".join(kernel_targets["validated"]) or "none"))
        for target in kernel_targets["not validated"]:
            print(f"not validated on this machine: kernels {target} (compiled in; the processor does not run it)")
    ch = identity["choice"]
    if ch["routines"]:
        print(f"chosen on this machine: routines {ch['routines']}, kernels {ch['kernels']} "
              f"(the processor runs {ch['runs']}); processor: {ch['processor']}")
    else:
        print(f"chosen on this machine: {ch['source']}; the operating system lists {ch['os_lists']}")
    if not args.no_report:
        print(f"report: {report}")
    print(f"{lib.calls} calls of {lib.platform}; {verdict}")
    for name in failed:
        bad = next((t for t in tables if t['title'] == name), None)
        detail = ""
        if bad:
            rows = [r for r in bad["rows"] if not r["pass"]]
            worst = rows[0]
            detail = f": {len(rows)} of {len(bad['rows'])} rows fail, first: {worst['state']} ({worst.get('note', '')})"
        print(f"FAIL: {name}{detail}", file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
