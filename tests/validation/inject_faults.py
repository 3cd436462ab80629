#!/usr/bin/env python3
"""Fault injection: every fault of faults.toml built alone into its own
library and validated; each must make scripts/validate exit 1 and name the
requirement the fault breaks.

  inject_faults.py --source ROOT --build BUILD --faults faults.toml
                   --validate scripts/validate --work DIR [--jobs N] [--only ID]

Cheap by construction: the library's translation units and their compile
commands come from the build folder (compile_commands.json of the targets
kavlon and kavlon_core); for a fault only the units that include the changed
file are compiled again, from a copy of src/ with the one change, and linked
with the build's unchanged objects.  Where the build chooses its computing
exports at load (x86-64: KAVLON_EXPORTS_AT_LOAD, two object libraries of
routines), a fault's library has each export as its one baseline routine, as
the Windows and AArch64 builds do: exports.cpp is compiled without that
definition, always, and the two object libraries are not needed.  A fault
in a formula lies in both routines alike (tests/frame holds the two to the
same bits), and one compile of the exports costs half of two.  The validation runs without figures
(--no-report).  The units are compiled without -Werror (a fault that leaves
a variable unused is still shipped by a build without it).  A fault with
`refused` is one the compiler refuses (a static_assert): it is caught when
the build fails with that text in its message, and missed when it builds.  A fault whose old text no longer occurs exactly once fails
the test with its name: point it at the new text.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
import tomllib


def load_units(build, root, targets=("kavlon", "kavlon_core")):
    """[(source, command tokens, object)] of the units of these targets (the
    shared library's by default)."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    units = []
    for e in entries:
        tokens = shlex.split(e["command"]) if "command" in e else e["arguments"]
        out = e.get("output") or tokens[tokens.index("-o") + 1]
        if not re.search(r"CMakeFiles/(" + "|".join(targets) + r")\.dir/", out):
            continue
        obj = out if os.path.isabs(out) else os.path.join(e["directory"], out)
        units.append({"file": os.path.realpath(e["file"]), "tokens": tokens, "dir": e["directory"], "obj": obj})
    if not units:
        sys.exit(f"inject_faults: no units of {'/'.join(targets)} in compile_commands.json")
    return units


def dependencies(unit):
    """The files a unit includes (the compiler's -MM), as real paths."""
    tokens = list(unit["tokens"])
    i = tokens.index("-o")
    del tokens[i:i + 2]
    r = subprocess.run(tokens + ["-MM", "-MT", "x"], cwd=unit["dir"], capture_output=True, text=True, check=True)
    return {os.path.realpath(p) for p in r.stdout.replace("\\\n", " ").split()[1:]}


def compile_units(units, deps, changed, src, root_src, d):
    """The objects of these units, those that include the changed file
    compiled again from the copy; (objects, error message)."""
    objects = []
    for u in units:
        if changed not in deps[u["file"]]:
            objects.append(u["obj"])
            continue
        obj = os.path.join(d, "obj", os.path.basename(os.path.dirname(u["obj"])), os.path.basename(u["obj"]))
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        tokens = [t.replace(root_src, src) for t in u["tokens"] if t != "-Werror"]
        i = tokens.index("-o")
        tokens[i + 1] = obj
        r = subprocess.run(tokens, cwd=u["dir"], capture_output=True, text=True)
        if r.returncode != 0:
            return None, "does not compile:\n" + r.stderr[-2000:]
        objects.append(obj)
    return objects, ""


def build_engine(fault, engine_units, deps, root, d, link):
    """The uncertainty engine's program with the fault (a fault of src/unc):
    (program path or None, message)."""
    src = os.path.join(d, "src")
    changed = os.path.realpath(os.path.join(root, fault["file"]))
    objects, message = compile_units(engine_units, deps, changed, src, os.path.join(root, "src"), d)
    if objects is None:
        return None, message
    program = os.path.join(d, "kavlon_validate_engine")
    r = subprocess.run([link["cxx"], "-o", program, *objects, *link["engine"], link["core"],
                        *link["libs"]],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return None, "does not link:\n" + r.stderr[-2000:]
    return program, ""


def build_fault(fault, units, deps, root, work, link):
    """(library path or None, message)."""
    d = os.path.join(work, fault["id"])
    shutil.rmtree(d, ignore_errors=True)
    src = os.path.join(d, "src")
    shutil.copytree(os.path.join(root, "src"), src)
    target = os.path.join(d, fault["file"])
    if not fault["file"].startswith("src/") or not os.path.isfile(target):
        return None, f"{fault['file']} does not exist"
    text = open(target).read()
    n = text.count(fault["old"])
    if n != 1:
        return None, f"'{fault['old']}' occurs {n} times in {fault['file']} (expected once): re-point the fault"
    open(target, "w").write(text.replace(fault["old"], fault["new"]))
    changed = os.path.realpath(os.path.join(root, fault["file"]))
    objects = []
    root_src = os.path.join(root, "src")
    for u in units:
        at_load = "-DKAVLON_EXPORTS_AT_LOAD" in u["tokens"]
        if changed not in deps[u["file"]] and not at_load:
            objects.append(u["obj"])
            continue
        obj = os.path.join(d, "obj", os.path.basename(u["obj"]))
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        # Without -Werror: a fault that leaves a variable unused is still a
        # fault that a build without warnings-as-errors ships.  Without the
        # choice at load: each export its baseline routine.
        tokens = [t.replace(root_src, src) for t in u["tokens"]
                  if t not in ("-Werror", "-DKAVLON_EXPORTS_AT_LOAD")]
        i = tokens.index("-o")
        tokens[i + 1] = obj
        r = subprocess.run(tokens, cwd=u["dir"], capture_output=True, text=True)
        if r.returncode != 0:
            return None, "does not compile:\n" + r.stderr[-2000:]
        objects.append(obj)
    lib = os.path.join(d, "libkavlon.so")
    r = subprocess.run([link["cxx"], *link["flags"], "-shared", "-o", lib, *objects,
                        f"-Wl,--version-script={link['map']}", "-Wl,--no-undefined", *link["libs"]],
                       capture_output=True, text=True)
    if r.returncode != 0:
        return None, "does not link:\n" + r.stderr[-2000:]
    return lib, ""


# What a lab runs besides the library, by the folder of a fault's file: the
# targets whose units are compiled again and the deliverables relinked.
DELIVERABLE_TARGETS = ("kavlon_kernels", "kavlon_kernels_[a-z0-9]+", "kavlon_tool_core", "kavlon_cli",
                       "kavlon_ufuncs", "kavlon_validate_apis", "kavlon_core", "kavlon_validate_humidity")
ARCHIVES = {"kavlon_kernels": "src/kernels/libkavlon_kernels.a",
            "kavlon_tool_core": "tools/kavlon/libkavlon_tool_core.a",
            "kavlon_core": "src/libkavlon_core.a"}
LINKS = {"tool": ("kavlon_cli", "tools/kavlon", "tools/kavlon/kavlon"),
         "python": ("kavlon_ufuncs", "python", None),
         "apis": ("kavlon_validate_apis", "validation/engine", "validation/engine/kavlon_validate_apis"),
         "humidity": ("kavlon_validate_humidity", "validation/engine",
                      "validation/engine/kavlon_validate_humidity")}


def is_deliverable_fault(fault):
    # deliverable: a fault of the C++ API of kavlon_core (src/air/humidity.h,
    # editions.h, validity.h), which no export compiles: the library stays
    # the build's, the programs that link the core are linked again.
    return fault.get("deliverable", False) or fault["file"].startswith(
        ("src/kernels/", "tools/kavlon/", "python/ext/", "include/kavlon/"))


def build_deliverables(fault, units, deps, root, build, work, link):
    """A build folder of its own with the fault in the kernels, the tool or
    the Python extension: the build's library (unchanged), the tool and the
    package, each relinked from the build's own link command where one of
    its objects changed.  (folder or None, message)."""
    d = os.path.join(work, fault["id"])
    shutil.rmtree(d, ignore_errors=True)
    top = fault["file"].split("/")[0]
    copy = os.path.join(d, top)
    shutil.copytree(os.path.join(root, top), copy)
    target = os.path.join(d, fault["file"])
    text = open(target).read()
    n = text.count(fault["old"])
    if n != 1:
        return None, f"'{fault['old']}' occurs {n} times in {fault['file']} (expected once): re-point the fault"
    open(target, "w").write(text.replace(fault["old"], fault["new"]))
    changed = os.path.realpath(os.path.join(root, fault["file"]))
    replaced = {}          # real path of a build file -> its faulty copy
    touched = set()
    for u in units:
        if changed not in deps[u["file"]]:
            continue
        tgt = re.search(r"CMakeFiles/([A-Za-z0-9_]+)\.dir/", u["obj"]).group(1)
        obj = os.path.join(d, "obj", tgt, os.path.basename(u["obj"]))
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        tokens = [t.replace(os.path.join(root, top), copy) for t in u["tokens"] if t != "-Werror"]
        tokens[tokens.index("-o") + 1] = obj
        r = subprocess.run(tokens, cwd=u["dir"], capture_output=True, text=True)
        if r.returncode != 0:
            return None, "does not compile:\n" + r.stderr[-2000:]
        replaced[os.path.realpath(u["obj"])] = obj
        touched.add(tgt)
    if not touched:
        return None, f"no unit of {'/'.join(DELIVERABLE_TARGETS)} includes {fault['file']}"
    # A static library with a changed member: made again from its objects
    # (the kernels' own and those of each target's object library, several
    # of one name), the changed ones replaced.
    for tgt, rel in ARCHIVES.items():
        members = [os.path.realpath(u["obj"]) for u in units
                   if re.search(rf"/{tgt}(_[a-z0-9]+)?\.dir/", u["obj"])]
        if not any(m in replaced for m in members):
            continue
        original = subprocess.run(["ar", "t", os.path.join(build, rel)], capture_output=True, text=True,
                                  check=True).stdout.split()
        if len(original) != len(members):
            return None, f"{rel} holds {len(original)} members, its units {len(members)}"
        archive = os.path.join(d, os.path.basename(rel))
        subprocess.run(["ar", "qcs", archive, *[replaced.get(m, m) for m in members]], check=True,
                       capture_output=True)
        replaced[os.path.realpath(os.path.join(build, rel))] = archive
    fake = os.path.join(d, "build")
    os.makedirs(os.path.join(fake, "src"))
    shutil.copyfile(os.path.join(build, "src", "libkavlon.so"), os.path.join(fake, "src", "libkavlon.so"))
    os.makedirs(os.path.join(fake, "tools", "kavlon"))
    shutil.copytree(os.path.join(build, "python", "kavlon"), os.path.join(fake, "python", "kavlon"))
    shutil.copy2(os.path.join(build, "tools", "kavlon", "kavlon"), os.path.join(fake, "tools", "kavlon", "kavlon"))
    os.makedirs(os.path.join(fake, "validation", "engine"))
    shutil.copy2(os.path.join(build, LINKS["apis"][2]), os.path.join(fake, LINKS["apis"][2]))
    shutil.copy2(os.path.join(build, LINKS["humidity"][2]), os.path.join(fake, LINKS["humidity"][2]))
    for what, (tgt, cwd, out) in LINKS.items():
        cwd = os.path.join(build, cwd)
        tokens = shlex.split(open(os.path.join(cwd, "CMakeFiles", f"{tgt}.dir", "link.txt")).read())
        new = [replaced.get(os.path.realpath(os.path.join(cwd, t)), t) for t in tokens]
        if new == tokens:
            continue
        i = new.index("-o")
        new[i + 1] = os.path.join(fake, out or os.path.join("python", os.path.relpath(os.path.join(cwd, tokens[i + 1]),
                                                                                       os.path.join(build, "python"))))
        r = subprocess.run(new, cwd=cwd, capture_output=True, text=True)
        if r.returncode != 0:
            return None, f"the {what} does not link:\n" + r.stderr[-2000:]
    return fake, ""


def validate_build(fault, fake, validate_script, work):
    out = os.path.join(work, fault["id"], "validation")
    r = subprocess.run([validate_script, "--build", fake, "--out", out, "--no-report", "--allow-dirty",
                        "--exact-cache", os.path.join(work, "exact-values.json")],
                       capture_output=True, text=True)
    named = re.findall(r"^FAIL: ([A-Z0-9-]+)", r.stderr, re.M)
    return r.returncode, sorted(set(named)), r.stderr


def validate(fault, lib, validate_script, work, engine=None):
    out = os.path.join(work, fault["id"], "validation")
    extra = ["--engine", engine] if engine else []
    # A fault's library is a modified tree by construction: --allow-dirty,
    # so that only the fault itself can fail a requirement.
    # The exact values of the formula cases are the same for every fault:
    # computed by the first validation, read by the others.
    extra += ["--exact-cache", os.path.join(work, "exact-values.json")]
    r = subprocess.run([validate_script, "--library", lib, "--out", out, "--no-report", "--allow-dirty", *extra],
                       capture_output=True, text=True)
    named = re.findall(r"^FAIL: ([A-Z0-9-]+)", r.stderr, re.M)
    return r.returncode, sorted(set(named)), r.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--faults", required=True)
    ap.add_argument("--validate", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--link-flags", default="")
    ap.add_argument("--libs", default="")
    # What the engine's program links besides the core (the vector kernels).
    ap.add_argument("--engine-libs", default="")
    ap.add_argument("--jobs", type=int, default=min(4, len(os.sched_getaffinity(0))))
    ap.add_argument("--only")
    args = ap.parse_args()
    started = time.time()
    root = os.path.realpath(args.source)
    with open(args.faults, "rb") as f:
        faults = tomllib.load(f)["fault"]
    if args.only:
        faults = [f for f in faults if f["id"] == args.only]
    ids = [f["id"] for f in faults]
    dup = {i for i in ids if ids.count(i) > 1}
    if dup:
        sys.exit(f"inject_faults: duplicate fault ids {sorted(dup)}")
    units = load_units(args.build, root)
    engine_units = load_units(args.build, root, ("kavlon_unc", "kavlon_validate_engine"))
    deliverable_units = load_units(args.build, root, DELIVERABLE_TARGETS) if any(map(is_deliverable_fault, faults)) else []
    deps = {u["file"]: dependencies(u) for u in units + engine_units + deliverable_units}
    link = {"cxx": args.cxx, "flags": shlex.split(args.link_flags), "libs": shlex.split(args.libs),
            "engine": shlex.split(args.engine_libs),
            "map": os.path.join(root, "src", "frame", "kavlon.map"),
            "core": os.path.join(args.build, "src", "libkavlon_core.a")}
    os.makedirs(args.work, exist_ok=True)

    def one(fault):
        if is_deliverable_fault(fault):
            fake, message = build_deliverables(fault, deliverable_units, deps, root, args.build, args.work, link)
            if fake is None:
                return fault, None, [], message
            rc, named, stderr = validate_build(fault, fake, args.validate, args.work)
            return fault, rc, named, stderr
        lib, message = build_fault(fault, units, deps, root, args.work, link)
        if "refused" in fault:
            refused = lib is None and message.startswith("does not compile") and fault["refused"] in message
            return fault, "refused" if refused else "built", [], message
        if lib is None:
            return fault, None, [], message
        engine = None
        if fault["file"].startswith("src/unc/"):
            engine, message = build_engine(fault, engine_units, deps, root, os.path.join(args.work, fault["id"]), link)
            if engine is None:
                return fault, None, [], message
        rc, named, stderr = validate(fault, lib, args.validate, args.work, engine)
        return fault, rc, named, stderr

    results = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for fault, rc, named, detail in pool.map(one, faults):
            caught = rc == "refused" or (rc == 1 and fault["breaks"] in named)
            results.append((fault, rc, named, caught, detail))
    caught = 0
    for fault, rc, named, ok, detail in results:
        caught += ok
        if rc is None:
            verdict = "NOT BUILT: " + detail
        elif rc == "refused":
            verdict = f"caught (refused by the compiler: {fault['refused']})"
        elif rc == "built":
            verdict = f"MISSED: the compiler did not refuse it ({fault['refused']})"
        elif ok:
            verdict = f"caught (exit 1): {', '.join(named)}"
        else:
            verdict = f"MISSED: exit {rc}, named {named or 'nothing'}, expected {fault['breaks']}"
        print(f"{fault['id']:48s} {verdict}")
        if not ok and rc is not None:
            print("    " + "\n    ".join(detail.strip().splitlines()[-6:]))
    print(f"{caught} of {len(results)} faults caught ({time.time() - started:.0f} s)")
    return 0 if caught == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
