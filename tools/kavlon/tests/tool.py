"""Runs the kavlon tool for the tests: KAVLON_EXE names it; with
KAVLON_WINE_RUN (cmake/wine-run) and KAVLON_WINE_BUILD it is a Windows build
run under Wine."""
import os
import subprocess

EXE = os.environ["KAVLON_EXE"]
WINE_RUN = os.environ.get("KAVLON_WINE_RUN")
WINE_BUILD = os.environ.get("KAVLON_WINE_BUILD")
ON_WINE = bool(WINE_RUN)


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
