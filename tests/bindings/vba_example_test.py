"""The VBA example module (examples/vba/KavlonExample.bas) against the module
it needs (bindings/vba/Kavlon.bas), as the VBA editor would bind it.

    vba_example_test.py

No Office runs here, so the calls are checked the way the compiler binds
them: every call of a routine of Kavlon.bas names a routine declared there
(in both the VBA7 and the 32-bit branch) with as many arguments as its
declaration has parameters, ByRef results are passed plain variables, and the
example declares no name that Kavlon.bas already declares.  The file keeps the
Windows line ends the editor's File > Import expects.
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
BINDING = ROOT / "bindings/vba/Kavlon.bas"
EXAMPLE = ROOT / "examples/vba/KavlonExample.bas"


def logical_lines(text):
    # Join VBA's line continuations (" _" at the end of a line) and drop comments.
    text = re.sub(r" _\r?\n\s*", " ", text)
    out = []
    for line in text.splitlines():
        code, in_string = [], False
        for ch in line:
            if ch == '"':
                in_string = not in_string
            if ch == "'" and not in_string:
                break
            code.append(ch)
        out.append("".join(code).rstrip())
    return out


def split_args(s):
    # The arguments of a call that starts at s[0] == "(": top-level commas.
    depth, args, cur = 0, [], ""
    for i, ch in enumerate(s):
        if ch == "(":
            depth += 1
            if depth == 1:
                continue
        elif ch == ")":
            depth -= 1
            if depth == 0:
                args.append(cur.strip())
                return [a for a in args if a] if args != [""] else [], s[i + 1:]
        elif ch == "," and depth == 1:
            args.append(cur.strip())
            cur = ""
            continue
        cur += ch
    raise ValueError("unbalanced parentheses: " + s)


def declarations(lines):
    decl = {}
    for line in lines:
        m = re.match(r"Public (?:Declare (?:PtrSafe )?)?(Function|Sub) (\w+)\b(?: Lib \"[^\"]+\"(?: Alias \"[^\"]+\")?)? ?(\(.*)$",
                     line.strip())
        if m:
            params, _ = split_args(m.group(3))
            kinds = ["ByRef" if p.startswith("ByRef") else "ByVal" for p in params]
            if decl.setdefault(m.group(2), kinds) != kinds:
                raise SystemExit(f"{BINDING}: the two branches declare {m.group(2)} differently")
    return decl


def main():
    raw = EXAMPLE.read_bytes()
    failures = []
    if b"\n" in raw.replace(b"\r\n", b""):
        failures.append(f"{EXAMPLE}: not in Windows line ends (CRLF)")
    binding = declarations(logical_lines(BINDING.read_text()))
    example_lines = logical_lines(raw.decode("ascii"))
    own = declarations(example_lines)
    for name in sorted(set(own) & set(binding)):
        failures.append(f"{EXAMPLE}: declares {name}, which Kavlon.bas declares already")
    calls = 0
    for n, line in enumerate(example_lines, 1):
        if re.match(r"\s*Public (Function|Sub)\b", line):
            continue
        for m in re.finditer(r"\b(\w+)(?=\()", line):
            name = m.group(1)
            if name not in binding:
                continue
            args, _ = split_args(line[m.end():])
            kinds = binding[name]
            calls += 1
            if len(args) != len(kinds):
                failures.append(f"line {n}: {name} with {len(args)} arguments, declared with {len(kinds)}")
                continue
            for a, k in zip(args, kinds):
                if k == "ByRef" and not re.fullmatch(r"[A-Za-z]\w*", a):
                    failures.append(f"line {n}: {name}: ByRef result given {a!r}, not a variable")
    if calls < 5:
        failures.append(f"only {calls} calls of Kavlon.bas found: the parser or the example changed")
    if failures:
        sys.exit("\n".join(failures))
    print(f"vba_example_test: {calls} calls of Kavlon.bas bound as the VBA editor binds them")


if __name__ == "__main__":
    main()
