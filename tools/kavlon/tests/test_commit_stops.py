"""A run stopped at every system call that writes, syncs, renames, truncates
or removes a file (strace -e inject=SYSCALL:signal=SIG:when=N), by SIGINT,
SIGTERM and SIGKILL, for each way a run writes its files: a plain results
file, --in-place through a hard link, a second hard link without --in-place,
a target behind a symbolic link, a first run with no earlier files, --group with its groups file, and --sign
with the record's signature; each with its record.  After each stop:
  - `kavlon verify` exits 0, says whether it checked the earlier files or
    the new ones of a stopped commit, and changes no file;
  - after `kavlon verify --repair` the results file is byte for byte the
    earlier one or the new one (the new one whenever verify said so), the
    other hard link is as the path promises, and verify exits 0 again;
  - a next run on the same name succeeds and leaves no temporary file."""
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys

import pytest

from tool import ON_WINE, TRACED_ENV, command, kavlon

STRACE = shutil.which("strace")
pytestmark = [
    pytest.mark.skipif(ON_WINE or sys.platform == "win32", reason="POSIX signals through strace"),
    pytest.mark.skipif(STRACE is None, reason="strace not installed (scripts/setup installs it)"),
]

SYSCALLS = ["write", "pwrite64", "fsync", "fdatasync", "rename", "unlink", "ftruncate"]
SIGNALS = ["INT", "TERM", "KILL"]
HEADER = b"p[hPa],T[C],rh[%],point\n"
EARLIER = HEADER + b"1013.25,20,50,a\n1012,21,45,a\n1011,22,40,b\n"
NEW = HEADER + b"1000,18,60,a\n1001,19,61,b\n1002,20,62,b\n1003,21,63,c\n"
STOPPED = "a run was stopped while putting its files in place: checking its new files"

# path: (options of the run, where the results file really is)
PATHS = {
    "plain": ([], "out.csv"),
    "first-run": ([], "out.csv"),
    "in-place": (["--in-place"], "out.csv"),
    "hard-link": ([], "out.csv"),
    "symlink": ([], "real/out.csv"),
    "group": (["--group", "point"], "out.csv"),
    "signed": (["--sign", "lab.key.pem"], "out.csv"),
}
KEY = {"signed": ["--key", "lab.pub.pem"]}


def run_args(path, src):
    return ["density", "--input", src, "--pass", "point", "--output", "out.csv", *PATHS[path][0]]


def prepare(folder, path):
    """The earlier result in folder, as the path needs it."""
    folder.mkdir()
    (folder / "earlier.csv").write_bytes(EARLIER)
    (folder / "new.csv").write_bytes(NEW)
    if path == "signed":
        assert kavlon("keygen", "lab", cwd=folder).returncode == 0
    if path == "symlink":
        (folder / "real").mkdir()
        os.symlink("real/out.csv", folder / "out.csv")
    if path == "first-run":
        return  # no earlier files
    r = kavlon(*run_args(path, "earlier.csv"), cwd=folder)
    assert r.returncode == 0, r.stderr
    if path in ("in-place", "hard-link"):
        os.link(folder / "out.csv", folder / "kept.csv")


def copy(src, dst, path):
    """A copy of the folder (copytree breaks hard links: made again)."""
    shutil.copytree(src, dst, symlinks=True)
    if path in ("in-place", "hard-link"):
        os.remove(dst / "kept.csv")
        os.link(dst / "out.csv", dst / "kept.csv")


def snapshot(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(root, n)
            rel = os.path.relpath(p, folder)
            files[rel] = os.readlink(p) if os.path.islink(p) else open(p, "rb").read()
    return files


def results(folder, path):
    real = folder / PATHS[path][1]
    groups = real.with_name("out.groups.csv")
    return (real.read_bytes() if real.exists() else None), (groups.read_bytes() if groups.exists() else None)


def counts(folder, path):
    """How often the run calls each system call."""
    log = folder / "strace.log"
    subprocess.run([STRACE, "-f", "-qq", "-o", str(log), "-e", "trace=" + ",".join(SYSCALLS),
                    *command(*run_args(path, "new.csv"))], cwd=folder, check=True, capture_output=True,
                   env=TRACED_ENV)
    text = log.read_text()
    return {s: len(re.findall(r"^\d+\s+" + s + r"\(", text, re.M)) for s in SYSCALLS}


def one_stop(base, path, syscall, n, sig, earlier, new):
    folder = base / f"{syscall}-{n}-{sig}"
    copy(base / "start", folder, path)
    p = subprocess.run([STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall,
                        "-e", f"inject={syscall}:signal={sig}:when={n}",
                        *command(*run_args(path, "new.csv"))], cwd=folder, capture_output=True, timeout=60,
                       env=TRACED_ENV)
    what = f"{path}: {syscall} #{n} {sig} (run exit {p.returncode}: {p.stderr.decode()[-300:]!r})"
    before = snapshot(folder)
    v = kavlon("verify", "out.csv", *KEY.get(path, []), cwd=folder)
    # No earlier files and none new in place or journalled: nothing to verify.
    nothing = earlier == (None, None) and v.returncode == 1 and "cannot open" in v.stderr
    assert v.returncode == 0 or nothing, (what, v.stdout, v.stderr)
    assert snapshot(folder) == before, (what, "verify changed a file")
    said_new = STOPPED in v.stdout
    r = kavlon("verify", "--repair", "out.csv", *KEY.get(path, []), cwd=folder)
    assert r.returncode == (1 if nothing else 0), (what, r.stdout, r.stderr)
    now = results(folder, path)
    assert now in (earlier, new), (what, "results are neither the earlier nor the new ones")
    if said_new:
        assert now == new, (what, "verify named the new files, repair left others")
    if path == "in-place":
        assert (folder / "kept.csv").read_bytes() == now[0], (what, "the other link differs")
    if path == "hard-link":
        assert (folder / "kept.csv").read_bytes() == earlier[0], (what, "the other link changed")
    if path == "symlink":
        assert os.path.islink(folder / "out.csv") and not (folder / "out.csv.meta.json").exists(), what
    again = kavlon("verify", "out.csv", *KEY.get(path, []), cwd=folder)
    assert again.returncode == (1 if nothing else 0) and STOPPED not in again.stdout, (what, again.stdout,
                                                                                      again.stderr)
    nxt = kavlon(*run_args(path, "new.csv"), "--clean", cwd=folder)
    assert nxt.returncode == 0, (what, nxt.stderr)
    left = [n for n in snapshot(folder) if ".kavlon-" in n]
    assert left == [], (what, left)
    assert results(folder, path) == new, what
    shutil.rmtree(folder)
    return now == new


@pytest.mark.parametrize("path", list(PATHS))
def test_stopped_at_every_call(tmp_path, path):
    prepare(tmp_path / "start", path)
    earlier = results(tmp_path / "start", path)
    # The new results, from an uninterrupted run on a copy.
    copy(tmp_path / "start", tmp_path / "whole", path)
    n = counts(tmp_path / "whole", path)
    new = results(tmp_path / "whole", path)
    assert new != earlier
    assert n["rename"] >= 1 and n["fsync"] >= 3 and n["ftruncate"] >= 2, n
    cases = [(s, i, sig) for s in SYSCALLS for i in range(1, n[s] + 1) for sig in SIGNALS]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        outcome = list(pool.map(lambda c: one_stop(tmp_path, path, *c, earlier, new), cases))
    # Both outcomes occur: stops before the journal keep the earlier files,
    # later ones give the new.
    assert any(outcome) and not all(outcome), outcome
