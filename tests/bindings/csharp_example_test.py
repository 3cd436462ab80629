"""The C# example project (examples/csharp) built as its .csproj says and run
under Mono against the library just built.

    csharp_example_test.py --mcs MCS --mono MONO --library libkavlon.so.1 --work DIR

The sources are those of the project file: every Compile item (the binding)
and the .cs files of its folder, which an SDK-style project compiles by
default.  Each number the program prints must be, bit for bit, what the export
gives when called directly (ctypes), and the mode-2 call must end in the
binding's KavlonException with status -400.
"""
import argparse
import ctypes
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
PROJECT = ROOT / "examples/csharp/KavlonExample.csproj"


def sources():
    tree = ET.parse(PROJECT)
    items = [PROJECT.parent / c.get("Include") for c in tree.iter("Compile")]
    return sorted(PROJECT.parent.glob("*.cs")) + [p.resolve() for p in items]


def expected(lib):
    d = ctypes.c_double
    out = [d(), d(), d()]
    refs = [ctypes.byref(x) for x in out]
    lines = []
    assert lib.DensityAir2(d(1013.25), d(20.0), d(50.0), refs[0]) == 0
    lines.append(("rho", [out[0].value]))
    assert lib.NozzleQallPTB(*map(d, (101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0, 12.4983, 3.6e-9)), *refs) == 0
    lines.append(("nozzle", [x.value for x in out]))
    args = [d(v) for v in (250.0, 101325.0, 293.15, 0.5, 101325.0, 273.15, 0.0)] + [ctypes.c_int(1)] + \
        [d(v) for v in (1e-12, 1.0, 0.0312, 119.84, -2.137, 0.352)]
    assert lib.LFEQall(*args, *refs) == 0
    lines.append(("lfe", [x.value for x in out]))
    return lines


def main():
    ap = argparse.ArgumentParser()
    for opt in ("--mcs", "--mono", "--library", "--work"):
        ap.add_argument(opt, required=True)
    a = ap.parse_args()
    work = Path(a.work)
    work.mkdir(parents=True, exist_ok=True)
    exe = work / "KavlonExample.exe"
    src = sources()
    if not any(p.name == "Kavlon.cs" for p in src):
        sys.exit(f"{PROJECT}: the binding bindings/csharp/Kavlon.cs is not among its sources: {src}")
    subprocess.run([a.mcs, "-warnaserror", "-out:" + str(exe)] + [str(p) for p in src], check=True)
    (work / "KavlonExample.exe.config").write_text(
        f'<configuration>\n  <dllmap dll="Kavlon.dll" target="{a.library}"/>\n</configuration>\n')
    run = subprocess.run([a.mono, str(exe)], capture_output=True, text=True)
    print(run.stdout, end="")
    if run.returncode != 0:
        sys.exit(f"KavlonExample.exe exited with {run.returncode}: {run.stderr}")
    got = run.stdout.splitlines()
    want = expected(ctypes.CDLL(a.library))
    failures = []
    for (tag, values), line in zip(want, got):
        numbers = [float(x) for x in re.findall(r"-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?(?= (?:kg|m3))", line)]
        if not line.startswith(tag + " ") or numbers != values:
            failures.append(f"{line!r}: expected {tag} {values!r}")
    if len(got) != 4 or got[3] != "mode 2: LFEQall status -400":
        failures.append(f"expected 4 lines ending in 'mode 2: LFEQall status -400', got {got!r}")
    if failures:
        sys.exit("\n".join(failures))
    print("csharp_example_test: the example project's results are the exports' doubles")


if __name__ == "__main__":
    main()
