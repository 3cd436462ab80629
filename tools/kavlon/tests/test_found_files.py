"""What outsiders found wrong with the tool's files and records, each as
they typed it (a shell script in a fresh folder, $K the tool), with the
exit status and the exact text or the invariant that now holds."""
import os
import shutil
import subprocess

import pytest

from tool import EXE, ON_WINE, SANITIZED, TRACED_ENV
from tool import sealed

pytestmark = [pytest.mark.skipif(ON_WINE, reason="POSIX shell, links and signals"),
              pytest.mark.skipif(shutil.which("strace") is None, reason="strace not installed")]

IN = "printf 'p[hPa],T[C],rh[%%],point\\n1013.25,20,50,a\\n1012,21,45,a\\n1011,22,40,b\\n' > in.csv\n"
RUN = "$K density --input in.csv --pass point"
V = "kavlon verify: "
ALL_EQUAL = V + "out.csv: 3 rows recomputed, all equal\n" + sealed("out.csv")

# (name, script, the last command's exit status, its stdout, its stderr);
# None: not compared.  Each script ends with the command checked.
FOUND = [
    # Ctrl-C or SIGTERM between the two renames left the new results with the
    # earlier record: now the signal waits until both are in place.
    ("sigint-between-renames",
     IN + RUN + " --output out.csv && sed -i 's/1011/1009/' in.csv\n"
     "(strace -o /dev/null -e trace=rename -e inject=rename:signal=INT:when=1 " + RUN + " --output out.csv; exit $?) 2>/dev/null\n"
     "test $? = 130 && grep -q '^1009' out.csv && ! ls -a | grep -q kavlon- || exit 99\n$K verify out.csv",
     0, ALL_EQUAL, ""),
    ("sigterm-at-the-folder-fsync",
     IN + RUN + " --output out.csv && sed -i 's/1011/1009/' in.csv\n"
     "(strace -o /dev/null -e trace=fsync -e inject=fsync:signal=TERM:when=5 " + RUN + " --output out.csv; exit $?) 2>/dev/null\n"
     "test $? = 143 && grep -q '^1009' out.csv || exit 99\n$K verify out.csv",
     0, ALL_EQUAL, ""),
    # --in-place torn by Ctrl-C during the copy-in, its only whole copy deleted:
    # now the copy is finished first, and under SIGKILL the temporary file and
    # the journal restore it.
    ("in-place-ctrl-c-in-the-copy",
     IN + RUN + " --output out.csv && ln out.csv kept.csv && sed -i 's/1011/1009/' in.csv\n"
     "(strace -o /dev/null -e trace=write -e inject=write:signal=INT:when=3 " + RUN + " --output out.csv --in-place; exit $?) 2>/dev/null\n"
     "cmp out.csv kept.csv && grep -q '^1009' kept.csv || exit 99\n$K verify out.csv",
     0, ALL_EQUAL, ""),
    ("in-place-sigkill-in-the-copy-repaired",
     IN + RUN + " --output out.csv && ln out.csv kept.csv && sed -i 's/1011/1009/' in.csv\n"
     "(strace -o /dev/null -e trace=ftruncate -e inject=ftruncate:signal=KILL:when=2 " + RUN + " --output out.csv --in-place; exit $?) 2>/dev/null\n"
     "$K verify --repair out.csv > /dev/null 2> repair.txt && cmp out.csv kept.csv && grep -q '^1009' kept.csv "
     "|| exit 99\n"
     "cat repair.txt",
     0, "kavlon verify: note: out.csv: a run was stopped while putting its files in place; its commit is "
        "completed now (out.csv, out.csv.meta.json)\n", ""),
    # Writing through a symbolic link left the target's record stale and
    # locked the link's name: the record now goes beside the target.
    ("through-a-symlink",
     IN + "ln -s real.csv out.csv\n" + RUN + " --output out.csv\n"
     "test -e real.csv.meta.json && ! test -e out.csv.meta.json && test -L out.csv || exit 99\n"
     "$K verify real.csv > /dev/null || exit 99\n$K verify out.csv",
     0, V + "out.csv: 3 rows recomputed, all equal\n" + sealed("out.csv"), ""),
    # The seal key deleted turned the seal check off.
    ("seal-deleted",
     IN + RUN + " --output out.csv && sed -i '/\"seal\"/d' out.csv.meta.json\n"
     "python3 -c 'import json; json.load(open(\"out.csv.meta.json\"))' || exit 99\n$K verify out.csv",
     4, V + "out.csv: not verified: its record is incomplete\n",
     V + "out.csv.meta.json: incomplete record: no seal (a record is checked whole or not at all)\n"),
    # The --group file was outside the record.
    ("groups-file-edited",
     IN + RUN + " --group point --output out.csv && sed -i 's/^a,2,/a,3,/' out.groups.csv\n$K verify out.csv",
     4, V + "out.csv: 3 rows recomputed, all equal\n",
     V + "out.groups.csv: changed since the run wrote it (its SHA-256 differs from the record's)\n"
     + V + "out.csv: changed since the run wrote it (1 finding)\n"),
    ("groups-file-deleted",
     IN + RUN + " --group point --output out.csv && rm out.groups.csv\n$K verify out.csv",
     4, V + "out.csv: 3 rows recomputed, all equal\n",
     V + "out.groups.csv: missing (the run wrote it beside out.csv)\n"
     + V + "out.csv: changed since the run wrote it (1 finding)\n"),
    # verify of the tool's own table said "4 rows differ".
    ("table-output-verified",
     IN + RUN + " --output x.txt\n$K verify x.txt",
     0, V + "x.txt: the table as the run wrote it (SHA-256 equal); a table is not recomputed (--output F.csv "
        "writes a file that is)\n" + sealed("x.txt"), ""),
    # verify completed a killed run and so replaced the earlier result: it
    # now changes no file (--repair does).
    ("verify-only-reads",
     IN + RUN + " --output out.csv && sed -i 's/1011/1009/' in.csv\n"
     "(strace -o /dev/null -e trace=rename -e inject=rename:signal=KILL:when=1 " + RUN + " --output out.csv; exit $?) 2>/dev/null\n"
     "snap() { sha256sum .??* * 2>/dev/null | grep -v '[.]txt$'; }\n"
     "snap > before.txt; $K verify out.csv > verify.txt; snap > after.txt; cmp before.txt after.txt || exit 99\n"
     "head -1 verify.txt",
     0, V + "out.csv: a run was stopped while putting its files in place: checking its new files where it left "
            "them (kavlon verify --repair out.csv puts them in place)\n", None),
    # A record is signed only as it is in place, never while a stopped
    # commit is pending.
    ("sign-refuses-a-stopped-commit",
     IN + "$K keygen lab > /dev/null && " + RUN + " --output out.csv && sed -i 's/1011/1009/' in.csv\n"
     "(strace -o /dev/null -e trace=rename -e inject=rename:signal=KILL:when=1 " + RUN + " --output out.csv; exit $?) 2>/dev/null\n"
     "$K sign out.csv lab.key.pem",
     4, "kavlon sign: out.csv: not signed: a run was stopped while putting its files in place (kavlon verify "
        "--repair out.csv completes it)\n", ""),
]


@pytest.mark.parametrize("script,status,stdout,stderr", [c[1:] for c in FOUND], ids=[c[0] for c in FOUND])
def test_found(tmp_path, script, status, stdout, stderr):
    if SANITIZED and "inject=write" in script:
        pytest.skip("a sanitizer build makes writes of its own, which shift the numbered write "
                    "(test_commit_stops counts the calls and stops at every one)")
    r = subprocess.run(["bash", "-c", script],
                       cwd=tmp_path, env={**TRACED_ENV, "K": EXE}, capture_output=True, text=True, timeout=60)
    assert r.returncode == status, (r.stdout, r.stderr)
    assert r.stdout == stdout
    if stderr is not None:
        assert r.stderr == stderr
