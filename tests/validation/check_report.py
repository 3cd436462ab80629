#!/usr/bin/env python3
"""Runs scripts/validate as a user does and checks what it leaves behind.

  check_report.py report --validate PATH --library LIB --out DIR
      the report of the library just built, without --with-tests: exit
      status 3 (incomplete: the test summary and the bit identity did not
      run, and say so); report.html with its sections, every figure embedded
      (the very bytes of its PNG file), no reference to anything outside the
      file; results.json with every table passed, the SHA-256 of the library
      file, all sixteen exports numerically evaluated, the embedded identity
      read from a copy of the library outside its build folder.
  check_report.py nudged --validate PATH --library LIB --out DIR
      a library whose gas constant of dry air was raised by 1e-6 relative:
      exit status 1 naming FR-DENSITY and PA-DENSITY-81, the CIPM-81
      deviations 1e-6 below what the known deviations predict, and the report
      still written, saying FAIL.
"""
import argparse
import base64
import glob
import hashlib
import json
import os
import platform
import re
import subprocess
import shutil
import sys

CIPM81_TABLE = "PA-DENSITY-81: moist-air density against the CIPM-81 equation as published"
SECTIONS = ("scope", "identity", "requirements", "traceability", "results", "deviations",
            "sensitivities", "engine", "reproducibility", "tests", "signatures")

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print(f"FAILED: {what}")


def run(args, out, extra=()):
    r = subprocess.run([args.validate, "--library", args.library, "--out", out, *extra],
                       capture_output=True, text=True)
    print(r.stdout)
    print(r.stderr, file=sys.stderr)
    page = os.path.join(out, "report.html")
    html = open(page, encoding="utf-8").read() if "--no-report" not in extra else ""
    results = json.load(open(os.path.join(out, "results.json")))
    return r, html, results


def report(args):
    out = os.path.join(args.out, "report")
    # A copy of the library outside its build folder: its identity comes
    # from the file itself.
    import shutil
    import tempfile
    copy_dir = tempfile.mkdtemp(prefix="kavlon-copy-")
    copy = os.path.join(copy_dir, "libkavlon-copy.so")
    shutil.copyfile(os.path.realpath(args.library), copy)
    args.library_given = args.library
    args.library = copy
    library_bytes = open(copy, "rb").read()
    dirty = b"clean=yes\n" not in library_bytes
    # A build from a modified tree (a developer's) is validated with
    # --allow-dirty here; the clean/dirty verdict itself is checked below on
    # a copy whose identity says so.
    r, html, results = run(args, out, ["--allow-dirty"] if dirty else [])
    check(r.returncode == 3, f"exit status {r.returncode}, expected 3 (incomplete without --with-tests)")
    # The file alone does not name its choice: the record says so, and what
    # the operating system lists of the processor.
    chosen = results["identity"]["choice"]
    check(chosen["routines"] is None and chosen["source"].startswith("not known")
          and chosen["os_lists"] is not None and "Chosen on this machine" in html,
          f"the choice of a lone library file: not known, the processor's flags listed: {chosen}")
    check(results["identity"]["version_mapping"]["text"] == results["identity"]["version"],
          f"Info's version {results['identity']['version']} is the embedded product's "
          f"{results['identity']['version_product']} written MAJOR.MINORPATCH")
    check(set(results["versions"]) >= {"numpy", "mpmath", "matplotlib"} and all(results["versions"].values()),
          f"the Python modules' versions: {results['versions']}")
    check(any(t["role"] == "Python interpreter" and t["sha256"] for t in results["tools"]),
          "the Python interpreter identified by its SHA-256")
    check("incomplete" in r.stdout and "incomplete" in html, "the record says it is incomplete")
    check(html.count("not run") >= 2, "the test summary and the bit identity are marked not run")
    check(any(n.startswith("uncertainty engine") for n in results["not_run"]) and results["engine"]["program"] is None,
          "a copied library has no engine program: its section is marked not run")
    emb = results["identity"]["embedded"]
    check(all(emb.get(k) for k in ("compiler", "flags", "target", "commit", "clean")) and
          "-ffp-contract=off" in emb.get("flags", ""), f"identity embedded in the copied file: {emb}")
    check(results["identity"]["build_dir"] is None, "the copy lies outside any build folder")
    seen = results["exports_seen"]
    check(len(seen) == 16, f"sixteen exports numerically evaluated: {sorted(seen)}")
    for s in SECTIONS:
        check(f"<h2 id='{s}'>" in html, f"section {s} in report.html")
    check(not re.search(r"""(src|href)\s*=\s*["']?(https?:|//|file:)""", html, re.I),
          "no external resource in report.html")
    embedded = {base64.b64decode(m) for m in re.findall(r"data:image/png;base64,([A-Za-z0-9+/=]+)", html)}
    figures = [t["figure"] for t in results["tables"] if t.get("figure")]
    check(len(figures) >= 1, "figures in results.json")
    for name in figures:
        data = open(os.path.join(out, name), "rb").read()
        check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{name} is a PNG file")
        check(data in embedded, f"{name} embedded in report.html")
    check(not results["failed"], f"every check passes: {results['failed']}")
    for t in results["tables"]:
        check(t["passed"], f"table {t['title']}")
        check(t["rows"] and all(row["pass"] for row in t["rows"]), f"every row of {t['title']}")
    real = os.path.realpath(args.library)
    check(results["identity"]["sha256"] == hashlib.sha256(open(real, "rb").read()).hexdigest(),
          "SHA-256 of the library file")
    exports = results["identity"]["exports"]
    check([e["ordinal"] for e in exports] == list(range(1, 17)) and all(e["exported"] for e in exports),
          "sixteen exports with ordinals 1..16, each in the file")
    check(results["calls"] > 0, "the library was called")
    # The same file saying it was built from a modified tree: ID-FILE fails
    # (exit 1, named) unless --allow-dirty, which marks the record not for
    # filing (the embedded text patched in place, same length).
    if not dirty:
        marked = os.path.join(copy_dir, "libkavlon-dirty.so")
        with open(marked, "wb") as f:
            f.write(library_bytes.replace(b"clean=yes\n", b"clean=no \n", 1))
        args.library = marked
        r, _, res = run(args, os.path.join(args.out, "report-dirty"), ["--no-report"])
        check(r.returncode == 1 and "FAIL: ID-FILE" in r.stderr,
              f"a build from a modified tree: exit {r.returncode}, expected 1 naming ID-FILE")
        r, _, res = run(args, os.path.join(args.out, "report-dirty"), ["--no-report", "--allow-dirty"])
        check(r.returncode == 3 and "NOT FOR FILING" in r.stdout and res["verdict"].startswith("NOT FOR FILING"),
              f"--allow-dirty: exit {r.returncode} (expected 3), the record marked not for filing")
    deliverable_faults(args, copy_dir, library_bytes)
    evidence_binding(args, copy_dir, copy)
    # A filter of the tests is refused.
    r = subprocess.run([args.validate, "--library", copy, "--out", os.path.join(args.out, "report-filter"),
                        "--no-report", "--with-tests", os.path.dirname(args.out) + "::^air_"],
                       capture_output=True, text=True)
    check(r.returncode == 2 and "refused" in r.stderr, f"a filter of the tests: exit {r.returncode}, expected 2")
    shutil.rmtree(copy_dir, ignore_errors=True)


JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="x" tests="2"><testcase name="kernels_test" status="run" time="1"><system-out>{out}</system-out>
</testcase>{more}</testsuite>
"""
KERNEL_OUT = ("[==========] Running 3 tests from 1 test suite.\n[ RUN      ] Targets/K.A/AVX3\n"
              "[  SKIPPED ] Targets/K.A/AVX3 (0 ms)\n[ RUN      ] Targets/K.A/AVX2\n[       OK ] Targets/K.A/AVX2 (0 ms)\n"
              "[ RUN      ] Targets/K.B/AVX3\n[       OK ] Targets/K.B/AVX3 (0 ms)\n"
              "[==========] 3 tests from 1 test suite ran. (0 ms total)\n[  PASSED  ] 2 tests.\n"
              "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] Targets/K.A/AVX3\n")


def evidence_binding(args, work, library):
    """Test results bound to the file: a fake build folder of two tests
    (CTestTestfile.cmake) with a JUnit file and its stamp.  The stamp of
    another file is refused; a JUnit file with one of the two tests is an
    incomplete record naming the other; a JUnit file changed after its stamp
    is refused; a skipped case counts as skipped, and the cases of a target
    whose instructions the processor lacks are not validated on it."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                     "validation"))
    import evidence
    import test_evidence
    d = os.path.join(work, "tests-build")
    os.makedirs(d)
    with open(os.path.join(d, "CTestTestfile.cmake"), "w") as f:
        f.write("add_test([=[kernels_test]=] \"/bin/true\")\nadd_test([=[air_test]=] \"/bin/true\")\n")
    junit = os.path.join(d, "ctest-junit.xml")

    def stamp(sha, text):
        with open(junit, "w") as f:
            f.write(text)
        with open(os.path.join(d, test_evidence.STAMP), "w") as f:
            json.dump({"junit": "ctest-junit.xml", "junit_sha256": hashlib.sha256(text.encode()).hexdigest(),
                       "deliverables": {"src/libkavlon.so": sha}, "states": {}, "changed_during_run": [],
                       "commit": None, "clean": None, "command": ["ctest"]}, f)

    def record():
        return subprocess.run([args.validate, "--library", library, "--out", os.path.join(args.out, "report-tests"),
                               "--no-report", "--allow-dirty", "--with-tests", d], capture_output=True, text=True)

    own = hashlib.sha256(open(library, "rb").read()).hexdigest()
    whole = JUNIT.format(out=KERNEL_OUT, more='<testcase name="air_test" status="run" time="1"/>')
    stamp("0" * 64, whole)
    r = record()
    check(r.returncode == 3 and "refused: tests of" in r.stdout and "another file" in r.stdout,
          f"the results of another file are refused: exit {r.returncode}")
    stamp(own, JUNIT.format(out=KERNEL_OUT, more=""))
    r = record()
    check(r.returncode == 3 and "incomplete, 1 of the build's 2 tests not in its results (air_test)" in r.stdout,
          f"a subset of the build's tests makes the record incomplete: exit {r.returncode}")
    stamp(own, whole)
    with open(junit, "a") as f:
        f.write("\n")
    r = record()
    check(r.returncode == 3 and "not the file the test run stamped" in r.stdout,
          f"a JUnit file changed after its stamp is refused: exit {r.returncode}")
    stamp(own, whole)
    run = evidence.test_evidence([d], own, None, [])
    summary = evidence.test_summary(run, flags={"avx2", "fma", "bmi2", "sse4_2"})[0]
    check(summary["whole_suite"] and summary["cases"] == 3 and summary["cases_skipped"] == 1,
          f"3 cases, 1 skipped: {summary['cases']}, {summary['cases_skipped']}")
    check(summary["not_validated_here"] == {"AVX3": ["Targets/K.A/AVX3", "Targets/K.B/AVX3"]},
          f"AVX3 not validated on a processor without AVX-512: {summary['not_validated_here']}")


def deliverable_faults(args, work, library_bytes):
    """--build of a build folder whose tool adds 0.01 K to every temperature
    given in degC (a Celsius offset of 273.16) and whose Python package
    passes the density ufunc its arguments in the wrong order: exit 1,
    naming DL-TOOL and DL-PYTHON.  The library is the build's own."""
    build = os.path.dirname(os.path.dirname(os.path.realpath(args.library_given)))
    tool = os.path.join(build, "tools", "kavlon", "kavlon")
    package = os.path.join(build, "python", "kavlon")
    if not (os.path.isfile(tool) and os.path.isdir(package)):
        check(False, f"the build folder {build} holds the tool and the Python package")
        return
    fake = os.path.join(work, "build")
    os.makedirs(os.path.join(fake, "src"))
    os.makedirs(os.path.join(fake, "tools", "kavlon"))
    with open(os.path.join(fake, "src", "libkavlon.so"), "wb") as f:
        f.write(library_bytes)
    wrapper = os.path.join(fake, "tools", "kavlon", "kavlon")
    with open(wrapper, "w") as f:
        f.write("#!/usr/bin/env python3\nimport os, re, sys\n"
                "args = [re.sub(r'^([0-9.]+)C$', lambda m: repr(float(m.group(1)) + 0.01) + 'C', a) "
                "for a in sys.argv[1:]]\n"
                f"os.execv({tool!r}, [{tool!r}] + args)\n")
    os.chmod(wrapper, 0o755)
    shutil.copytree(package, os.path.join(fake, "python", "kavlon"))
    with open(os.path.join(fake, "python", "kavlon", "ufuncs.py"), "a") as f:
        f.write("\n_density_air = density_air\n\n\ndef density_air(p, T, rh, *rest, **kw):\n"
                "    return _density_air(rh, T, p, *rest, **kw)\n")
    r = subprocess.run([args.validate, "--build", fake, "--out", os.path.join(args.out, "report-deliverables"),
                        "--no-report"], capture_output=True, text=True)
    named = set(re.findall(r"^FAIL: ([A-Z0-9-]+)", r.stderr, re.M))
    # The build's tool names the choice: the fused routine exactly where the
    # operating system lists AVX and FMA, and the best target it runs.
    results = json.load(open(os.path.join(args.out, "report-deliverables", "results.json")))
    chosen = results["identity"]["choice"]
    flags = open("/proc/cpuinfo").read().split("\nflags", 1)[-1].split("\n", 1)[0].split()
    fused = ("avx" in flags and "fma" in flags) if platform.machine() == "x86_64" else True
    check(chosen["routines"] == ("fused" if fused else "baseline") and chosen["runs"]
          and chosen["kernels"] == chosen["runs"].split()[0] and chosen["processor"]
          and f"chosen on this machine: routines {chosen['routines']}, kernels {chosen['kernels']}" in r.stdout,
          f"the choice read from the build's tool, printed and in results.json: {chosen}")
    check(r.returncode == 1 and {"DL-TOOL", "DL-PYTHON"} <= named,
          f"a tool's Celsius offset and a ufunc's argument order: exit {r.returncode}, named {sorted(named)}")


def nudged(args):
    out = os.path.join(args.out, "nudged")
    r, html, results = run(args, out)
    check(r.returncode == 1, f"exit status {r.returncode}, expected 1")
    check(f"FAIL: {CIPM81_TABLE}" in r.stderr, "stderr names the CIPM-81 density table")
    check("FAIL: FR-DENSITY" in r.stderr, "stderr names FR-DENSITY")
    check(CIPM81_TABLE in results["failed"], "results.json names the CIPM-81 density table")
    table = next(t for t in results["tables"] if t["title"] == CIPM81_TABLE)
    # rho is inversely proportional to R_a: every density moves by -1e-6
    # beyond what the known deviations predict; this report's own evaluation
    # of the paper against the data file is unaffected.
    kav = [row for row in table["rows"] if "Kavlon against" in row["state"]]
    check(kav and all(-1.1e-6 < row["kavlon"] - row["reference"] < -0.9e-6 and not row["pass"] for row in kav),
          "the CIPM-81 densities deviate by -1e-6 from the prediction")
    grid = [row for row in table["rows"] if "states" in row["state"]]
    check(grid and all(-1.1e-6 < row["deviation"] < -0.9e-6 and not row["pass"] for row in grid),
          "the grid deviates by -1e-6 from the prediction")
    check(all(row["pass"] for row in table["rows"] if "data file" in row["state"]), "the reference evaluation unaffected")
    check("FAIL" in html and CIPM81_TABLE in html, "report.html says FAIL and names the table")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("mode", choices=("report", "nudged"))
    ap.add_argument("--validate", required=True)
    ap.add_argument("--library", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    for old in glob.glob(os.path.join(args.out, args.mode, "*")):
        os.remove(old)
    report(args) if args.mode == "report" else nudged(args)
    print(f"{len(failures)} failed checks" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
