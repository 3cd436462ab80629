"""Runs the kavlon tool for the tests: KAVLON_EXE names it; with
KAVLON_WINE_RUN (cmake/wine-run) and KAVLON_WINE_BUILD it is a Windows build
run under Wine."""
import os
import subprocess

EXE = os.environ["KAVLON_EXE"]
WINE_RUN = os.environ.get("KAVLON_WINE_RUN")
WINE_BUILD = os.environ.get("KAVLON_WINE_BUILD")
ON_WINE = bool(WINE_RUN)


def _sanitized(path):
    """Whether the tool is a sanitizer build (it needs libasan or libtsan):
    qemu-user cannot run one, LeakSanitizer does not work under ptrace, and
    its memory is the sanitizer's."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return False
    return b"libasan.so" in data or b"libtsan.so" in data


SANITIZED = not ON_WINE and _sanitized(EXE)
# The environment of a run under strace: without LeakSanitizer in a sanitizer
# build, which stops a traced process at its exit.
TRACED_ENV = dict(os.environ, ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""),
                                                                  "detect_leaks=0"])))


def command(*args):
    if ON_WINE:
        return [WINE_RUN, WINE_BUILD, EXE, *args]
    return [EXE, *args]


def kavlon(*args, stdin=None, cwd=None, binary=False):
    """The finished run: returncode, stdout, stderr (text unless binary)."""
    r = subprocess.run(command(*args), input=stdin, capture_output=True, cwd=cwd, timeout=120)
    if binary:
        return r
    return subprocess.CompletedProcess(r.args, r.returncode, r.stdout.decode("utf-8", "replace"),
                                       r.stderr.decode("utf-8", "replace"))


def sealed(results):
    """verify's last line for a record that is sealed and not signed."""
    return (f"kavlon verify: {results}.meta.json: sealed, not signed: the seal finds accidental changes, "
            "not deliberate ones (anyone can seal a changed file again)\n")
