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


def version_mapping(product):
    """The version as the version resource's FileVersion text writes it,
    from the embedded product version: MAJOR.MINOR.PATCH -> "MAJOR.MINORPATCH"
    (1.0.4 -> "1.04", 1.2.0 -> "1.20"), and the fixed version MAJOR.MINOR.PATCH.0.
    (None, None) where the product names no three-part version."""
    m = re.search(r"(\d+)\.(\d+)\.(\d+)\s*$", product or "")
    if not m:
        return None, None
    major, minor, patch = m.groups()
    return f"{major}.{minor}{patch}", f"{major}.{minor}.{patch}.0"


def source_diff_sha256(source_dir):
    """SHA-256 of the uncommitted change of the source tree (git diff HEAD of
    the tracked files, the text the build's identity hashes), or None when
    the tree is clean or no git answers."""
    try:
        r = subprocess.run(["git", "-C", source_dir, "diff", "HEAD", "--no-ext-diff", "--binary"],
                           capture_output=True)
    except OSError:
        return None
    if r.returncode != 0 or not r.stdout:
        return None
    return hashlib.sha256(r.stdout).hexdigest()


def identity(lib, library, source_dir, allow_dirty=False):
    """What the file is, read from the file itself (its embedded build
    identity, its export table, its own Info); a build folder around it, if
    there is one, adds the flags of every source.  A file built from a
    modified tree fails the identity check: its commit does not name its
    source.  With allow_dirty the check passes, the record is marked not for
    filing and names the hash of the modification."""
    import embedded
    status, text = lib.info()
    version = re.search(r"Version\s+(\S+)", text)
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
    resource = embedded.version_resource(data) if pe is not None else None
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
    clean = built.get("clean")
    dirty = clean != "yes"
    if not dirty:
        detail = f"clean = yes: commit {built.get('commit')} names the source"
    else:
        detail = (f"clean = {clean or 'missing'}: the commit does not name the source"
                  + (f"; the change's SHA-256 (git diff HEAD) {built['diff_sha256']}" if built.get("diff_sha256") else ""))
        if allow_dirty:
            detail += "; allowed by --allow-dirty: the record is NOT FOR FILING"
    checks.append({"check": "built from an unmodified tree of its commit (clean = yes)",
                   "pass": (not dirty) or allow_dirty, "detail": detail})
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
    # One version, three places: the embedded product (MAJOR.MINOR.PATCH),
    # Info's text and, in a DLL, the version resource (its FileVersion text
    # MAJOR.MINORPATCH and its fixed file version MAJOR.MINOR.PATCH.0).
    text_version, fixed_version = version_mapping(built.get("product"))
    shown = version.group(1) if version else None
    agree = text_version is not None and shown == text_version
    detail = (f"embedded product '{built.get('product')}' -> FileVersion text '{text_version}' "
              f"(MAJOR.MINOR.PATCH -> MAJOR.MINORPATCH); Info shows '{shown}'")
    if pe is not None:
        res = resource or {}
        agree = agree and res.get("FileVersion") == text_version and res.get("fixed_file") == fixed_version
        detail += (f"; version resource: FileVersion '{res.get('FileVersion')}', fixed file version "
                   f"{res.get('fixed_file')} (expected {fixed_version}), ProductVersion '{res.get('ProductVersion')}'")
    checks.append({"check": "Info's version, the embedded identity and the version resource agree",
                   "pass": agree, "detail": detail})
    exported = set(symbols or [])
    return {
        "file": os.path.basename(library),
        "path": os.path.abspath(library),
        "real_file": os.path.basename(real),
        "size_bytes": os.path.getsize(real),
        "sha256": sha256(real),
        "version": version.group(1) if version else None,
        "version_product": built.get("product"),
        "version_mapping": {"text": text_version, "fixed": fixed_version},
        "version_resource": resource,
        "not_for_filing": dirty,
        "allow_dirty": allow_dirty,
        "diff_sha256": built.get("diff_sha256"),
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


def _version_line(path):
    for flag in ("--version", "-V"):
        try:
            r = subprocess.run([path, flag], capture_output=True, text=True, timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            continue
        line = (r.stdout or r.stderr).strip().splitlines()
        if r.returncode == 0 and line:
            return line[0]
    return None


def tools(extra):
    """Every program this record runs, each with its path, SHA-256 and the
    first line of its --version: the Python interpreter and its modules, the
    binary tools that read the file, and `extra` [(role, path)] (the host
    program, its compiler, Wine, the engine, ctest)."""
    import sys
    rows = [("Python interpreter", sys.executable)]
    for name in ("readelf", "nm", "git"):
        if shutil.which(name):
            rows.append((name, shutil.which(name)))
    rows += [(role, path) for role, path in extra if path]
    out = []
    for role, path in rows:
        real = os.path.realpath(path)
        entry = {"role": role, "path": path, "real": real,
                 "sha256": sha256(real) if os.path.isfile(real) else None,
                 "version": None}
        if role == "Python interpreter":
            entry["version"] = "Python " + platform.python_version()
        elif not role.startswith(("validation host", "uncertainty engine", "deliverable")):
            entry["version"] = _version_line(path)
        out.append(entry)
    return out


def python_modules():
    """The versions of the Python modules the record computes with."""
    import importlib
    out = {}
    for name in ("numpy", "mpmath", "matplotlib"):
        try:
            out[name] = importlib.import_module(name).__version__
        except ImportError:
            out[name] = None
    return out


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


# What the processor reports of the instruction sets the library chooses
# by, as the operating system lists them (/proc/cpuinfo's flags: a kernel
# that does not save the AVX state lists no AVX).
_CPU_FLAGS = (("ssse3", "SSSE3"), ("sse4_2", "SSE4.2"), ("aes", "AES"), ("pclmulqdq", "PCLMUL"),
              ("avx", "AVX"), ("fma", "FMA"), ("f16c", "F16C"), ("avx2", "AVX2"), ("bmi2", "BMI2"),
              ("avx512f", "AVX-512F"), ("asimd", "NEON"))


def cpu_flags():
    """The flags of _CPU_FLAGS that /proc/cpuinfo lists, by their names
    there, or None where it cannot be read."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith(("flags", "Features")):
                    have = set(line.split(":", 1)[1].split())
                    return [flag for flag, _ in _CPU_FLAGS if flag in have]
    except OSError:
        pass
    return None


def choice(tool, windows_tool=False):
    """What the library chooses on this machine: the routine of the scalar
    exports (fused or baseline), the target of the vector kernels and the
    targets the processor runs, and what the processor offers, as the
    build's kavlon tool reports them (`kavlon info`, the library's own
    kavlon::batch::Choice).  The library file alone cannot say (no export
    names it): without a tool, only what the operating system lists."""
    flags = cpu_flags()
    os_lists = (" ".join(name for flag, name in _CPU_FLAGS if flag in flags)
                if flags is not None else None)
    out = {"source": None, "routines": None, "kernels": None, "runs": None, "processor": None,
           "os_lists": os_lists}
    if not tool:
        out["source"] = ("not known: the build's kavlon tool is a Windows program, not asked here"
                         if windows_tool else
                         "not known: no kavlon tool of this build (--build) to ask") + \
            "; the library file's exports do not name the choice"
        return out
    try:
        r = subprocess.run([tool, "info"], capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as e:
        out["source"] = f"not known: {tool} info did not run ({e})"
        return out
    text = r.stdout
    routines = re.search(r"^routines: (\S+)", text, re.M)
    kernels = re.search(r"^kernels: (\S+)(?: \(this processor runs ([^)]*)\))?", text, re.M)
    processor = re.search(r"^processor: (.*)$", text, re.M)
    if r.returncode != 0 or not routines:
        out["source"] = f"not known: {tool} info exited {r.returncode} without a 'routines:' line"
        return out
    out.update({"source": f"{tool} info", "routines": routines.group(1),
                "kernels": kernels.group(1) if kernels else None,
                "runs": kernels.group(2) if kernels else None,
                "processor": processor.group(1) if processor else None})
    return out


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


def read_stamp(build_dir):
    """The evidence stamp that test_evidence.py wrote beside the JUnit file
    of a build folder's test run, checked against the JUnit file and the
    state tables as they lie now: (stamp or None, [problems])."""
    import test_evidence
    path = os.path.join(build_dir, test_evidence.STAMP)
    if not os.path.isfile(path):
        return None, [f"no {test_evidence.STAMP} in {build_dir}: the results are not bound to any file "
                      "(scripts/test writes it; validation/test_evidence.py run)"]
    import json
    with open(path) as f:
        stamp = json.load(f)
    problems = []
    junit = os.path.join(build_dir, stamp.get("junit") or test_evidence.JUNIT)
    if not os.path.isfile(junit):
        problems.append(f"no {os.path.basename(junit)} in {build_dir}")
    elif sha256(junit) != stamp.get("junit_sha256"):
        problems.append(f"{os.path.basename(junit)} is not the file the test run stamped")
    if stamp.get("changed_during_run"):
        problems.append(f"{', '.join(stamp['changed_during_run'])} changed during the test run")
    for rel, h in (stamp.get("states") or {}).items():
        p = os.path.join(build_dir, rel)
        if not os.path.isfile(p) or sha256(p) != h:
            problems.append(f"state table {rel} is not the one the test run wrote")
    stamp["junit_path"] = junit
    return stamp, problems


def listed_tests(build_dir):
    """The names of every test of the build folder (ctest -N), or None."""
    r = subprocess.run(["ctest", "--test-dir", build_dir, "-N"], capture_output=True, text=True)
    if r.returncode != 0:
        return None
    return re.findall(r"^\s*Test\s+#\d+:\s+(\S+)", r.stdout, re.M)


def test_evidence(build_dirs, library_sha256, commit, refused):
    """The test runs of these build folders as evidence for the file with
    this SHA-256: [(build folder, JUnit path, whole, problems)] accepted,
    and each refusal appended to `refused` with its reason.  A run counts
    only where its stamp holds the file's hash (the same build), its JUnit
    file is the stamped one and the JUnit file holds every test of the
    build (a subset is named incomplete)."""
    runs = []
    for d in build_dirs:
        stamp, problems = read_stamp(d)
        if stamp is None:
            refused.append(f"tests of {d}: {problems[0]}")
            continue
        if library_sha256 not in (stamp.get("deliverables") or {}).values():
            refused.append(f"tests of {d}: its run tested another file (the stamp holds no file with the "
                           f"validated file's SHA-256 {library_sha256[:16]}...): another build or a rebuilt library")
            continue
        if problems:
            refused.append(f"tests of {d}: " + "; ".join(problems))
            continue
        runs.append({"build": d, "junit": stamp["junit_path"], "stamp": stamp, "listed": listed_tests(d)})
    return runs


def states_evidence(build_dirs, commit, refused):
    """Build folders whose stamped state tables may serve the bit identity
    of a file of this commit (another build of the same, clean commit)."""
    ok = []
    for d in build_dirs:
        stamp, problems = read_stamp(d)
        if stamp is None or problems:
            refused.append(f"state tables of {d}: " + "; ".join(problems))
            continue
        if not stamp.get("states"):
            refused.append(f"state tables of {d}: its test run wrote none")
            continue
        if stamp.get("commit") != commit or stamp.get("clean") != "yes":
            refused.append(f"state tables of {d}: built from commit {stamp.get('commit')} (clean = "
                           f"{stamp.get('clean')}), not from the validated file's {commit} with a clean tree")
            continue
        ok.append((d, stamp))
    return ok


def reproducibility(stamped):
    """The state tables of the stamped test runs [(build folder, stamp)],
    compared bit for bit."""
    found = []
    for build, stamp in stamped:
        d = os.path.join(build, "tests", "windows", "states")
        tables = {os.path.splitext(os.path.basename(p))[0]: p for p in glob.glob(os.path.join(d, "*.txt"))}
        preset = os.path.basename(os.path.normpath(build))
        pairs = []
        for x in ("windows-x86", "windows-x64"):
            if x in tables and "linux" in tables:
                pairs.append((x, "linux"))
        if "windows-x64" in tables and "windows-x86" in tables:
            pairs.append(("windows-x64", "windows-x86"))
        for x, y in pairs:
            c = compare_tables(tables[x], tables[y])
            c.update({"preset": preset, "build": x, "against": y, "date": stamp.get("finished", "")})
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
    """(cases, failed, skipped, [names of skipped cases]) inside one test,
    from GoogleTest's or pytest's output, or None."""
    text = text or ""
    m = re.search(r"\[==========\] (\d+) tests? from .* ran", text)
    if m:
        failed = re.search(r"\[  FAILED  \] (\d+) tests?, listed below", text)
        skipped = re.search(r"\[  SKIPPED \] (\d+) tests?, listed below", text)
        names = sorted(set(re.findall(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)", text, re.M)))
        return (int(m.group(1)), int(failed.group(1)) if failed else 0,
                int(skipped.group(1)) if skipped else len(names), names)
    m = re.search(r"=+ (.*?) in [0-9.]+s", text)
    if m and re.search(r"\d+ (passed|failed|skipped)", m.group(1)):
        counts = {k: int(v) for v, k in re.findall(r"(\d+) (passed|failed|skipped|error|errors|xfailed|xpassed)",
                                                    m.group(1))}
        failed = counts.get("failed", 0) + counts.get("error", 0) + counts.get("errors", 0)
        skipped = counts.get("skipped", 0)
        total = sum(counts.values())
        return total, failed, skipped, []
    return None


# The kernels' targets and the processor features each needs (Highway's
# names; /proc/cpuinfo's flags).
TARGET_FEATURES = (
    ("AVX3_SPR", ("avx512f", "avx512_fp16")), ("AVX3_ZEN4", ("avx512f", "avx512_bf16")),
    ("AVX3_DL", ("avx512f", "avx512_vnni", "avx512_vbmi2")), ("AVX3", ("avx512f", "avx512vl", "avx512dq", "avx512bw")),
    ("AVX2", ("avx2", "fma", "bmi2")), ("SSE4", ("sse4_2",)), ("SSSE3", ("ssse3",)), ("SSE2", ("sse2",)),
)


def cpu_flags():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith(("flags", "Features")):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return None


def target_of(case):
    """The kernel target a parameterised case names (".../AVX3"), or None."""
    m = re.search(r"/([A-Z0-9_]+)$", case or "")
    if m and any(m.group(1) == t for t, _ in TARGET_FEATURES):
        return m.group(1)
    return None


def _case_names(text):
    return re.findall(r"^\[ RUN      \] (\S+)$", text or "", re.M)


def test_summary(test_runs, flags=None):
    """The summary of each accepted run: tests and cases passed, failed and
    skipped; the build's tests the JUnit file does not hold (an incomplete
    run); the cases of kernel targets this processor cannot run, counted as
    not run whatever their test reported ("not validated on this
    machine")."""
    flags = cpu_flags() if flags is None else flags
    runs = []
    for run in test_runs:
        d, path = run["build"], run["junit"]
        root = ET.parse(path).getroot()
        suite = root if root.tag == "testsuite" else root.find("testsuite")
        tests = []
        unrunnable = {}
        for tc in suite.iter("testcase"):
            status = "passed"
            if tc.find("failure") is not None or tc.find("error") is not None:
                status = "failed"
            elif tc.find("skipped") is not None or tc.get("status") in ("notrun", "disabled"):
                status = "skipped"
            out = tc.findtext("system-out") or ""
            cases = _cases(out)
            for case in _case_names(out):
                target = target_of(case)
                need = dict(TARGET_FEATURES).get(target)
                if need and flags is not None and not set(need) <= flags:
                    unrunnable.setdefault(target, set()).add(case)
            tests.append({"name": tc.get("name"), "suite": _suite_of(tc.get("name", "")),
                          "status": status, "time_s": float(tc.get("time") or 0.0),
                          "cases": cases[:3] if cases else None, "skipped_cases": cases[3] if cases else []})
        names = {t["name"] for t in tests}
        missing = sorted(set(run["listed"] or []) - names)
        runs.append({"build": d, "timestamp": suite.get("timestamp"), "tests": tests,
                     "stamp": {k: run["stamp"].get(k) for k in ("command", "started", "finished", "junit_sha256",
                                                               "deliverables", "commit", "clean")},
                     "listed": len(run["listed"]) if run["listed"] is not None else None,
                     "missing": missing, "whole_suite": run["listed"] is not None and not missing,
                     "not_validated_here": {t: sorted(c) for t, c in sorted(unrunnable.items())},
                     "passed": sum(t["status"] == "passed" for t in tests),
                     "failed": sum(t["status"] == "failed" for t in tests),
                     "skipped": sum(t["status"] == "skipped" for t in tests),
                     "cases": sum(t["cases"][0] for t in tests if t["cases"]),
                     "cases_failed": sum(t["cases"][1] for t in tests if t["cases"]),
                     "cases_skipped": sum(t["cases"][2] for t in tests if t["cases"])})
    return runs
