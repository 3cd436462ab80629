"""DL-TOOL and DL-PYTHON: what a lab runs besides the library gives the
library's doubles.

The `kavlon` tool (single states given as options, through its own unit
conversions, and batches of a CSV file, through the vector kernels) and the
Python package of a build folder (scalars through ctypes, arrays through the
ufuncs and the kernels) are called on the formula requirements' states; each
result must have the bits of the export the library computes for the same
state.  Only with scripts/validate --build DIR."""
import json
import os
import struct
import subprocess
import sys
import tempfile

import export_checks

HERE = os.path.dirname(os.path.abspath(__file__))
K, k = 12.5, 3.6e-9                       # a nozzle (no unit: the unit of K)
NORMAL = (101325.0, 273.15, 0.0)


def _bits(x):
    return struct.unpack("<Q", struct.pack("<d", float(x)))[0]


def find(build):
    """{deliverable: path} of what the build folder holds."""
    out = {}
    for rel in ("tools/kavlon/kavlon", "bin/kavlon.exe"):
        if os.path.isfile(os.path.join(build, rel)):
            out["tool"] = os.path.join(build, rel)
            break
    if os.path.isfile(os.path.join(build, "python", "kavlon", "__init__.py")):
        out["python"] = os.path.join(build, "python")
    return out


def _row(state, ref, got, note=""):
    ok = got is not None and _bits(ref) == _bits(got)
    return {"state": state, "reference": ref, "kavlon": got, "kind": "exact",
            "deviation": 0.0 if ok else (float("inf") if got is None else abs(got - ref)),
            "tolerance": 0.0, "pass": ok, "note": note}


def _table(req, reqs, title, rows, quantity):
    r = reqs[req]
    return {"id": req.lower(), "req": req, "title": f"{req}: {title}", "source": r["source"], "quantity": quantity,
            "deviation_kind": "exact", "rows": rows, "tolerance_reason": r["criterion"],
            "max_abs_deviation": max((x["deviation"] for x in rows), default=0.0),
            "passed": bool(rows) and all(x["pass"] for x in rows),
            "exports": ["DensityAir", "DensityAir2", "ViscosityHumAirKW", "ViscosityDryAirKW", "NozzleQvPTB",
                        "NozzleQmPTB", "NozzleQnPTB"]}


def _tool(tool, *args, stdin=None):
    r = subprocess.run([tool, *args], capture_output=True, text=True, input=stdin, timeout=120)
    if r.returncode != 0:
        raise RuntimeError(f"kavlon {' '.join(args[:1])} exit {r.returncode}: {r.stderr.strip()[-200:]}")
    return r.stdout


def _batch(tool, sub, header, states, extra=(), results=1):
    text = header + "\n" + "\n".join(",".join(repr(float(v)) for v in s) for s in states) + "\n"
    out = _tool(tool, sub, "--input", "-", "--output", "-", *extra, stdin=text).strip().splitlines()[1:]
    return [[float(x) for x in line.split()[-results:]] for line in out]


def _worst(rows, label):
    """One summary row per group of many: the first that fails, else the first."""
    bad = [r for r in rows if not r["pass"]]
    r = dict((bad or rows)[0])
    r["state"] = f"{label}: {len(rows)} results, {len(bad)} differ; " + ("first: " if bad else "e.g. ") + r["state"]
    r["pass"] = not bad
    return r


def tool_table(tool, lib, reqs):
    states = export_checks.STATES
    rows = []
    try:
        # Single states as options, SI; and with the tool's own conversions
        # (hPa and degC given with one value in SI, so that the SI export is
        # called after the tool converted: p*100, t + 273.15).
        single = []
        for p, T, rh in states[::9]:
            got = float(_tool(tool, "density", "--p", repr(p), "--T", repr(T), "--rh", repr(rh)).split()[-2])
            single.append(_row(f"density --p {p!r} --T {T!r} --rh {rh!r}", lib.density(p, T, rh), got))
            t = round(T - 273.15, 2)
            got = float(_tool(tool, "density", "--p", f"{p / 100:g}hPa", "--T", f"{t!r}C", "--rh", repr(rh)).split()[-2])
            ref = lib.density(float(f"{p / 100:g}") * 100.0, t + 273.15, rh)
            single.append(_row(f"density --p {p / 100:g}hPa --T {t!r}C --rh {rh!r}", ref, got,
                               "the tool's unit conversions, then DensityAir"))
        rows.append(_worst(single, "single states (options)"))
        # Batches through the kernels.
        got = _batch(tool, "density", "p,T,rh", states)
        rows.append(_worst([_row(f"{s}", lib.density(*s), g[0]) for s, g in zip(states, got)], "density batch, SI"))
        got = _batch(tool, "viscosity", "p,T,rh", states)
        rows.append(_worst([_row(f"{s}", lib.viscosity_humid(*s), g[0]) for s, g in zip(states, got)],
                           "humid viscosity batch, SI"))
        got = _batch(tool, "nozzle", "p,T,rh", states, ("--K", repr(K), "--k", repr(k), "--pn", repr(NORMAL[0]),
                                                       "--Tn", repr(NORMAL[1]), "--rhn", repr(NORMAL[2])), 3)
        nz = []
        for s, g in zip(states, got):
            ref = lib.call("NozzleQallPTB", *s, *NORMAL, K, k)[1]
            nz += [_row(f"{s} {q}", r, x) for q, r, x in zip(("Qv", "Qm", "Qn"), ref, g)]
        rows.append(_worst(nz, "nozzle batch, SI (Qv, Qm, Qn)"))
        practical = export_checks.STATES_2
        got = _batch(tool, "density", "p[hPa],T[C],rh[%]", practical)
        rows.append(_worst([_row(f"{s}", lib.value("DensityAir2", *s), g[0]) for s, g in zip(practical, got)],
                           "density batch, hPa, degC, % (DensityAir2)"))
    except (RuntimeError, OSError, ValueError, IndexError, subprocess.TimeoutExpired) as e:
        rows.append({"state": "the tool did not answer", "reference": None, "kavlon": None, "kind": "exact",
                     "deviation": float("inf"), "tolerance": 0.0, "pass": False, "note": str(e)})
    return _table("DL-TOOL", reqs, "the kavlon tool gives the library's doubles", rows,
                  "the tool's printed result (the shortest exact text) against the export's double")


_CHILD = r"""
import json, sys
import numpy as np
sys.path.insert(0, sys.argv[1])
import kavlon, kavlon.ufuncs as u
states = json.load(sys.stdin)
p, T, rh = (np.array(c, dtype=float) for c in zip(*states))
out = {"file": kavlon.__file__,
       "scalar": [kavlon.density_air(*s) for s in states],
       "density": u.density_air(p, T, rh).tolist(),
       "viscosity": u.viscosity_hum_air_kw(p, T, rh).tolist(),
       "qv": u.nozzle_qv_ptb(p, T, rh, %r, %r).tolist()}
json.dump(out, sys.stdout)
""" % (K, k)


def python_table(python_dir, lib, reqs):
    states = export_checks.STATES
    rows = []
    # The Python with numpy (Debian's): the one that runs this record.
    r = subprocess.run([sys.executable, "-c", _CHILD, python_dir], input=json.dumps(states),
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        rows.append({"state": "the package did not answer", "reference": None, "kavlon": None, "kind": "exact",
                     "deviation": float("inf"), "tolerance": 0.0, "pass": False, "note": r.stderr.strip()[-300:]})
    else:
        got = json.loads(r.stdout)
        rows.append(_worst([_row(f"{s}", lib.density(*s), g) for s, g in zip(states, got["scalar"])],
                           "kavlon.density_air, scalars"))
        rows.append(_worst([_row(f"{s}", lib.density(*s), g) for s, g in zip(states, got["density"])],
                           "kavlon.ufuncs.density_air, arrays"))
        rows.append(_worst([_row(f"{s}", lib.viscosity_humid(*s), g) for s, g in zip(states, got["viscosity"])],
                           "kavlon.ufuncs.viscosity_hum_air_kw, arrays"))
        rows.append(_worst([_row(f"{s}", lib.nozzle_qv(*s, K, k), g) for s, g in zip(states, got["qv"])],
                           "kavlon.ufuncs.nozzle_qv_ptb, arrays"))
    return _table("DL-PYTHON", reqs, "the Python package gives the library's doubles", rows,
                  "the package's double against the export's double")
