#!/usr/bin/python3
"""Changes the last digit of each constant of the formulas, one at a time, in
a copy of the source tree, and reports which tests fail for each change.

    /usr/bin/python3 tools/mutate_constants.py [--jobs N]

A change that no test notices is listed as SURVIVED.  Takes some minutes
(one rebuild per constant); not part of scripts/test.  The validation's own
fault injection (tests/validation/faults.toml, run by ctest) holds the
validation report to the same kind of change.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FILES = ["src/air/moist_air.h", "src/air/density.h", "src/air/viscosity.h",
         "src/flow/lfe.h", "src/flow/nozzle.h", "src/frame/export_bodies.h"]
TESTS = ["check_values_test", "air_test", "flow_test", "exports_test"]
# A named constant: "constexpr double NAME = LITERAL" (also "NAME = LITERAL,"
# in a list of declarations).
DECL = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(-?[0-9]+\.?[0-9]*(?:e[-+]?[0-9]+)?)(?=[,;])")


def bump(lit):
    """The literal with its last significant digit changed (9 -> 8, else +1)."""
    mant, _, exp = lit.partition("e")
    i = len(mant) - 1
    while not mant[i].isdigit():
        i -= 1
    digit = mant[i]
    new = "8" if digit == "9" else str(int(digit) + 1)
    return mant[:i] + new + mant[i + 1:] + ("e" + exp if exp else "")


def sites(root):
    out = []
    for f in FILES:
        text = open(os.path.join(root, f)).read()
        for m in DECL.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            if "constexpr double" not in text[text.rfind("\n", 0, m.start()):m.start()] and \
               "constexpr double" not in text.splitlines()[line - 1]:
                continue
            out.append((f, m.start(2), m.group(1), m.group(2)))
    return out


def run(site, workdir):
    f, pos, name, lit = site
    path = os.path.join(workdir, f)
    original = open(path).read()
    mutated = original[:pos] + bump(lit) + original[pos + len(lit):]
    open(path, "w").write(mutated)
    try:
        b = subprocess.run(["cmake", "--build", os.path.join(workdir, "build"), "-j3", "--target"] + TESTS,
                           capture_output=True, text=True)
        if b.returncode != 0:
            return site, bump(lit), "BUILD FAILED"
        failed = []
        for t in TESTS:
            exe = subprocess.run(["find", os.path.join(workdir, "build", "tests"), "-name", t, "-type", "f"],
                                 capture_output=True, text=True).stdout.split()[0]
            if subprocess.run([exe], capture_output=True).returncode != 0:
                failed.append(t)
        return site, bump(lit), failed
    finally:
        open(path, "w").write(original)


def main():
    jobs = int(sys.argv[sys.argv.index("--jobs") + 1]) if "--jobs" in sys.argv else 4
    work = []
    for i in range(jobs):
        d = tempfile.mkdtemp(prefix="kavlon-mut-")
        shutil.copytree(ROOT, d, dirs_exist_ok=True, ignore=shutil.ignore_patterns("build", ".git"))
        subprocess.run(["cmake", "-S", d, "-B", os.path.join(d, "build"), "-DCMAKE_BUILD_TYPE=Release",
                        "-DKAVLON_BUILD_BENCH=OFF", "-DKAVLON_BUILD_EXAMPLES=OFF"], capture_output=True, check=True)
        subprocess.run(["cmake", "--build", os.path.join(d, "build"), "-j3", "--target"] + TESTS,
                       capture_output=True, check=True)
        work.append(d)
    all_sites = sites(work[0])  # offsets in the copies, which are alike
    chunks = [all_sites[i::jobs] for i in range(jobs)]
    results = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        def worker(i):
            return [run(s, work[i]) for s in chunks[i]]
        for r in pool.map(worker, range(jobs)):
            results += r
    killed = 0
    for (f, _, name, lit), new, failed in sorted(results):
        status = "SURVIVED" if failed == [] else ("killed by " + ", ".join(failed) if isinstance(failed, list) else failed)
        if failed:
            killed += 1
        print("%-24s %-22s %s -> %-24s %s" % (f, name, lit, new, status))
    print("%d of %d mutants killed" % (killed, len(results)))
    for d in work:
        shutil.rmtree(d)


if __name__ == "__main__":
    main()
