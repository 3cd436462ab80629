#!/usr/bin/env python3
"""Checks the vector-kernel paths of the numpy ufuncs and of the kavlon tool
against the table of the exports (bindings/exports.json).

    python3 bindings/check_kernels.py      exit 1 on any difference

Both hand the kernels of kavlon/batch.hpp the columns of an export's
arguments, converting the practical units of the exports ending in "2"
first.  The table says, per export, which kernel computes it, which of the
export's arguments goes to each of the kernel's inputs and which of its
results each kernel output is ("kernel"), and how each practical unit is made
SI ("practical_units").  This script reads
    src/frame/export_bodies.h               the conversion constants' values
    python/ext/kavlon_ufuncs.cpp    each K... struct: the export its eval
                                    calls, vector or not, conv[] per input,
                                    the kernel its batch calls and the
                                    columns and outputs it passes
    tools/kavlon/src/blocks.cpp     each block of kKernels: the kernel it
                                    calls and the columns (in[Q_x], through
                                    times()/plus() with a calls:: constant)
    tools/kavlon/src/cmd_*.cpp      the tool's row call of each export,
                                    which names the column Q_x of each
                                    argument
and reports every place that disagrees with the table.  Standard library
only.
"""
import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def sources(root=ROOT):
    tool = root / "tools" / "kavlon" / "src"
    return {
        "table": json.loads((root / "bindings" / "exports.json").read_text(encoding="utf-8")),
        "calls": (root / "src" / "frame" / "export_bodies.h").read_text(encoding="utf-8"),
        "ufuncs": (root / "python" / "ext" / "kavlon_ufuncs.cpp").read_text(encoding="utf-8"),
        "blocks": (tool / "blocks.cpp").read_text(encoding="utf-8"),
        "rows": "\n".join(p.read_text(encoding="utf-8") for p in sorted(tool.glob("cmd_*.cpp"))),
    }


def split_args(text):
    """The top-level comma-separated arguments of a call's argument text."""
    out, depth, cur = [], 0, ""
    for ch in text:
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur.strip())
    return out


def call_args(text, start):
    """The argument text of the call whose "(" is at text[start]."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    raise ValueError("unbalanced call")


def conversion_of(table, unit):
    """The (op, constant) that makes this unit SI, or None."""
    for u in table["practical_units"]:
        if u["unit"] == unit:
            return (u["op"], u["constant"])
    return None


def check_constants(src):
    errors = []
    for u in src["table"]["practical_units"]:
        m = re.search(r"inline constexpr double %s = ([^;]+);" % u["constant"], src["calls"])
        if not m:
            errors.append(f"export_bodies.h: no constant {u['constant']} for {u['unit']}")
        elif float(m.group(1)) != u["value"]:
            errors.append(f"export_bodies.h: {u['constant']} = {m.group(1)}, the table has {u['value']!r} ({u['unit']} to {u['si']})")
    # Each export's body converts every practical-unit argument with the
    # table's operation and constant, and nothing else.
    for e in src["table"]["exports"]:
        m = re.search(r"KavlonStatus %s\((.*?)\n\}" % e["name"], src["calls"], re.S)
        if not m:
            continue
        body = m.group(1)
        for a in e["args"]:
            conv = conversion_of(src["table"], a["unit"])
            if conv:
                expr = f"{a['name']} {conv[0]} {conv[1]}"
                if not re.search(r"\b%s\b" % re.escape(expr), body):
                    errors.append(f"export_bodies.h: {e['name']} does not convert {a['name']} ({a['unit']}) as {expr}")
        used = set(re.findall(r"\b(\w+) [*+] (HectopascalToPa|CelsiusToKelvin|PercentToFraction)\b", body))
        for arg, const in used:
            unit = next((a["unit"] for a in e["args"] if a["name"] == arg), None)
            if conversion_of(src["table"], unit) is None or conversion_of(src["table"], unit)[1] != const:
                errors.append(f"export_bodies.h: {e['name']} converts {arg} ({unit}) with {const}")
    return errors


CONV_NAMES = {None: "N", ("*", "HectopascalToPa"): "HPA", ("+", "CelsiusToKelvin"): "DEGC",
              ("*", "PercentToFraction"): "PCT"}


def check_ufuncs(src):
    table, text = src["table"], src["ufuncs"]
    errors, seen = [], set()
    by_name = {e["name"]: e for e in table["exports"]}
    exports_of = {}  # struct -> the export its eval calls
    for m in re.finditer(r"\nstruct (K\w+) \{\n.*?return calls::(\w+)\(", text, re.S):
        exports_of[m.group(1)] = m.group(2)
    python_names = {e["python"]["name"]: e["name"] for e in table["exports"]}
    # The ufunc of each Python name runs the loop of the i-th struct of
    # gKernelFuncs, described by the i-th row of kKernels: both rows must
    # name the struct of that export.
    rows = re.findall(r'\{"(\w+)", (\w+)::nin, (\w+)::nout,\s*(\w+)::eval\}', text)
    loops = re.findall(r"\{KernelLoop<(\w+)>\}", text)
    if len(rows) != len(loops) or not rows:
        errors.append(f"kavlon_ufuncs.cpp: kKernels has {len(rows)} rows with a struct, gKernelFuncs {len(loops)} loops")
    for (py, s1, s2, s3), loop in zip(rows, loops):
        export = python_names.get(py)
        if export is None:
            errors.append(f"kavlon_ufuncs.cpp: kKernels row {py} is no function of the table")
        elif len({s1, s2, s3, loop}) != 1 or exports_of.get(loop) != export:
            errors.append(f"kavlon_ufuncs.cpp: {py} runs KernelLoop<{loop}> with the row of {s1}, "
                          f"which call {exports_of.get(loop)}; the table has {export}")
    for m in re.finditer(r"\nstruct (K\w+) \{\n(.*?)\n\};", text, re.S):
        struct, body = m.group(1), m.group(2)
        ev = re.search(r"return calls::(\w+)\(", body)
        if not ev:
            continue
        e = by_name.get(ev.group(1))
        if e is None:
            errors.append(f"kavlon_ufuncs.cpp: {struct} calls {ev.group(1)}, not in the table")
            continue
        seen.add(e["name"])
        ins = [a for a in e["args"] if a["kind"] != "out"]
        outs = [a for a in e["args"] if a["kind"] == "out"]
        vector = re.search(r"static constexpr bool vector = (true|false);", body).group(1) == "true"
        kernel = e.get("kernel")
        if vector != bool(kernel):
            errors.append(f"kavlon_ufuncs.cpp: {struct} has vector = {str(vector).lower()}, the table "
                          + (f"gives {e['name']} the kernel {kernel['name']}" if kernel else f"no kernel for {e['name']}"))
            continue
        if not vector:
            continue
        conv = re.search(r"conv\[nin\] = \{([^}]*)\}", body)
        want = [CONV_NAMES[conversion_of(table, a["unit"])] for a in ins]
        got = [c.strip() for c in conv.group(1).split(",")] if conv else []
        if got != want:
            errors.append(f"kavlon_ufuncs.cpp: {struct} converts its inputs {got}, the units of {e['name']} give {want}")
        errors += kernel_call_errors(table, "kavlon_ufuncs.cpp", struct, e, body, r"bd::(\w+)\(",
                                     lambda arg: ufunc_operand(arg, ins, outs), skip_first=True)
    # LFEQall has loops of its own: the one bd::LFEQall call.
    lfe = by_name["LFEQall"]
    ins = [a for a in lfe["args"] if a["kind"] != "out"]
    outs = [a for a in lfe["args"] if a["kind"] == "out"]
    errors += kernel_call_errors(table, "kavlon_ufuncs.cpp", "LFELoop", lfe, text, r"bd::(LFE\w+)\(",
                                 lambda arg: ufunc_operand(arg, ins, outs, mode="mode"),
                                 skip_first=True, trailing=1)
    seen.add("LFEQall")
    for e in table["exports"]:
        if e["python"]["kind"] == "compute" and e["name"] not in seen:
            errors.append(f"kavlon_ufuncs.cpp: no kernel struct calls {e['name']}")
    return errors


def ufunc_operand(arg, ins, outs, mode=None):
    """(kind, export argument name, conversion) of one operand."""
    if arg == "nullptr":
        return ("out", None, None)
    if mode is not None and arg == mode:
        return ("in", "mode", None)
    m = re.fullmatch(r"c\[(\d+)\]", arg)
    if m:
        return ("in", ins[int(m.group(1))]["name"], "conv[]")
    m = re.fullmatch(r"o\[(\d+)\]", arg)
    if m:
        return ("out", outs[int(m.group(1))]["name"], None)
    return ("?", arg, None)


def kernel_call_errors(table, where, who, e, body, pattern, operand, skip_first=False, trailing=0):
    kernel = e["kernel"]
    m = re.search(pattern, body)
    if not m:
        return [f"{where}: {who} calls no kernel; the table gives {e['name']} {kernel['name']}"]
    errors = []
    if m.group(1) != kernel["name"]:
        errors.append(f"{where}: {who} calls the kernel {m.group(1)}, the table gives {e['name']} {kernel['name']}")
    args = split_args(call_args(body, m.end() - 1))
    if skip_first:
        args = args[1:]
    if trailing:
        args = args[:-trailing]
    ops = [operand(a) for a in args]
    got_in = [(name, conv) for kind, name, conv in ops if kind == "in"]
    got_out = [name for kind, name, conv in ops if kind == "out"]
    bad = [name for kind, name, conv in ops if kind == "?"]
    if bad:
        errors.append(f"{where}: {who} passes {bad}, neither a column nor a result")
    if [n for n, c in got_in] != kernel["args"]:
        errors.append(f"{where}: {who} passes {e['name']}'s arguments {[n for n, c in got_in]} to {m.group(1)}, the table has {kernel['args']}")
    if got_out != kernel["results"]:
        errors.append(f"{where}: {who} writes {got_out}, the table has {kernel['results']}")
    # The tool's columns carry their conversion at the call: it must be the
    # one of the argument's unit.
    units = {a["name"]: a["unit"] for a in e["args"]}
    for name, conv in got_in:
        if conv != "conv[]" and name in units:
            want = conversion_of(table, units[name])
            if conv != want:
                errors.append(f"{where}: {who} converts {name} ({units[name]}) with {conv}, the table gives {want}")
    return errors


def tool_row_columns(src):
    """Export name -> the Q_ column of each input, from the tool's row calls."""
    cols = {}
    for e in src["table"]["exports"]:
        m = re.search(r"return %s\(" % e["name"], src["rows"])
        if not m:
            continue
        args = split_args(call_args(src["rows"], m.end() - 1))
        # The inputs are the arguments read from in[]; the rest are the
        # result pointers.
        cols[e["name"]] = [q.group(1) for q in (re.search(r"in\[(Q_\w+)\]", a) for a in args) if q]
    return cols


def check_blocks(src):
    table, text = src["table"], src["blocks"]
    by_name = {e["name"]: e for e in table["exports"]}
    errors = []
    rows = tool_row_columns(src)
    entries = re.findall(r'\{"(\w+)", (\w+)\}', re.search(r"kKernels\[\] = \{(.*?)\n\};", text, re.S).group(1))
    if not entries:
        errors.append("blocks.cpp: no kKernels entries found")
    for export, fn in entries:
        e = by_name.get(export)
        if e is None:
            errors.append(f"blocks.cpp: {fn} is the block of {export}, not in the table")
            continue
        if not e.get("kernel"):
            errors.append(f"blocks.cpp: {fn} computes {export}, which the table gives no kernel")
            continue
        ins = [a for a in e["args"] if a["kind"] != "out"]
        outs = [a for a in e["args"] if a["kind"] == "out"]
        qs = rows.get(export)
        if qs is None or len(qs) != len(ins):
            errors.append(f"blocks.cpp: no row call of {export} in cmd_*.cpp names its columns")
            continue
        column = dict(zip(qs, (a["name"] for a in ins)))
        m = re.search(r"\nvoid %s\(.*?\n\}" % fn, text, re.S)
        if not m:
            errors.append(f"blocks.cpp: no function {fn}")
            continue
        body = m.group(0)
        locals_ = dict(re.findall(r"const std::span<const double> (\w+) = ([^;]+);", body))
        errors += kernel_call_errors(table, "blocks.cpp", fn, e, body, r"batch::(\w+)\(",
                                     lambda arg: block_operand(arg, column, locals_, outs))
    return errors


def block_operand(arg, column, locals_, outs):
    arg = locals_.get(arg, arg)
    m = re.fullmatch(r"result\(out\[(\d+)\], n\)", arg)
    if m:
        return ("out", outs[int(m.group(1))]["name"], None)
    if arg.startswith("std::span<KavlonStatus>"):
        return ("status", None, None)
    if arg.startswith("std::span<const std::int32_t>"):
        return ("in", "mode", None)
    m = re.fullmatch(r"in\[(Q_\w+)\]", arg)
    if m:
        return ("in", column.get(m.group(1), m.group(1)), None)
    m = re.fullmatch(r"(times|plus)\(in\[(Q_\w+)\], calls::(\w+), \w+\)", arg)
    if m:
        op = {"times": "*", "plus": "+"}[m.group(1)]
        return ("in", column.get(m.group(2), m.group(2)), (op, m.group(3)))
    return ("?", arg, None)


def check(src):
    return check_constants(src) + check_ufuncs(src) + check_blocks(src)


def main():
    errors = check(sources())
    for e in errors:
        print(f"check_kernels.py: {e}", file=sys.stderr)
    if not errors:
        print("the ufuncs' and the tool's kernel paths and unit conversions agree with bindings/exports.json")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
