"""Real runs killed while they write and while they put their files in
place: the earlier results file, its record and its other hard link are
found byte-identical every time, or (killed after the commit began) the new
pair whole, completed by the next run or verify --repair; two runs racing on one name never
pair one's results with the other's record."""
import os
import signal
import subprocess
import sys
import time

import pytest

from tool import ON_WINE, command, kavlon, sealed

pytestmark = pytest.mark.skipif(ON_WINE or sys.platform == "win32", reason="POSIX signals and SIGSTOP")

HEADER = b"p[hPa],T[C],rh[%],point\n"
EARLIER = HEADER + b"1013.25,20,50,a\n1012,21,45,b\n"
RUN = ["density", "--input", "-", "--pass", "point", "--output", "out.csv"]
CHUNK = b"".join(b"%d.%02d,%d,%d,p%d\n" % (990 + i % 40, i % 100, 15 + i % 10, 30 + i % 50, i) for i in range(20000))


def prepare(tmp):
    """The earlier result (out.csv, its record, a second link kept.csv)."""
    (tmp / "earlier.csv").write_bytes(EARLIER)
    r = kavlon("density", "--input", "earlier.csv", "--pass", "point", "--output", "out.csv", cwd=tmp)
    assert r.returncode == 0
    os.link(tmp / "out.csv", tmp / "kept.csv")
    return {n: (tmp / n).read_bytes() for n in ("out.csv", "out.csv.meta.json", "kept.csv")}


def temp_size(tmp):
    return sum(os.path.getsize(tmp / n) for n in os.listdir(tmp) if n.endswith(".kavlon-tmp"))


def stopped(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


def wait(cond, what):
    for _ in range(3000):
        if cond():
            return
        time.sleep(0.005)
    raise AssertionError("timed out waiting for " + what)


def start(tmp, env=None):
    return subprocess.Popen(command(*RUN), cwd=tmp, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)


# While writing: after 0 to 12 chunks of 20000 rows fed through a pipe, the
# run blocked on its input with its temporary file at that size.
@pytest.mark.parametrize("chunks", [0, 1, 2, 4, 7, 12])
@pytest.mark.parametrize("sig", [signal.SIGKILL, signal.SIGINT, signal.SIGTERM])
def test_killed_while_writing(tmp_path, chunks, sig):
    before = prepare(tmp_path)
    p = start(tmp_path)
    p.stdin.write(HEADER)
    for _ in range(chunks):
        p.stdin.write(CHUNK)
    p.stdin.flush()
    wait(lambda: len([n for n in os.listdir(tmp_path) if n.endswith(".kavlon-tmp")]) == 2, "the temporary files")
    # All that was fed is read: the run waits for more, its results file
    # written up to its last 1 MiB (the rest in its buffer).
    wait(lambda: temp_size(tmp_path) >= max(0, chunks * len(CHUNK) * 19 // 10 - (1 << 20)), "the temporary file")
    p.send_signal(sig)
    assert p.wait(timeout=30) == -sig
    p.stdin.close()
    for name, data in before.items():
        assert (tmp_path / name).read_bytes() == data, name
    left = [n for n in os.listdir(tmp_path) if n.endswith(".kavlon-tmp")]
    assert bool(left) == (sig == signal.SIGKILL)  # a signal the run sees removes its temporary file
    assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0


def stop_at(tmp, point):
    p = start(tmp, env={**os.environ, "KAVLON_STOP_AT": point})
    p.stdin.write(HEADER + CHUNK)
    p.stdin.close()
    wait(lambda: stopped(p.pid), "the run to stop at " + point)
    return p


# In the commit: finished and on the disk, the journal written, the results
# renamed, everything renamed.
@pytest.mark.parametrize("point", ["written", "journalled", "results-renamed", "committed"])
def test_killed_in_the_commit(tmp_path, point):
    before = prepare(tmp_path)
    p = stop_at(tmp_path, point)
    p.kill()
    p.wait(timeout=30)
    p.stdout.close()
    p.stderr.close()
    assert (tmp_path / "kept.csv").read_bytes() == before["kept.csv"]
    if point == "written":
        # Before the journal: the earlier pair stays; the next run names the
        # temporary files and --clean removes them.
        for name, data in before.items():
            assert (tmp_path / name).read_bytes() == data, name
        assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0
        left = sorted(n for n in os.listdir(tmp_path) if n.endswith(".kavlon-tmp"))
        assert len(left) == 2
        again = kavlon("density", "--input", "earlier.csv", "--pass", "point", "--output", "out.csv", "--clean",
                       cwd=tmp_path)
        assert again.returncode == 0
        assert again.stderr.count("left by an interrupted run") == 2 and again.stderr.count("removed") == 2
        assert not [n for n in os.listdir(tmp_path) if n.endswith(".kavlon-tmp")]
        return
    # From the journal on: the new pair, whole.  verify checks it where the
    # run left it and changes nothing; verify --repair puts it in place.
    listing = sorted(os.listdir(tmp_path))
    v = kavlon("verify", "out.csv", cwd=tmp_path)
    assert v.returncode == 0, v.stderr
    stopped_note = ("kavlon verify: out.csv: a run was stopped while putting its files in place: checking its new "
                    "files where it left them (kavlon verify --repair out.csv puts them in place)\n")
    assert v.stdout.startswith(stopped_note if point != "committed" else "kavlon verify: out.csv: 20000 rows")
    assert "20000 rows recomputed, all equal\n" in v.stdout
    assert sorted(os.listdir(tmp_path)) == listing
    r = kavlon("verify", "--repair", "out.csv", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert r.stdout == "kavlon verify: out.csv: 20000 rows recomputed, all equal\n" + sealed("out.csv")
    if point != "committed":
        assert "a run was stopped while putting its files in place; its commit is completed now" in r.stderr
    assert sorted(n for n in os.listdir(tmp_path) if n.startswith(".")) == []


def test_leftover_is_named_at_the_next_run(tmp_path):
    prepare(tmp_path)
    p = start(tmp_path)
    p.stdin.write(HEADER + CHUNK)
    p.stdin.flush()
    wait(lambda: any(n.endswith(".kavlon-tmp") for n in os.listdir(tmp_path)), "the temporary file")
    p.kill()
    p.wait(timeout=30)
    [left, left_meta] = sorted(n for n in os.listdir(tmp_path) if n.endswith(".kavlon-tmp"))
    r = kavlon("density", "--input", "earlier.csv", "--pass", "point", "--output", "out.csv", cwd=tmp_path)
    size = os.path.getsize(tmp_path / left)
    shown = f"{size / 1e6:.0f} MB" if size >= 1e6 else f"{size / 1e3:.0f} kB" if size >= 1e3 else f"{size} bytes"
    assert r.stderr.startswith(f"kavlon density: note: out.csv: {left} ({shown}) was left by an interrupted run; "
                               "--clean removes it\n")
    assert (tmp_path / left).exists()


def test_second_run_waits_for_the_lock(tmp_path):
    # Run A holds the lock (stopped after renaming its results); run B on
    # the same name says it waits and goes on when A has finished.
    prepare(tmp_path)
    a = stop_at(tmp_path, "results-renamed")
    b = subprocess.Popen(command("density", "--input", "earlier.csv", "--pass", "point", "--output", "out.csv"),
                         cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(0.5)
    assert b.poll() is None
    os.kill(a.pid, signal.SIGCONT)
    assert a.wait(timeout=30) == 0
    _, err = b.communicate(timeout=30)
    assert (b.returncode, err.decode()) == (0, "kavlon density: note: waiting for another run that is writing out.csv\n")
    assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0
