#!/usr/bin/env python3
"""Test results bound to the files they tested.

  test_evidence.py run BUILD_DIR -- ctest --preset NAME ... --output-junit ctest-junit.xml
      runs the command (a whole test suite of BUILD_DIR, as scripts/test does)
      and writes BUILD_DIR/ctest-evidence.json beside its JUnit file: the
      SHA-256 of every deliverable of the build before and after the run (a
      file rebuilt during the run leaves no evidence), of the JUnit file, of
      the state tables the run wrote, the embedded commit of the build's
      library, the command and the times.  The command's exit status is
      passed on.

The validation record (validate.py --with-tests BUILD_DIR) accepts the JUnit
results only for the library whose SHA-256 the stamp holds, only when the
JUnit file is the one stamped, and only as a whole suite: the tests of the
JUnit file are compared with the build's own list (ctest -N).  Only the
standard library: scripts/test runs it with any python3.
"""
import datetime
import glob
import hashlib
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
STAMP = "ctest-evidence.json"
JUNIT = "ctest-junit.xml"

# The deliverables of a build folder whose hashes a stamp holds.
DELIVERABLES = ("src/libkavlon.so*", "bin/Kavlon.dll", "bin/kavlon.exe", "tools/kavlon/kavlon",
                "validation/engine/kavlon_validate_engine", "validation/engine/kavlon_validate_engine.exe",
                "validation/engine/kavlon_validate_apis",
                "bin/kavlon_validate_engine.exe", "python/kavlon/*.so", "python/kavlon/*.pyd")


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def deliverables(build):
    out = {}
    for pattern in DELIVERABLES:
        for path in sorted(glob.glob(os.path.join(build, pattern))):
            if os.path.isfile(path) and not os.path.islink(path):
                out[os.path.relpath(path, build)] = sha256(path)
    return out


def state_tables(build):
    return {os.path.relpath(p, build): sha256(p)
            for p in sorted(glob.glob(os.path.join(build, "tests", "windows", "states", "*.txt")))}


def embedded_commit(build, files):
    sys.path.insert(0, HERE)
    import embedded
    for rel in files:
        if rel.startswith(("src/libkavlon.so", "bin/Kavlon.dll")):
            built, _ = embedded.identity(os.path.join(build, rel))
            if built:
                return built.get("commit"), built.get("clean")
    return None, None


def run(build, command):
    build = os.path.abspath(build)
    before = deliverables(build)
    started = datetime.datetime.now(datetime.timezone.utc)
    status = subprocess.run(command).returncode
    finished = datetime.datetime.now(datetime.timezone.utc)
    after = deliverables(build)
    changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
    junit = os.path.join(build, JUNIT)
    commit, clean = embedded_commit(build, after)
    stamp = {
        "command": command, "exit_status": status,
        "started": started.strftime("%Y-%m-%d %H:%M:%S UTC"), "finished": finished.strftime("%Y-%m-%d %H:%M:%S UTC"),
        "junit": JUNIT, "junit_sha256": sha256(junit) if os.path.isfile(junit) else None,
        "deliverables": after, "changed_during_run": changed, "states": state_tables(build),
        "commit": commit, "clean": clean,
    }
    with open(os.path.join(build, STAMP), "w") as f:
        json.dump(stamp, f, indent=1)
    if changed:
        print(f"test_evidence: {', '.join(changed)} changed during the test run: no evidence", file=sys.stderr)
    return status


def main(argv):
    if len(argv) >= 4 and argv[0] == "run" and argv[2] == "--":
        return run(argv[1], argv[3:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
