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
    for rel in ("validation/engine/kavlon_validate_apis",):
        if os.path.isfile(os.path.join(build, rel)):
            out["apis"] = os.path.join(build, rel)
    if os.path.isfile(os.path.join(build, "validation/engine/kavlon_validate_humidity")):
        out["humidity"] = os.path.join(build, "validation/engine/kavlon_validate_humidity")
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


def _named(text, names):
    """The values the tool prints on its lines `NAME value unit`."""
    values = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) >= 2 and words[0] in names:
            values[words[0]] = float(words[1])
    return [values.get(n) for n in names]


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
        got = _batch(tool, "nozzle", "p,T,rh,pn,Tn,rhn", [(*s, *NORMAL) for s in states], ("--K", repr(K), "--k", repr(k)), 3)
        nz = []
        for s, g in zip(states, got):
            ref = lib.call("NozzleQallPTB", *s, *NORMAL, K, k)[1]
            nz += [_row(f"{s} {q}", r, x) for q, r, x in zip(("Qv", "Qm", "Qn"), ref, g)]
        rows.append(_worst(nz, "nozzle batch, SI, normal state columns (Qv, Qm, Qn)"))
        practical = export_checks.STATES_2
        got = _batch(tool, "density", "p[hPa],T[C],rh[%]", practical)
        rows.append(_worst([_row(f"{s}", lib.value("DensityAir2", *s), g[0]) for s, g in zip(practical, got)],
                           "density batch, hPa, degC, % (DensityAir2)"))
        # The laminar flow element: single states as options and batches
        # through the kernels, each calibration record of the LFE checks.
        lfe_single, lfe_batch = [], []
        for rec in export_checks.LFE_RECORDS:
            cal = []
            for name, v in zip(("--mode", "--s", "--d", "--c0", "--c1", "--c2", "--c3"), rec):
                cal += [name, str(v) if name == "--mode" else repr(v)]
            normal = ["--pn", repr(NORMAL[0]), "--Tn", repr(NORMAL[1]), "--rhn", repr(NORMAL[2])]
            for dp in export_checks.LFE_DP:
                for s in states[::11]:
                    got = _tool(tool, "lfe", "--dp", repr(dp), "--p", repr(s[0]), "--T", repr(s[1]),
                                "--rh", repr(s[2]), *normal, *cal)
                    ref = lib.lfe(dp, *s, *NORMAL, *rec)
                    lfe_single += [_row(f"lfe --dp {dp!r} {s} mode {rec[0]} {q}", r, x)
                                   for q, r, x in zip(("Qv", "Qm", "Qn"), ref[1:], _named(got, ("Qv", "Qm", "Qn")))]
            lfe_states = [(dp, *s) for dp in export_checks.LFE_DP for s in states]
            # The last four columns: Qv, Qm, Qn and the status.
            got = _batch(tool, "lfe", "dp,p,T,rh", lfe_states, normal + cal, 4)
            for s, g in zip(lfe_states, got):
                if g[3] != 0:
                    lfe_batch.append(_row(f"{s} mode {rec[0]} status {g[3]:g}", 0.0, None))
                ref = lib.lfe(*s, *NORMAL, *rec)
                lfe_batch += [_row(f"{s} mode {rec[0]} {q}", r, x) for q, r, x in zip(("Qv", "Qm", "Qn"), ref[1:], g)]
            # The normal state as columns of the file: the kernels' other path.
            got_c = _batch(tool, "lfe", "dp,p,T,rh,pn,Tn,rhn", [(*s, *NORMAL) for s in lfe_states], cal, 4)
            for s, g in zip(lfe_states, got_c):
                ref = lib.lfe(*s, *NORMAL, *rec)
                lfe_batch += [_row(f"{s} normal state columns, mode {rec[0]} {q}", r, x)
                              for q, r, x in zip(("Qv", "Qm", "Qn"), ref[1:], g)]
            if len(got) != len(lfe_states) or len(got_c) != len(lfe_states):
                lfe_batch.append(_row(f"lfe batch mode {rec[0]}: {len(got)} rows for {len(lfe_states)}", 0.0, None))
        rows.append(_worst(lfe_single, "lfe single states (options), SI (Qv, Qm, Qn)"))
        rows.append(_worst(lfe_batch, "lfe batch, SI (Qv, Qm, Qn)"))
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
from kavlon import _ext
given = json.load(sys.stdin)
states, practical, lfe_states, records, normal = (given[k] for k in ("states", "practical", "lfe", "records", "normal"))
p, T, rh = (np.array(c, dtype=float) for c in zip(*states))
p2, t2, rh2 = (np.array(c, dtype=float) for c in zip(*practical))
dp, lp, lT, lrh = (np.array(c, dtype=float) for c in zip(*lfe_states))
choice = _ext._choice()
active, runs = _ext._kernel_targets()
out = {"file": kavlon.__file__, "compiled": choice["compiled"], "active": active, "runs": sorted(runs),
       "scalar": [kavlon.density_air(*s) for s in states], "targets": {}}
# Every target the processor runs, each forced in turn.
for name, bit in sorted(runs.items()):
    _ext._set_targets_for_test(bit)
    seen = _ext._kernel_targets()[0]
    r = {"ran": seen,
         "density": u.density_air(p, T, rh).tolist(),
         "density2": u.density_air2(p2, t2, rh2).tolist(),
         "viscosity": u.viscosity_hum_air_kw(p, T, rh).tolist(),
         "viscosity2": u.viscosity_hum_air_kw2(p2, t2, rh2).tolist(),
         "qv": u.nozzle_qv_ptb(p, T, rh, %r, %r).tolist(),
         "lfe": [], "lfe_columns": [],
         # Every length up to two vectors of the widest target and one
         # more: whole vectors and each length of the last, padded one.
         "tails": [u.density_air(p[:n], T[:n], rh[:n]).tolist() for n in range(1, 18)]}
    # The normal state as one value for all (the kernels compute its
    # density once) and as a column of its own for each element.
    columns = [np.full(dp.shape, v) for v in normal]
    for rec in records:
        q = u.lfe_qall(dp, lp, lT, lrh, *normal, np.int32(rec[0]), *rec[1:])
        r["lfe"].append([a.tolist() for a in q])
        q = u.lfe_qall(dp, lp, lT, lrh, *columns, np.int32(rec[0]), *rec[1:])
        r["lfe_columns"].append([a.tolist() for a in q])
    columns = [np.full(p.shape, v) for v in normal]
    r["nozzle"] = [a.tolist() for a in u.nozzle_qall_ptb(p, T, rh, *normal, %r, %r)]
    r["nozzle_columns"] = [a.tolist() for a in u.nozzle_qall_ptb(p, T, rh, *columns, %r, %r)]
    out["targets"][name] = r
_ext._set_targets_for_test(0)
json.dump(out, sys.stdout)
""" % (K, k, K, k, K, k)


def python_table(python_dir, lib, reqs):
    """DL-PYTHON; and the kernel targets: (table, {"validated": [...],
    "not validated": [...]})."""
    states = export_checks.STATES
    practical = export_checks.STATES_2
    lfe_states = [(dp, *s) for dp in export_checks.LFE_DP for s in states]
    rows = []
    targets = {"validated": [], "not validated": []}
    given = {"states": states, "practical": practical, "lfe": lfe_states,
             "records": export_checks.LFE_RECORDS, "normal": NORMAL}
    # The Python with numpy (Debian's): the one that runs this record.
    r = subprocess.run([sys.executable, "-c", _CHILD, python_dir], input=json.dumps(given),
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        rows.append({"state": "the package did not answer", "reference": None, "kavlon": None, "kind": "exact",
                     "deviation": float("inf"), "tolerance": 0.0, "pass": False, "note": r.stderr.strip()[-300:]})
    else:
        got = json.loads(r.stdout)
        rows.append(_worst([_row(f"{s}", lib.density(*s), g) for s, g in zip(states, got["scalar"])],
                           "kavlon.density_air, scalars"))
        ref = {"density": [lib.density(*s) for s in states],
               "density2": [lib.value("DensityAir2", *s) for s in practical],
               "viscosity": [lib.viscosity_humid(*s) for s in states],
               "viscosity2": [lib.value("ViscosityHumAirKW2", *s) for s in practical],
               "qv": [lib.nozzle_qv(*s, K, k) for s in states]}
        names = {"density": "density_air", "density2": "density_air2 (hPa, degC, %)",
                 "viscosity": "viscosity_hum_air_kw", "viscosity2": "viscosity_hum_air_kw2 (hPa, degC, %)",
                 "qv": "nozzle_qv_ptb"}
        lfe_ref = [[lib.lfe(*s, *NORMAL, *rec) for s in lfe_states] for rec in export_checks.LFE_RECORDS]
        nozzle_ref = [lib.call("NozzleQallPTB", *s, *NORMAL, K, k)[1] for s in states]
        for target, res in sorted(got["targets"].items()):
            label = f"kernels {target}"
            if res["ran"] != target:
                rows.append(_row(f"{label}: forced, but the kernels ran {res['ran']}", 0.0, None))
                continue
            targets["validated"].append(target)
            for key, name in names.items():
                states_of = practical if key.endswith("2") else states
                rows.append(_worst([_row(f"{s}", x, g) for s, x, g in zip(states_of, ref[key], res[key])],
                                   f"kavlon.ufuncs.{name}, arrays, {label}"))
            tails = [_row(f"the first {len(g)} states, element {i}", ref["density"][i], x)
                     for g in res["tails"] for i, x in enumerate(g)]
            rows.append(_worst(tails, f"kavlon.ufuncs.density_air, arrays of 1 to 17 elements, {label}"))
            for key, how in (("nozzle", "one normal state"), ("nozzle_columns", "normal state columns")):
                nz = []
                for i, s in enumerate(states):
                    want = nozzle_ref[i]
                    nz += [_row(f"{s} {n}", w, res[key][j][i]) for j, (n, w) in enumerate(zip(("Qv", "Qm", "Qn"), want))]
                rows.append(_worst(nz, f"kavlon.ufuncs.nozzle_qall_ptb, arrays, {how}, {label} (Qv, Qm, Qn)"))
            lfe_rows = []
            for rec, want, q in (list(zip(export_checks.LFE_RECORDS, lfe_ref, res["lfe"]))
                                 + list(zip(export_checks.LFE_RECORDS, lfe_ref, res["lfe_columns"]))):
                for i, s in enumerate(lfe_states):
                    lfe_rows += [_row(f"{s} mode {rec[0]} {n}", w, q[j][i])
                                 for j, (n, w) in enumerate(zip(("Qv", "Qm", "Qn"), want[i][1:]))]
                    if q[3][i] != want[i][0]:
                        lfe_rows.append(_row(f"{s} mode {rec[0]} status {q[3][i]}", float(want[i][0]), None))
            rows.append(_worst(lfe_rows, f"kavlon.ufuncs.lfe_qall, arrays, one normal state and normal state columns, {label} (Qv, Qm, Qn, status)"))
        compiled = [t for t in got["compiled"].split() if t]
        targets["not validated"] = [t for t in compiled if t not in got["targets"]]
        if not got["targets"]:
            rows.append(_row("no kernel target ran", 0.0, None))
    table = _table("DL-PYTHON", reqs, "the Python package gives the library's doubles", rows,
                   "the package's double against the export's double")
    table["kernel targets"] = targets
    return table
