"""FN-FPGUARD: the library's results do not depend on the caller's
floating-point state, and the caller gets its state back.

The calls of the formula requirements are made again with the calling
thread set as hosts set it (the states the library's guard documents in
src/fp/fpenv.h): each rounding direction, flush-to-zero with
denormals-are-zero, invalid, zero-divide and overflow unmasked (as Delphi
hosts run), and in a 32-bit DLL the x87 at 24-bit precision and Delphi's x87
control word.  Every result must have the bits of the default state and the
state after the calls must be the one set.

A libkavlon.so is called from a child Python (a trap kills the child, not
the record, and is named); a Kavlon.dll through the validation host, which
sets the state itself (a trap ends the host, named likewise).
"""
import json
import os
import platform
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

MXCSR_DEFAULT, X87_DEFAULT = 0x1F80, 0x037F
# (name, MXCSR, x87 control word, only in a 32-bit x86 library)
STATES = (
    ("round toward -inf (MXCSR 0x3F80)", 0x3F80, X87_DEFAULT, False),
    ("round toward +inf (MXCSR 0x5F80)", 0x5F80, X87_DEFAULT, False),
    ("round toward zero (MXCSR 0x7F80)", 0x7F80, X87_DEFAULT, False),
    ("flush-to-zero and denormals-are-zero (MXCSR 0x9FC0)", 0x9FC0, X87_DEFAULT, False),
    ("invalid, zero-divide, overflow unmasked (MXCSR 0x1900, x87 0x1332)", 0x1900, 0x1332, False),
    ("x87 at 24-bit precision (0x007F)", MXCSR_DEFAULT, 0x007F, True),
)


def calls_for(cases):
    """Every third case of the formula requirements: all exports, all
    requirement groups, a third of the states."""
    out = []
    for group in cases.values():
        out += [(name, tuple(args)) for name, args in group[::3]]
    return out


# ---------------------------------------------------------------------------
# The child: a libkavlon.so in a Python of its own (x86-64 Linux, glibc).
# ---------------------------------------------------------------------------
def _child(library, states):
    import ctypes
    sys.path.insert(0, HERE)
    from kavlon_c import Library, bits
    libc = ctypes.CDLL(None)
    env = ctypes.create_string_buffer(32)      # glibc's x86-64 fenv_t: x87 env, then MXCSR at 28

    def set_state(mxcsr, x87):
        libc.feclearexcept(0x3D)
        libc.fegetenv(env)
        ctypes.c_uint16.from_buffer(env, 0).value = x87
        ctypes.c_uint32.from_buffer(env, 28).value = mxcsr & ~0x3F
        libc.fesetenv(env)

    def get_state():
        libc.fegetenv(env)
        return ctypes.c_uint32.from_buffer(env, 28).value & ~0x3F, ctypes.c_uint16.from_buffer(env, 0).value

    lib = Library(library)
    calls = [(n, tuple(a)) for n, a in json.load(sys.stdin)]
    fns = [(lib._fn[n], a, lib._outs[n]) for n, a in calls]
    result = {}
    for name, mxcsr, x87 in [("default", MXCSR_DEFAULT, X87_DEFAULT)] + [tuple(s[:3]) for s in states]:
        outs = [[ctypes.c_double(0.0) for _ in range(n)] for _, _, n in fns]
        refs = [[ctypes.byref(o) for o in os_] for os_ in outs]
        statuses = []
        set_state(mxcsr, x87)
        before = get_state()
        for (fn, a, _), r in zip(fns, refs):
            statuses.append(fn(*a, *r))
        after = get_state()
        set_state(MXCSR_DEFAULT, X87_DEFAULT)
        result[name] = {"results": [(s, [bits(o.value) for o in os_]) for s, os_ in zip(statuses, outs)],
                        "after": after, "before": before}
    json.dump(result, sys.stdout)


def run(lib, library, cases):
    """{state name: {"results": [(status, [bits])], "after": (mxcsr, x87)}}
    (the default state included), or {"error": text} for every state the
    calls could not finish."""
    calls = calls_for(cases)
    bits32 = "32-bit" in getattr(lib, "platform", "") or getattr(lib, "bits", 64) == 32
    states = [s for s in STATES if bits32 or not s[3]]
    if hasattr(lib, "fp_run"):
        out = {}
        for name, mxcsr, x87 in [("default", MXCSR_DEFAULT, X87_DEFAULT)] + [s[:3] for s in states]:
            try:
                results, before, after = lib.fp_run(mxcsr, x87, calls)
                out[name] = {"results": results, "after": after, "before": before}
            except (RuntimeError, OSError) as e:
                out[name] = {"error": f"the host ended under this state: {e}"}
                break
        return out, calls, states
    if platform.machine() not in ("x86_64", "AMD64"):
        return None, calls, states
    r = subprocess.run([sys.executable, os.path.abspath(__file__), library], input=json.dumps(calls),
                       capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        why = f"signal {-r.returncode}" if r.returncode < 0 else f"exit {r.returncode}: {r.stderr.strip()[-300:]}"
        return {s[0]: {"error": f"the calls did not finish ({why})"} for s in states}, calls, states
    out = json.loads(r.stdout)
    for v in out.values():
        v["after"], v["before"] = tuple(v["after"]), tuple(v["before"])
    return out, calls, states


def table(lib, library, cases, req):
    found, calls, states = run(lib, library, cases)
    rows = []
    if found is None:
        rows.append({"state": f"not run: no x86 floating-point state to set on {platform.machine()}",
                     "reference": None, "kavlon": None, "kind": "check", "deviation": None, "tolerance": 0.0,
                     "pass": True, "informative": True, "note": ""})
    else:
        base = found.get("default", {})
        for name, mxcsr, x87, _ in states:
            got = found.get(name)
            if got is None or "error" in got or "error" in base:
                rows.append({"state": name, "reference": None, "kavlon": None, "kind": "check", "deviation": None,
                             "tolerance": 0.0, "pass": False,
                             "note": (got or {}).get("error") or base.get("error") or "not reached"})
                continue
            differ = [calls[i] for i, (a, b) in enumerate(zip(base["results"], got["results"]))
                      if list(a[0:1]) + list(a[1]) != list(b[0:1]) + list(b[1])]
            # The state as the processor holds it once set (the x87 control
            # word reads back its fixed bits) against the state after.
            restored = tuple(got["after"]) == tuple(got["before"]) and got["before"][0] == mxcsr & ~0x3F
            first = f"; first: {differ[0][0]}{tuple(differ[0][1])}" if differ else ""
            rows.append({"state": f"{name}: {len(calls)} calls of every computing export",
                         "reference": None, "kavlon": None, "kind": "check", "deviation": float(len(differ)),
                         "tolerance": 0.0, "pass": not differ and restored,
                         "note": f"{len(differ)} results differ from the default state's bits{first}; "
                                 f"state set MXCSR {got['before'][0]:04X}, x87 {got['before'][1]:04X}; after the calls "
                                 f"MXCSR {got['after'][0]:04X}, x87 {got['after'][1]:04X} "
                                 f"({'as set' if restored else 'NOT as set'})"})
    return {"id": "fn-fpguard", "req": "FN-FPGUARD",
            "title": "FN-FPGUARD: the results under the caller's other floating-point states",
            "source": req["source"], "quantity": "bits of every result; the caller's state after the calls",
            "deviation_kind": "check", "rows": rows, "tolerance_reason": req["criterion"],
            "max_abs_deviation": float("nan"), "passed": all(r["pass"] for r in rows),
            "exports": sorted({n for n, _ in calls})}


if __name__ == "__main__":
    _child(sys.argv[1], STATES)
