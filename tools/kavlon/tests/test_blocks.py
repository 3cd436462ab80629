"""The batch computed a block of rows at a time (on Linux through the
library's vector kernels, 256 rows to a block): every row of a file equals
the export called on that row alone (kavlon_ref), bit for bit, whatever the
file's length (0, 1, 255, 256, 257 and 700 rows: every tail of a block), with
hostile values (NaN, infinities, zeros, negative, huge and subnormal numbers)
in every input column, rows with an empty cell and LFE rows that fail among
good ones.  On x86-64 each instruction set of the kernels that the processor
runs is also forced in turn, on the file of 700 rows
(KAVLON_TEST_TARGET_LIB, preloaded: Highway's own test restriction), and
the tool's whole output, standard output and error, is the same on each.  The order of what is written around a block is that
of a row-by-row run: the statuses of the rows before an unreadable row, the
note of a line that is not UTF-8 and the decimal mark decided by a later
row."""
import json
import math
import os
import random
import struct
import shutil
import subprocess

import pytest

from refcalls import ref
from tool import ON_WINE, SANITIZED, command

BLOCK = 256
LENGTHS = [257] if ON_WINE else [0, 1, BLOCK - 1, BLOCK, BLOCK + 1, 700]
FORCED_LENGTHS = [700]  # two whole blocks and a tail of 188 rows (some not computed: empty cells)
TARGET_LIB = os.environ.get("KAVLON_TEST_TARGET_LIB")
COMPILED = os.environ.get("KAVLON_KERNEL_TARGETS", "").split()

HOSTILE = [math.nan, math.inf, -math.inf, 0.0, -0.0, -101325.0, -1.0, 1e308, -1e308,
           5e-324, 2.2250738585072014e-308, 1e-300]

# (name, subcommand, columns (header, export argument order), typical values
# (lo, hi) of each, export)
JOBS = [
    ("DensityAir", "density", ["p", "T", "rh"], [(8e4, 1.2e5), (250, 330), (0, 1)]),
    ("DensityAir2", "density", ["p[hPa]", "T[C]", "rh[%]"], [(800, 1200), (-20, 60), (0, 100)]),
    ("DensityAirH", "density", ["p", "T", "rhh", "ph", "Th"],
     [(8e4, 3e5), (250, 330), (0, 1), (8e4, 1.2e5), (250, 330)]),
    ("ViscosityHumAirKW", "viscosity", ["p", "T", "rh"], [(8e4, 1.2e5), (250, 330), (0, 1)]),
    ("ViscosityHumAirKW2", "viscosity", ["p[hPa]", "T[C]", "rh[%]"], [(800, 1200), (-20, 60), (0, 100)]),
    ("ViscosityHumAirKWH", "viscosity", ["p", "T", "Th", "rhh"],
     [(8e4, 1.2e5), (250, 330), (250, 330), (0, 1)]),
    ("ViscosityDryAirKW", "viscosity", ["T"], [(200, 400)]),  # no kernel: row by row
    ("NozzleQallPTB", "nozzle", ["p", "T", "rh", "pn", "Tn", "rhn", "K", "k"],
     [(8e4, 5e5), (250, 330), (0, 1), (1e5, 1.02e5), (273, 294), (0, 0.5), (0.1, 50), (-1e-8, 1e-8)]),
    ("LFEQall", "lfe", ["dp", "p", "T", "rh", "pn", "Tn", "rhn", "mode", "s", "d", "c0", "c1", "c2", "c3"],
     [(0, 1000), (8e4, 1.2e5), (250, 330), (0, 1), (1e5, 1.02e5), (273, 294), (0, 0.5), None, (1e-7, 1e-5),
      (0.5, 2), (-1e-3, 1e-3), (0.01, 0.03), (-1e-5, 0), (0, 3e-9)]),
]
RESULTS = {"density": ["rho"], "viscosity": ["eta"], "nozzle": ["Qv", "Qm", "Qn"], "lfe": ["Qv", "Qm", "Qn"]}


def rows_of(job, n):
    """n rows of the job's inputs: typical values, every seventh row with a
    hostile value in one column (each column and value in turn), every
    seventeenth with an empty cell; for the LFE modes other than 0 and 1 and
    divisors too small among them."""
    name, _, headers, ranges = job
    rnd = random.Random(name)
    rows = []
    for i in range(n):
        row = []
        for lo_hi in ranges:
            row.append(float(rnd.choice([0, 1])) if lo_hi is None else rnd.uniform(*lo_hi))
        if name == "LFEQall":
            if i % 11 == 5:
                row[7] = [2.0, -1.0, 7.0][i // 11 % 3]
            if i % 13 == 6:
                row[9] = [0.0, 1e-300, -0.0][i // 13 % 3]
        if i % 7 == 3:
            col = (i // 7) % len(headers)
            if headers[col] != "mode":
                row[col] = HOSTILE[(i // 7) % len(HOSTILE)]
        if i % 17 == 9:
            row[(i // 17) % len(headers)] = None
        rows.append(row)
    return rows


def cell(v, header):
    if v is None:
        return ""
    return str(int(v)) if header == "mode" else repr(v)


def csv_text(job, rows):
    _, _, headers, _ = job
    return "".join([",".join(["point"] + headers) + "\n"] +
                   [",".join([str(i + 1)] + [cell(v, h) for v, h in zip(row, headers)]) + "\n"
                    for i, row in enumerate(rows)])


def bits(x):
    return "nan" if math.isnan(x) else struct.pack("<d", x).hex()


def run(args, cwd, target=None, report=None):
    env = dict(os.environ)
    if TARGET_LIB:
        # Under AddressSanitizer its run-time must be the first library
        # loaded; the preloaded one asks for nothing of it before main().
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        env["LD_PRELOAD"] = TARGET_LIB
        env["KAVLON_TEST_TARGET"] = target or ""
        env["KAVLON_TEST_TARGET_REPORT"] = str(report) if report else ""
    return subprocess.run(command(*args), capture_output=True, cwd=cwd, env=env, timeout=120)


def processor_targets(tmp_path):
    """The kernels' targets that this processor runs, by the preloaded
    library's report."""
    report = tmp_path / "processor.txt"
    r = run(["--version"], tmp_path, report=report)
    assert r.returncode == 0, r.stderr
    line = report.read_text().splitlines()[0].split()
    assert line[0] == "processor"
    return set(line[1:])


# The target the tool chooses itself (None) on every length, and where
# targets can be forced (x86-64) every compiled target on the longest; where they
# cannot (a Windows build under Wine has no kernels: every row goes through
# the export), the one path the build has.
TARGETS = [None] + (COMPILED if TARGET_LIB else [])
SEEN = {}  # per job and length the output of the first target run


@pytest.fixture(scope="module")
def expected():
    """Per job the exports' results of its longest file's rows (kavlon_ref):
    [(status, [results])], None for a row with an empty cell."""
    out = {}
    for job in JOBS:
        name = job[0]
        rows = rows_of(job, max(LENGTHS))
        calls = [(name, *row) for row in rows if None not in row]
        got = iter(ref(*calls))
        out[name] = [None if None in row else next(got) for row in rows]
    return out


# (job, target): the export without a kernel only on the tool's own choice.
CASES = [(j, t) for t in TARGETS for j in JOBS if t is None or j[0] != "ViscosityDryAirKW"]


@pytest.mark.parametrize("job,target", CASES, ids=[f"{j[0]}-{t or 'default'}" for j, t in CASES])
def test_every_row_of_every_tail_equals_the_export(job, target, expected, tmp_path):
    name, sub, headers, _ = job
    if target is not None and target not in processor_targets(tmp_path):
        pytest.skip(f"this processor does not run {target}")
    for n in LENGTHS if target is None else FORCED_LENGTHS:
        rows = rows_of(job, n)
        src = tmp_path / f"{n}.csv"
        src.write_text(csv_text(job, rows))
        report = tmp_path / f"{n}.report"
        r = run([sub, "--input", src.name, "--pass", "point", "--missing", "empty", "--csv"], tmp_path,
                target, report)
        want = expected[name][:n]
        failed = sum(1 for e in want if e is not None and e[0] != 0)
        assert r.returncode == (3 if failed else 0), r.stderr
        lines = r.stdout.decode().splitlines()
        results = RESULTS[sub]
        assert len(lines) == 1 + n
        for line, row, e in zip(lines[1:], rows, want):
            cells = line.split(",")
            got = cells[1 + len(headers):]
            if name == "LFEQall":
                status = got.pop()
            if e is None:  # a row with an empty cell: empty results (--missing empty)
                assert got == [""] * len(results), line
                assert name != "LFEQall" or status == "", line
                continue
            if name == "LFEQall":
                assert int(status) == e[0], line
            if e[0] != 0:
                assert got == [""] * len(results), line
                continue
            assert [bits(float(g)) for g in got] == [bits(v) for v in e[1]], (line, row)
        if TARGET_LIB:
            rep = report.read_text().split("\n")
            assert rep[1] == "forced " + (target or "none")
            # The kernels computed the rows, but for the export without one.
            assert rep[2] == "kernels " + ("idle" if name == "ViscosityDryAirKW" or n == 0 else "ran")
        # The same bytes, standard output and error, on every target.
        assert SEEN.setdefault((name, n), (r.stdout, r.stderr)) == (r.stdout, r.stderr)


# (job, the columns kept from its rows, the options that give the others)
CONSTANT = [
    (JOBS[7], ["p", "T", "rh"], {"pn": 101325, "Tn": 273.15, "rhn": 0, "K": 12.5, "k": 2e-9}),
    (JOBS[8], ["dp", "p", "T", "rh", "d"],
     {"pn": 101325, "Tn": 273.15, "rhn": 0, "mode": 1, "s": 1e-6, "c0": 0, "c1": 0.02, "c2": -1e-5, "c3": 3e-9}),
]


@pytest.mark.parametrize("job,kept,options", CONSTANT, ids=[c[0][0] for c in CONSTANT])
def test_constant_options_and_skipped_rows(job, kept, options, tmp_path):
    # Inputs given once as options (one value for every row of a block) and
    # rows left out (--missing skip) inside blocks: each row as the export
    # gives it.
    name, sub, headers, _ = job
    index = [headers.index(h) for h in kept]
    rows = [[row[i] for i in index] for row in rows_of(job, 600)]
    text = ",".join(["point"] + kept) + "\n" + "".join(
        ",".join([str(i + 1)] + [cell(v, h) for v, h in zip(row, kept)]) + "\n" for i, row in enumerate(rows))
    (tmp_path / "in.csv").write_text(text)
    args = [a for q, v in options.items() for a in ("--" + q, repr(v))]
    r = run([sub, "--input", "in.csv", "--pass", "point", "--missing", "skip", "--csv", *args], tmp_path)
    good = [(i, row) for i, row in enumerate(rows) if None not in row]
    calls = []
    for _, row in good:
        values = dict(options, **dict(zip(kept, row)))
        calls.append((name, *[values[h] for h in headers]))
    want = ref(*calls)
    assert r.returncode == (3 if any(st for st, _ in want) else 0), r.stderr
    lines = r.stdout.decode().splitlines()[1:]
    assert len(lines) == len(good)
    for line, (i, _), (status, values) in zip(lines, good, want):
        cells = line.split(",")
        assert cells[0] == str(i + 1)
        got = cells[1 + len(kept):]
        if name == "LFEQall":
            assert int(got.pop()) == status
        if status != 0:
            assert got == ["", "", ""]
            continue
        assert [bits(float(c)) for c in got] == [bits(v) for v in values], line


LFE_CAL = ["--p", "101325", "--T", "293.15", "--rh", "0.5", "--pn", "101325", "--Tn", "273.15", "--rhn", "0",
           "--s", "1e-6", "--c0", "0", "--c1", "0.02", "--c2", "0", "--c3", "0"]


def test_an_unreadable_row_comes_after_the_statuses_before_it(tmp_path):
    # Row 100 of 300 cannot be read: the statuses of the failing rows
    # before it are reported first, none of the rows after it.
    lines = ["dp,mode,d"] + [f"250,{2 if i % 10 == 3 else 1},1" for i in range(300)]
    lines[100] = "250,abc,1"
    (tmp_path / "in.csv").write_text("\n".join(lines) + "\n")
    r = run(["lfe", "--input", "in.csv", "--csv", *LFE_CAL], tmp_path)
    assert r.returncode == 2
    err = r.stderr.decode().splitlines()
    failing = [i + 2 for i in range(300) if i % 10 == 3 and i + 2 < 101]
    assert err[:-1] == [f"kavlon lfe: in.csv:{line}: LFEQall returned StatusLFEModeInvalid (-400): "
                        "the calibration mode is neither 0 nor 1" for line in failing[:20]]
    assert err[-1].startswith("kavlon lfe: error: in.csv:101:5: column mode: cannot read 'abc'")


def test_the_note_of_a_line_not_utf8_comes_in_its_place(tmp_path):
    # Rows 2 and 3 fail, row 4 is Windows-1252, rows 5 and 300 fail: the
    # note comes between the statuses of rows 3 and 5, as the rows are read.
    rows = [b"250,1,1,a"] * 310
    for i in (0, 1, 3, 298):
        rows[i] = b"250,2,1,a"
    rows[2] = b"250,1,1,M\xfcller"
    (tmp_path / "in.csv").write_bytes(b"dp,mode,d,who\n" + b"\n".join(rows) + b"\n")
    r = run(["lfe", "--input", "in.csv", "--pass", "who", "--csv", *LFE_CAL], tmp_path)
    assert r.returncode == 3
    err = r.stderr.decode().splitlines()
    status = "LFEQall returned StatusLFEModeInvalid (-400): the calibration mode is neither 0 nor 1"
    assert err == [f"kavlon lfe: in.csv:2: {status}", f"kavlon lfe: in.csv:3: {status}",
                   "kavlon lfe: note: in.csv is not valid UTF-8: read as Windows-1252",
                   f"kavlon lfe: in.csv:5: {status}", f"kavlon lfe: in.csv:300: {status}"]
    assert "M\u00fcller" in r.stdout.decode()


def test_the_decimal_mark_decided_before_the_first_row(tmp_path):
    # ';' separators: rows with integers only, then a decimal point: the
    # first block of rows tells the mark before any row is written, and every
    # result of the file is written with it (the point).
    (tmp_path / "in.csv").write_text("p[hPa];T[C];rh[%]\n1013;20;50\n1000;21;40\n1013.25;20;50\n1012;19;45\n")
    r = run(["density", "--input", "in.csv", "--output", "out.csv"], tmp_path)
    assert r.returncode == 0, r.stderr
    lines = (tmp_path / "out.csv").read_text().splitlines()[1:]
    want = ref(*[("DensityAir2", p, t, rh) for p, t, rh in [(1013, 20, 50), (1000, 21, 40), (1013.25, 20, 50),
                                                             (1012, 19, 45)]])
    rho = [line.split(";")[-1] for line in lines]
    assert [("," in v, "." in v) for v in rho] == [(False, True)] * 4
    assert [float(v) for v in rho] == [w[1][0] for w in want]
    # The record says the mark that was read.
    assert json.loads((tmp_path / "out.csv.meta.json").read_text())["input"]["decimal"] == "point"


def test_a_mark_after_the_first_block_keeps_the_files_mark(tmp_path):
    # The first block holds integers only: the output takes ';' files'
    # decimal comma, and a decimal point in a later row does not change it.
    rows = ["1013;20;50"] * 300 + ["1013.25;20;50"]
    (tmp_path / "in.csv").write_text("p[hPa];T[C];rh[%]\n" + "\n".join(rows) + "\n")
    r = run(["density", "--input", "in.csv", "--csv"], tmp_path)
    assert r.returncode == 0, r.stderr
    rho = [line.split(";")[-1] for line in r.stdout.decode().splitlines()[1:]]
    assert len(rho) == 301 and all("," in v and "." not in v for v in rho)
    assert float(rho[-1].replace(",", ".")) == ref(("DensityAir2", 1013.25, 20, 50))[0][1][0]


def test_filled_down_texts_stay_those_of_their_row(tmp_path):
    # --fill-down: each serial number holds for the rows below it until the
    # next; the rows of one block keep theirs, not the last one read.
    rows = [f"{'SN' + str(i // 3) if i % 3 == 0 else ''},1013.25,20,50" for i in range(40)]
    (tmp_path / "in.csv").write_text("sn,p[hPa],T[C],rh[%]\n" + "\n".join(rows) + "\n")
    r = run(["density", "--input", "in.csv", "--pass", "sn", "--fill-down", "sn", "--csv"], tmp_path)
    assert r.returncode == 0, r.stderr
    assert [line.split(",")[0] for line in r.stdout.decode().splitlines()[1:]] == \
        ["SN" + str(i // 3) for i in range(40)]


QEMU = shutil.which("qemu-x86_64")


@pytest.mark.skipif(not TARGET_LIB or ON_WINE, reason="no target can be forced on this build")
@pytest.mark.skipif(not QEMU, reason="qemu-x86_64 (Debian's qemu-user) is not installed")
@pytest.mark.skipif(SANITIZED, reason="qemu-user cannot run a sanitizer build (the Release build runs these)")
@pytest.mark.parametrize("model,avx", [("Haswell,-xsave", False), ("Haswell", True)])
def test_forcing_reports_the_targets_the_os_enables(model, avx, tmp_path):
    # A processor whose OS has not enabled the AVX state (CPUID says AVX2,
    # OSXSAVE = 0): the preloaded library reports the kernels' own choice,
    # no AVX target, and refuses to force AVX2 (77), as the kernels would
    # not run it; with XSAVE it forces AVX2 and the kernels run.
    report = tmp_path / "report.txt"
    env = [f"LD_PRELOAD={TARGET_LIB}", "KAVLON_TEST_TARGET=AVX2", f"KAVLON_TEST_TARGET_REPORT={report}"]
    r = subprocess.run([QEMU, "-cpu", model, *[a for e in env for a in ("-E", e)], *command("info")],
                       capture_output=True, cwd=tmp_path, timeout=120)
    if avx:
        assert r.returncode == 0, r.stderr
        lines = report.read_text().splitlines()
        assert "AVX2" in lines[0].split() and lines[1:] == ["forced AVX2", "kernels ran"], lines
    else:
        assert r.returncode == 77, r.stderr
        assert b"does not run AVX2" in r.stderr and b"AVX" not in r.stderr.split(b"(it runs")[-1], r.stderr
