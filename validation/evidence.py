"""What the report says about the library file itself, about the builds that
were compared with each other, and about the test suites that ran."""
import datetime
import glob
import hashlib
import os
import platform
import re
import shutil
import subprocess
import tempfile
import xml.etree.ElementTree as ET


# ---------------------------------------------------------------------------
# Identity
# ---------------------------------------------------------------------------
def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def info_text(lib):
    """The library's own information message (Info writes it to standard
    error on Linux), captured from file descriptor 2."""
    with tempfile.TemporaryFile() as tmp:
        saved = os.dup(2)
        os.dup2(tmp.fileno(), 2)
        try:
            status, _ = lib.call("Info")
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        tmp.seek(0)
        return status, tmp.read().decode("utf-8", "replace").strip()


def _build_dir_of(library):
    d = os.path.dirname(os.path.realpath(library))
    while d and d != os.path.dirname(d):
        if os.path.isfile(os.path.join(d, "CMakeCache.txt")):
            return d
        d = os.path.dirname(d)
    return None


def _read_cache(build_dir):
    values = {}
    with open(os.path.join(build_dir, "CMakeCache.txt"), errors="replace") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line.strip())
            if m:
                values[m.group(1)] = m.group(2)
    return values


def _compiler_version(build_dir):
    for path in glob.glob(os.path.join(build_dir, "CMakeFiles", "*", "CMakeCXXCompiler.cmake")):
        with open(path) as f:
            text = f.read()
        cid = re.search(r'set\(CMAKE_CXX_COMPILER_ID "([^"]*)"\)', text)
        ver = re.search(r'set\(CMAKE_CXX_COMPILER_VERSION "([^"]*)"\)', text)
        if cid and ver:
            return f"{cid.group(1)} {ver.group(1)}"
    return None


def _compile_flags(build_dir):
    """The flags the shared library's own sources were compiled with."""
    flags = {}
    for target in ("kavlon", "kavlon_core"):
        for path in glob.glob(os.path.join(build_dir, "src", "CMakeFiles", f"{target}.dir", "flags.make")):
            with open(path) as f:
                for line in f:
                    if line.startswith("CXX_FLAGS") or line.startswith("CXX_DEFINES"):
                        key, _, val = line.partition("=")
                        flags[f"{target} {key.strip()}"] = val.strip()
    return flags


def _elf_comment(library):
    if not shutil.which("readelf"):
        return None
    r = subprocess.run(["readelf", "-p", ".comment", library], capture_output=True, text=True)
    found = re.findall(r"\]\s+(.*)$", r.stdout, re.M)
    return sorted(set(found)) or None


def _dynamic_symbols(library):
    if not shutil.which("nm"):
        return None
    r = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True)
    if r.returncode != 0:
        return None
    syms = []
    for line in r.stdout.splitlines():
        parts = line.split()
        # i: an indirect function (the computing exports on x86-64, chosen at load)
        if len(parts) == 3 and parts[1] in ("T", "t", "W", "i"):
            syms.append(parts[2].split("@")[0])
    return sorted(syms)


def export_table(source_dir):
    """(ordinal, name) from the Windows export table of the sources."""
    rows = []
    with open(os.path.join(source_dir, "src", "frame", "kavlon.def")) as f:
        for line in f:
            m = re.match(r"^\s+([A-Za-z0-9_]+)\s+@(\d+)", line)
            if m:
                rows.append((int(m.group(2)), m.group(1)))
    return sorted(rows)


def header_exports(source_dir):
    """The export names declared in include/kavlon.h, in order."""
    with open(os.path.join(source_dir, "include", "kavlon.h")) as f:
        return re.findall(r"KAVLON_API KavlonStatus KAVLON_CALL (\w+)\(", f.read())


def identity(lib, library, source_dir):
    """What the file is, read from the file itself (its embedded build
    identity, its export table, its own Info); a build folder around it, if
    there is one, adds the flags of every source."""
    import embedded
    status, text = lib.info()
    version = re.search(r"Version\s+([0-9.]+)", text)
    real = os.path.realpath(library)
    with open(real, "rb") as f:
        data = f.read()
    built, where = embedded.identity(real)
    build_dir = _build_dir_of(library)
    cache = _read_cache(build_dir) if build_dir else {}
    flags = _compile_flags(build_dir) if build_dir else {}
    ordinals = export_table(source_dir)
    declared = header_exports(source_dir)
    names = sorted(n for _, n in ordinals)
    pe = embedded.pe_exports(data)
    if pe is not None:
        symbols = sorted(pe)
        symbol_source = "the DLL's export table"
    else:
        symbols = _dynamic_symbols(real)
        symbol_source = "the file's dynamic symbols (nm -D)"
    checks = []
    checks.append({"check": "the file carries its build identity (compiler, flags, target, commit, clean tree)",
                   "pass": all(built.get(k) for k in ("compiler", "flags", "target", "commit", "clean")),
                   "detail": f"{where}: " + "; ".join(f"{k}={v}" for k, v in built.items()) if built
                             else "no embedded identity found in the file"})
    checks.append({"check": "compiled with -ffp-contract=off and without -ffast-math (embedded flags)",
                   "pass": bool(built.get("flags")) and "-ffp-contract=off" in built["flags"]
                           and "-ffast-math" not in built["flags"] and "-Ofast" not in built["flags"],
                   "detail": built.get("flags", "no embedded flags")})
    if re.search(r"\b(x86|i[3-6]86)\b.*32-bit|32-bit.*\bi[3-6]86", built.get("target", "")):
        checks.append({"check": "32-bit x86: SSE2 arithmetic (-msse2 -mfpmath=sse), no x87 intermediates",
                       "pass": "-msse2" in built.get("flags", "") and "-mfpmath=sse" in built.get("flags", ""),
                       "detail": built.get("flags", "")})
    if symbols is not None:
        checks.append({"check": "the file exports exactly the names of the export table",
                       "pass": symbols == names,
                       "detail": f"{len(symbols)} in {symbol_source}; missing {sorted(set(names) - set(symbols))}, "
                                 f"extra {sorted(set(symbols) - set(names))}"})
    else:
        checks.append({"check": "the file exports exactly the names of the export table", "pass": False,
                       "detail": "no export table could be read (nm missing?)"})
    if pe is not None:
        wrong = [f"{n} @{pe.get(n)} (table @{o})" for o, n in ordinals if pe.get(n) != o]
        checks.append({"check": "every export has the ordinal of the export table", "pass": not wrong,
                       "detail": ", ".join(wrong) or "16 of 16"})
    checks.append({"check": "the header declares the same exports as the export table",
                   "pass": sorted(declared) == names, "detail": f"{len(declared)} declared"})
    checks.append({"check": "Info returns 0 and names the library's version", "pass": status == 0 and bool(version),
                   "detail": f"status {status}"})
    exported = set(symbols or [])
    return {
        "file": os.path.basename(library),
        "path": os.path.abspath(library),
        "real_file": os.path.basename(real),
        "size_bytes": os.path.getsize(real),
        "sha256": sha256(real),
        "version": version.group(1) if version else None,
        "info_status": status,
        "info_text": text,
        "embedded": built,
        "embedded_where": where,
        "build_dir": build_dir,
        "build_type": built.get("build_type") or cache.get("CMAKE_BUILD_TYPE"),
        "compiler": built.get("compiler") or (_compiler_version(build_dir) if build_dir else None),
        "compiler_path": cache.get("CMAKE_CXX_COMPILER"),
        "toolchain": cache.get("CMAKE_TOOLCHAIN_FILE"),
        "werror": cache.get("KAVLON_WERROR"),
        "compile_flags": flags,
        "elf_comment": _elf_comment(real) if pe is None else None,
        "target": built.get("target") or f"{platform.system()} {platform.machine()}",
        "commit": built.get("commit"),
        "clean": built.get("clean"),
        "caller": getattr(lib, "platform", ""),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC"),
        "machine": machine(),
        "exports": [{"ordinal": o, "name": n, "exported": n in exported} for o, n in ordinals],
        "checks": checks,
    }


def validation_code(source_dir, here):
    """Commit of the validation code and SHA-256 of each of its files and of
    every reference data file: what this record was made with."""
    files = sorted(glob.glob(os.path.join(here, "*.py")) + glob.glob(os.path.join(here, "*.toml"))
                   + glob.glob(os.path.join(here, "host", "*.c")) + glob.glob(os.path.join(here, "engine", "*"))
                   + glob.glob(os.path.join(here, "data", "*")))
    files.append(os.path.join(source_dir, "scripts", "validate"))
    out = {"files": [{"path": os.path.relpath(f, source_dir), "sha256": sha256(f)} for f in files if os.path.isfile(f)]}
    try:
        head = subprocess.run(["git", "-C", here, "rev-parse", "HEAD"], capture_output=True, text=True)
        dirty = subprocess.run(["git", "-C", here, "status", "--porcelain", "--untracked-files=no", "--", "."],
                               capture_output=True, text=True)
        out["commit"] = head.stdout.strip() if head.returncode == 0 else None
        out["clean"] = (dirty.stdout.strip() == "") if dirty.returncode == 0 else None
    except OSError:
        out["commit"], out["clean"] = None, None
    return out


def machine():
    cpu = None
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    u = platform.uname()
    return {"host": u.node, "system": f"{u.system} {u.release}", "machine": u.machine,
            "cpu": cpu, "cores": os.cpu_count(), "python": platform.python_version()}


# ---------------------------------------------------------------------------
# Reproducibility: the state tables of the cross builds
# ---------------------------------------------------------------------------
def _ordered(bits):
    return bits if bits < 1 << 63 else (1 << 63) - bits


def _is_nan(bits):
    return (bits >> 52) & 0x7FF == 0x7FF and bits & ((1 << 52) - 1) != 0


def _read_states(path):
    with open(path) as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def compare_tables(a_path, b_path):
    a, b = _read_states(a_path), _read_states(b_path)
    out = {"a": a_path, "b": b_path, "calls": len(a), "states": len({r.split(" ", 1)[0] for r in a}),
           "status_mismatches": 0, "nan_mismatches": 0, "per_export": {}}
    if len(a) != len(b) or not a:
        out["error"] = f"{len(a)} calls against {len(b)}"
        return out
    for la, lb in zip(a, b):
        name = la.split(" ", 2)[1]
        e = out["per_export"].setdefault(name, {"calls": 0, "max_ulp": 0, "differing": 0})
        e["calls"] += 1
        if la == lb:  # the same status and the same bits
            continue
        ra, rb = la.split(), lb.split()
        if ra[:3] != rb[:3] or len(ra) != len(rb):
            out["status_mismatches"] += 1
            continue
        for xa, xb in zip(ra[3:], rb[3:]):
            ia, ib = int(xa, 16), int(xb, 16)
            if _is_nan(ia) or _is_nan(ib):  # every NaN written is 0x7FF8000000000000
                if ia != ib:
                    out["nan_mismatches"] += 1
                continue
            d = abs(_ordered(ia) - _ordered(ib))
            if d:
                e["differing"] += 1
                e["max_ulp"] = max(e["max_ulp"], d)
    out["max_ulp"] = max((e["max_ulp"] for e in out["per_export"].values()), default=0)
    return out


def run_tests(build_dirs, out_dir, regex=None, jobs=4):
    """Runs the test suite of each build folder now (ctest; the validation
    tests themselves excepted, which run this program), each into a JUnit
    file of this record.  Returns [(build folder, JUnit path, exit status)]."""
    runs = []
    for given in build_dirs:
        # DIR or DIR::REGEX (only the tests matching REGEX of that folder).
        d, _, own = given.partition("::")
        name = os.path.basename(os.path.normpath(d))
        junit = os.path.join(os.path.abspath(out_dir), f"ctest-{name}.xml")
        cmd = ["ctest", "--test-dir", d, "-j", str(jobs), "--output-junit", junit,
               "--test-output-size-passed", "262144", "-E", "^validation_"]
        if own or regex:
            cmd += ["-R", own or regex]
        r = subprocess.run(cmd, capture_output=True, text=True)
        with open(os.path.join(out_dir, f"ctest-{name}.log"), "w") as f:
            f.write(r.stdout + r.stderr)
        runs.append((d, junit, r.returncode))
        if r.returncode != 0 and not os.path.isfile(junit):
            raise RuntimeError(f"ctest in {d} did not run: {r.stderr.strip()[-500:]}")
    return runs


def reproducibility(build_dirs, since=0.0):
    """The state tables that the test runs of this record produced (the
    Windows presets write them), compared bit for bit; a table older than
    `since` (not made by this run) is reported, not compared."""
    found = []
    for d in sorted(os.path.join(b.partition("::")[0], "tests", "windows", "states") for b in build_dirs):
        if not os.path.isdir(d):
            continue
        tables = {os.path.splitext(os.path.basename(p))[0]: p for p in glob.glob(os.path.join(d, "*.txt"))}
        preset = os.path.basename(os.path.dirname(os.path.dirname(os.path.dirname(d))))
        pairs = []
        for x in ("windows-x86", "windows-x64"):
            if x in tables and "linux" in tables:
                pairs.append((x, "linux"))
        if "windows-x64" in tables and "windows-x86" in tables:
            pairs.append(("windows-x64", "windows-x86"))
        for x, y in pairs:
            stale = [t for t in (x, y) if os.path.getmtime(tables[t]) < since]
            if stale:
                found.append({"preset": preset, "build": x, "against": y, "date": "",
                              "error": f"{', '.join(stale)} table not made by this run"})
                continue
            c = compare_tables(tables[x], tables[y])
            c.update({"preset": preset, "build": x, "against": y,
                      "date": datetime.datetime.fromtimestamp(os.path.getmtime(tables[x]),
                                                              datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")})
            found.append(c)
    return found


# ---------------------------------------------------------------------------
# Test summary: the JUnit files ctest wrote in the test command
# ---------------------------------------------------------------------------
SUITES = (  # test name pattern, suite as docs/developing.md lists it
    (r"^(air_test)$", "tests/air"),
    (r"^(flow_test)$", "tests/flow"),
    (r"^(about_test)$", "tests/info"),
    (r"^(exports_test|threads_test|c99_test|dlopen_host|no_alloc_test|exported_symbols)$", "tests/frame"),
    (r"^package_", "tests/package"),
    (r"^states_", "tests/states"),
    (r"^windows_", "tests/windows"),
    (r"^kavlon_cli", "tools/kavlon/tests"),
    (r"^python_", "python/tests"),
    (r"^validation_", "validation"),
)


def _suite_of(name):
    for pattern, suite in SUITES:
        if re.search(pattern, name):
            return suite
    return "other"


def _cases(text):
    """Counts of the cases inside one test, from GoogleTest's or pytest's output."""
    m = re.search(r"\[==========\] (\d+) tests? from .* ran", text or "")
    if m:
        failed = re.search(r"\[  FAILED  \] (\d+) tests?, listed below", text)
        return int(m.group(1)), int(failed.group(1)) if failed else 0
    m = re.search(r"(?:(\d+) failed, )?(\d+) passed(?:, (\d+) failed)?", text or "")
    if m:
        failed = int(m.group(1) or m.group(3) or 0)
        return int(m.group(2)) + failed, failed
    return None


def test_summary(test_runs):
    runs = []
    for d, path, _ in test_runs:
        if not os.path.isfile(path):
            runs.append({"build": d, "error": "no ctest-junit.xml (ctest --output-junit)"})
            continue
        root = ET.parse(path).getroot()
        suite = root if root.tag == "testsuite" else root.find("testsuite")
        tests = []
        for tc in suite.iter("testcase"):
            status = "passed"
            if tc.find("failure") is not None or tc.find("error") is not None:
                status = "failed"
            elif tc.find("skipped") is not None or tc.get("status") in ("notrun", "disabled"):
                status = "skipped"
            out = tc.findtext("system-out") or ""
            tests.append({"name": tc.get("name"), "suite": _suite_of(tc.get("name", "")),
                          "status": status, "time_s": float(tc.get("time") or 0.0),
                          "cases": _cases(out)})
        runs.append({"build": d, "timestamp": suite.get("timestamp"), "tests": tests,
                     "passed": sum(t["status"] == "passed" for t in tests),
                     "failed": sum(t["status"] == "failed" for t in tests),
                     "skipped": sum(t["status"] == "skipped" for t in tests)})
    return runs
