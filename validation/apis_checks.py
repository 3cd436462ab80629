"""DL-CPP: the C++ batch API (kavlon/batch.hpp) and the uncertainty API's
budgets (kavlon/uncertainty.hpp) give the library's doubles.

The build-tree program kavlon_validate_apis (validation/engine), linked
with Kavlon::batch and Kavlon::uncertainty as a lab's program links them,
computes the formula requirements' states through each; every result must
have the bits of the export at the same state.  Only with scripts/validate
--build DIR."""
import subprocess

import export_checks
from deliverables import K, k, NORMAL, _row, _table, _worst

PROGRAM = "kavlon_validate_apis"


def table(program, lib, reqs):
    states = export_checks.STATES
    lines = [f"s {p.hex()} {T.hex()} {rh.hex()}" for p, T, rh in states]
    lines.append(f"n {K.hex()} {k.hex()} " + " ".join(float(v).hex() for v in NORMAL))
    lines += [f"r {rec[0]} " + " ".join(float(v).hex() for v in rec[1:]) for rec in export_checks.LFE_RECORDS]
    lines += [f"dp {float(dp).hex()}" for dp in export_checks.LFE_DP]
    rows = []
    try:
        r = subprocess.run([program], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            raise RuntimeError(f"exit {r.returncode}: {r.stderr.strip()[-200:]}")
        got = {}
        for line in r.stdout.splitlines():
            words = line.split()
            if words and words[0] == "kernels":
                got["kernels"] = words[1:]
                continue
            name = [w for w in words if not w.startswith(("0x", "-0x", "inf", "-inf", "nan"))]
            got[" ".join(name)] = [float.fromhex(w) for w in words[len(name):]]
        kernels = " ".join(got.get("kernels", ["?"]))
        rows.append(_worst([_row(f"{s}", lib.density(*s), g) for s, g in zip(states, got["density"])],
                           f"batch::DensityAir (kernels {kernels})"))
        rows.append(_worst([_row(f"{s}", lib.viscosity_humid(*s), g) for s, g in zip(states, got["viscosity"])],
                           f"batch::ViscosityHumAir, Th = T (kernels {kernels})"))
        nz = []
        for i, s in enumerate(states):
            ref = lib.call("NozzleQallPTB", *s, *NORMAL, K, k)[1]
            nz += [_row(f"{s} {q}", x, got[f"nozzle {q}"][i]) for q, x in zip(("Qv", "Qm", "Qn"), ref)]
        rows.append(_worst(nz, f"batch::NozzleQall (Qv, Qm, Qn; kernels {kernels})"))
        lfe_states = [(dp, *s) for dp in export_checks.LFE_DP for s in states]
        lf = []
        for j, rec in enumerate(export_checks.LFE_RECORDS):
            for i, s in enumerate(lfe_states):
                ref = lib.lfe(*s, *NORMAL, *rec)
                for how in ("", " columns"):
                    lf += [_row(f"{s}{how} mode {rec[0]} {q}", x, got[f"lfe {j}{how} {q}"][i])
                           for q, x in zip(("Qv", "Qm", "Qn"), ref[1:])]
                    if got[f"lfe {j}{how} status"][i] != ref[0]:
                        lf.append(_row(f"{s}{how} mode {rec[0]} status {got[f'lfe {j}{how} status'][i]:g}",
                                       float(ref[0]), None))
        rows.append(_worst(lf, f"batch::LFEQall, one normal state and normal state columns (Qv, Qm, Qn, status; kernels {kernels})"))
        rows.append(_worst([_row(f"{s}", lib.density(*s), g) for s, g in zip(states, got["budget density"])],
                           "unc::DensityAirBudget, its value"))
        rows.append(_worst([_row(f"{s}", lib.viscosity_humid(*s), g)
                            for s, g in zip(states, got["budget viscosity"])],
                           "unc::ViscosityHumAirBudget (Th = T), its value"))
        for name, want in (("density", len(states)), ("budget density", len(states)),
                           ("lfe 0 Qv", len(lfe_states))):
            if len(got[name]) != want:
                rows.append(_row(f"{name}: {len(got[name])} results for {want} states", 0.0, None))
    except (RuntimeError, OSError, ValueError, KeyError, IndexError, subprocess.TimeoutExpired) as e:
        rows.append({"state": f"{PROGRAM} did not answer", "reference": None, "kavlon": None, "kind": "exact",
                     "deviation": float("inf"), "tolerance": 0.0, "pass": False, "note": str(e)})
    return _table("DL-CPP", reqs, "the C++ batch and uncertainty APIs give the library's doubles", rows,
                  "the API's double against the export's double")
