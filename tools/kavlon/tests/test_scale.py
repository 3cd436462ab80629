"""Memory stays flat with a record: a run with --output F.csv and its
record, and verify of it, take no more memory at 1 000 000 rows than at
200 000 (where the tool's buffers are full) beyond the bound that 10^7 rows under 50 MB allows (50 MB less the tool's
own 12 MB, over 10^7 rows: 3.8 bytes a row; 4 is taken).  The row digests
are spooled to a temporary file and streamed into the record, its seal and
its signature, and verify reads them from the record's file.  A long run
shows its progress on a terminal, and never in a pipe."""
import os
import pty
import shutil
import subprocess
import sys

import pytest

from tool import ON_WINE, SANITIZED, command

# The peak memory of the tool itself: GNU time forks from a small process
# (a child of this Python would count Python's own memory from before exec).
TIME = shutil.which("time", path="/usr/bin")
pytestmark = [pytest.mark.skipif(ON_WINE or sys.platform == "win32", reason="Linux peak memory"),
              pytest.mark.skipif(TIME is None, reason="GNU time not installed (scripts/setup installs it)")]
BYTES_PER_ROW = 4


def peak_kb(args, cwd):
    r = subprocess.run([TIME, "-f", "%M", *command(*args)], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    assert r.returncode == 0, r.stderr
    return int(r.stderr.splitlines()[-1])


def write_rows(path, n):
    with open(path, "w") as f:
        f.write("p[hPa],T[C],rh[%]\n")
        f.writelines("%d.%02d,%d.%d,%d\n" % (990 + i % 40, i % 100, 15 + i % 10, i % 10, 30 + i % 50)
                     for i in range(n))


@pytest.mark.skipif(SANITIZED, reason="a sanitizer build's memory is the sanitizer's (the Release build measures it)")
def test_memory_flat_with_a_record(tmp_path):
    small, big = 200_000, 1_000_000
    write_rows(tmp_path / "small.csv", small)
    write_rows(tmp_path / "big.csv", big)
    peaks = {}
    for name in ("small", "big"):
        peaks[name, "run"] = peak_kb(["density", "--input", name + ".csv", "--output", name + "-out.csv"], tmp_path)
        peaks[name, "verify"] = peak_kb(["verify", name + "-out.csv"], tmp_path)
    for what in ("run", "verify"):
        grown = (peaks["big", what] - peaks["small", what]) * 1024
        assert grown < BYTES_PER_ROW * (big - small), (what, peaks)


def test_progress_on_a_terminal_only(tmp_path):
    write_rows(tmp_path / "in.csv", 300_000)
    env = {**os.environ, "KAVLON_TEST_PROGRESS_MS": "0"}  # the first line at once, not after a second
    run = command("density", "--input", "in.csv", "--output", "out.csv")
    primary, secondary = pty.openpty()
    p = subprocess.Popen(run, cwd=tmp_path, env=env, stdout=subprocess.DEVNULL, stderr=secondary)
    os.close(secondary)
    seen = b""
    while True:
        try:
            chunk = os.read(primary, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    os.close(primary)
    assert p.wait() == 0
    assert seen.startswith(b"\rkavlon density: 1024 rows, 0 s") and seen.endswith(b"\r\x1b[K"), seen[:80]
    # A pipe or a file: nothing.
    r = subprocess.run(run, cwd=tmp_path, env=env, capture_output=True)
    assert (r.returncode, r.stderr) == (0, b"")
