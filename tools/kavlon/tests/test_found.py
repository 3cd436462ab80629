"""What a lab trusts the tool with: its earlier results, the record that
proves a results file, the files its loggers write.  Each case is what the
lab did, the exact message on standard error, the exit status and what is
left in the folder; the same table runs for kavlon.exe under Wine."""
import hashlib
import json
import os
import pathlib
import stat
import subprocess

import pytest

from refcalls import ref
from tool import ON_WINE, command, kavlon, sealed

D = "kavlon density: "
V = "kavlon verify: "
STATE = b"p[hPa],T[C],rh[%],point\n1013.25,20,50,a\n1012,21,45,b\n1011,22,40,c\n1010,23,41,d\n1009,24,42,e\n"
RUN = ["density", "--input", "in.csv", "--pass", "point", "--output", "out.csv"]
_RHO = {}


def rho(name):
    """The exports' results the cases expect: A in hPa, C, %; B in kPa, C, %
    (converted to SI by the tool); F the appended row of the tampering cases."""
    if not _RHO:
        calls = {"A": ("DensityAir2", 1013.25, 20, 45), "B": ("DensityAir", 101325, 20 + 273.15, 45 * 0.01),
                 "F": ("DensityAir2", 1008, 25, 43)}
        for key, (_, [v]) in zip(calls, ref(*calls.values())):
            _RHO[key] = repr(v)
            _RHO[key + "c"] = repr(v).replace(".", ",")
    return _RHO[name]


def expand(text):
    return None if text is None else text.format_map({k: rho(k) for k in ("A", "B", "F", "Ac")})


def earlier(tmp):
    """An earlier run's out.csv and out.csv.meta.json, from in.csv."""
    (tmp / "in.csv").write_bytes(STATE)
    r = kavlon(*RUN, cwd=tmp)
    assert (r.returncode, r.stderr) == (0, "")
    return (tmp / "out.csv").read_bytes(), (tmp / "out.csv.meta.json").read_bytes()


def lines_of(tmp):
    return (tmp / "out.csv").read_bytes().split(b"\n")[:-1]


def rewrite(tmp, lines):
    (tmp / "out.csv").write_bytes(b"".join(l + b"\n" for l in lines))


# --- tampering with a results file: each found and named, exit 4 ---------

def cut_end(tmp):
    rewrite(tmp, lines_of(tmp)[:-2])


def delete_row(tmp):
    l = lines_of(tmp)
    rewrite(tmp, l[:2] + l[3:])


def duplicate_row(tmp):
    l = lines_of(tmp)
    rewrite(tmp, l[:3] + [l[2]] + l[3:])


def append_row(tmp):
    rewrite(tmp, lines_of(tmp) + [b"1008,25,43,f,1.17"])


def swap_rows(tmp):
    l = lines_of(tmp)
    rewrite(tmp, l[:2] + [l[3], l[2]] + l[4:])


def edit_pass_through(tmp):
    l = lines_of(tmp)
    l[2] = l[2].replace(b",b,", b",B,")
    rewrite(tmp, l)


def cut_mid_line(tmp):
    data = (tmp / "out.csv").read_bytes()
    (tmp / "out.csv").write_bytes(data[:-10])


def record_input_hash(tmp):
    meta = tmp / "out.csv.meta.json"
    text = meta.read_text()
    at = text.index('"sha256": "') + len('"sha256": "')
    meta.write_text(text[:at] + ("0" if text[at] != "0" else "1") + text[at + 1:])


def other_record(tmp):
    # The CSV of one run beside the record of another.
    (tmp / "in2.csv").write_bytes(b"p[hPa],T[C],rh[%],point\n990,18,60,x\n995,19,61,y\n")
    r = kavlon("density", "--input", "in2.csv", "--pass", "point", "--output", "other.csv", cwd=tmp)
    assert r.returncode == 0
    os.replace(tmp / "other.csv.meta.json", tmp / "out.csv.meta.json")
    os.remove(tmp / "other.csv")


def changed_input(tmp):
    (tmp / "in.csv").write_bytes(STATE.replace(b"1011,", b"1011.5,"))


def record_key_deleted(*path):
    """Deletes a key of the record (and, sealed or not, leaves the seal)."""
    def tamper(tmp):
        meta = tmp / "out.csv.meta.json"
        m = json.loads(meta.read_text())
        o = m
        for k in path[:-1]:
            o = o[k]
        del o[path[-1]]
        meta.write_text(json.dumps(m, indent=2))
    return tamper


def resealed_after_deleting_a_row(tmp):
    # What anyone can do: delete a row, fix output.sha256 and the row
    # digests, and seal the record again (the seal is a plain SHA-256).
    delete_row(tmp)
    meta = tmp / "out.csv.meta.json"
    m = json.loads(meta.read_text())
    data = (tmp / "out.csv").read_bytes()
    m["output"]["sha256"] = hashlib.sha256(data).hexdigest()
    m["output"]["row_digests"] = m["output"]["row_digests"][:8] + m["output"]["row_digests"][16:]
    m["rows"] -= 1
    reseal(meta, m)


def reseal(meta, m):
    m.pop("seal", None)
    # The seal: SHA-256 of the record on one line, keys sorted, without "seal"
    # (as nlohmann::json writes it: no spaces, UTF-8 as it is).
    text = json.dumps(m, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    m["seal"] = hashlib.sha256(text.encode()).hexdigest()
    meta.write_text(json.dumps(m, indent=2, ensure_ascii=False))


def INCOMPLETE(why):
    return (V + "out.csv.meta.json: incomplete record: " + why + " (a record is checked whole or not at all)\n")


NOT_INCOMPLETE = "kavlon verify: out.csv: not verified: its record is incomplete\n"

TAMPER = [
    ("rows-cut-off-the-end", cut_end, [], 4, "kavlon verify: out.csv: 3 rows recomputed, all equal\n",
     V + "out.csv: 2 rows cut off the end (the run wrote 5 rows, the file has 3)\n"
     + V + "out.csv: changed since the run wrote it (1 finding)\n"),
    ("row-deleted", delete_row, [], 4, "kavlon verify: out.csv: 4 rows recomputed, all equal\n",
     V + "out.csv:3: 1 row deleted before this line (row 2 of the run's output, from in.csv:3)\n"
     + V + "out.csv: changed since the run wrote it (1 finding)\n"),
    ("row-duplicated", duplicate_row, [], 4, "kavlon verify: out.csv: 6 rows recomputed, all equal\n",
     V + "out.csv:4: row added: a copy of line 3\n" + V + "out.csv: changed since the run wrote it (1 finding)\n"),
    ("row-appended", append_row, [], 4, "kavlon verify: out.csv: 6 rows recomputed, 1 differs\n",
     V + "out.csv:7: rho[kg/m3]: the file has '1.17', recomputed '{F}'\n"
     + V + "out.csv:7: row added (not written by the run)\n" + V + "out.csv: changed since the run wrote it (1 finding)\n"),
    ("rows-swapped", swap_rows, [], 4, "kavlon verify: out.csv: 5 rows recomputed, all equal\n",
     V + "out.csv:3: rows swapped with the next line (the run wrote them the other way round)\n"
     + V + "out.csv: changed since the run wrote it (1 finding)\n"),
    ("pass-through-edited", edit_pass_through, [], 4, "kavlon verify: out.csv: 5 rows recomputed, all equal\n",
     V + "out.csv:3: row changed since the run wrote it (row 2 of the run's output, from in.csv:3)\n" + V + "out.csv: changed since the run wrote it (1 finding)\n"),
    ("cut-mid-line", cut_mid_line, [], 4, "kavlon verify: out.csv: not the file the run wrote\n",
     V + "out.csv:6: the last line is cut off (no line end): the file was truncated\n"),
    ("record-input-hash-changed", record_input_hash, [], 4, "kavlon verify: out.csv: not verified: its record was changed\n",
     V + "out.csv.meta.json: the record was changed after the run wrote it (its seal does not match its content)\n"),
    ("record-of-another-file", other_record, [], 4, "kavlon verify: out.csv: not the file the run wrote\n",
     None),
    # Keys deleted: the record is refused whole, never verified by less.
    ("record-seal-deleted", record_key_deleted("seal"), [], 4, NOT_INCOMPLETE, INCOMPLETE("no seal")),
    ("record-seal-and-sha-deleted", lambda tmp: (record_key_deleted("seal")(tmp), record_key_deleted("output", "sha256")(tmp)),
     [], 4, NOT_INCOMPLETE, INCOMPLETE("no seal")),
    ("record-row-digests-deleted", record_key_deleted("output", "row_digests"), [], 4, NOT_INCOMPLETE,
     INCOMPLETE("no output.row_digests (the digest of each row)")),
    ("record-output-sha-deleted", record_key_deleted("output", "sha256"), [], 4, NOT_INCOMPLETE,
     INCOMPLETE("no output.sha256 (the SHA-256 of the results file)")),
    ("record-input-sha-deleted", record_key_deleted("input", "sha256"), [], 4, NOT_INCOMPLETE,
     INCOMPLETE("no input.sha256")),
    ("record-rows-deleted", record_key_deleted("rows"), [], 4, NOT_INCOMPLETE, INCOMPLETE("no rows")),
    # Re-sealed after a row was deleted: the unsigned seal cannot tell (what
    # verify says of it); a signature can (test_signature_*).
    ("resealed-after-row-deleted", resealed_after_deleting_a_row, [], 0,
     "kavlon verify: out.csv: 4 rows recomputed, all equal\n" + sealed("out.csv"), ""),
    ("original-input-changed", changed_input, ["--input", "in.csv"], 4,
     "kavlon verify: out.csv: 5 rows recomputed, all equal\n", None),
    ("original-input-equal", lambda tmp: None, ["--input", "in.csv"], 0,
     "kavlon verify: in.csv: the input of this run (SHA-256 equal)\nkavlon verify: out.csv: 5 rows recomputed, all equal\n"
     + sealed("out.csv"),
     ""),
]


@pytest.mark.parametrize("tamper,extra,status,stdout,stderr", [c[1:] for c in TAMPER], ids=[c[0] for c in TAMPER])
def test_verify_finds_each_change(tmp_path, tamper, extra, status, stdout, stderr):
    earlier(tmp_path)
    tamper(tmp_path)
    r = kavlon("verify", "out.csv", *extra, cwd=tmp_path)
    stderr = expand(stderr)
    assert (r.returncode, r.stdout) == (status, stdout)
    if stderr is not None:
        assert r.stderr == stderr
    elif tamper is other_record:
        # One line that names the mismatched pair.
        [line] = r.stderr.splitlines()
        assert line.startswith(V + "out.csv and out.csv.meta.json do not belong together: the record is of another "
                                   "results file (2 rows, SHA-256 ")
        assert line.endswith("...), out.csv has 5 rows (SHA-256 " + line[-16:])
    else:
        [line] = r.stderr.splitlines()
        assert line.startswith(V + "in.csv is not the input of this run: its SHA-256 is ")
        assert "the record's input (in.csv) " in line


def test_unchanged_file_and_record_verify(tmp_path):
    earlier(tmp_path)
    r = kavlon("verify", "out.csv", cwd=tmp_path)
    assert (r.returncode, r.stdout, r.stderr) == (0, "kavlon verify: out.csv: 5 rows recomputed, all equal\n" + sealed("out.csv"), "")


def test_record_holds_the_whole_file(tmp_path):
    import hashlib
    import json
    out, meta = earlier(tmp_path)
    m = json.loads(meta)
    assert m["output"]["sha256"] == hashlib.sha256(out).hexdigest()
    assert m["input"]["sha256"] == hashlib.sha256(STATE).hexdigest()
    assert m["rows"] == 5 and m["input"]["lines"] == [[2, 5]]
    assert len(m["output"]["row_digests"]) == 5 * 8
    assert m["input"]["preamble"] == [] and m["input"]["header_line"] == 1


# --- the earlier result: never lost -----------------------------------------

def hard_link(tmp):
    earlier(tmp)
    os.link(tmp / "out.csv", tmp / "kept.csv")


def read_only(tmp):
    earlier(tmp)
    os.chmod(tmp / "out.csv", 0o444)


def from_stdin_is_output(tmp):
    earlier(tmp)


LEFT = ".out.csv.99999999.k3j9x0aa.kavlon-tmp"  # of a run (process 99999999) that is gone


def leftover(tmp):
    earlier(tmp)
    (tmp / LEFT).write_bytes(b"p[hPa],T[C],rh[%],point\n1013.25,20,50,a,1.19")


# (id, setup, arguments, standard input from this file, exit status, standard error)
EARLIER = [
    ("hard-link", hard_link, RUN, None, 0,
     D + "warning: out.csv had 2 links; the other names keep the earlier content (--in-place writes through every link)\n"),
    ("read-only", read_only, RUN, None, 1,
     D + "error: cannot write out.csv: it is write-protected (an earlier result?); --force replaces it\n"),
    ("read-only-forced", read_only, RUN + ["--force"], None, 0, ""),
    ("leftover-named", leftover, RUN, None, 0,
     D + "note: out.csv: " + LEFT + " (44 bytes) was left by an interrupted run; --clean removes it\n"),
    ("leftover-cleaned", leftover, RUN + ["--clean"], None, 0,
     D + "note: out.csv: removed " + LEFT + " (44 bytes), left by an interrupted run\n"),
    ("stdin-is-output", from_stdin_is_output, ["density", "--input", "-", "--pass", "point", "--output", "out.csv"],
     "out.csv", 2,
     D + "error: --output out.csv is the input file (standard input): give the results another name (the input is "
         "left untouched)\n"),
]


@pytest.mark.parametrize("setup,args,stdin,status,stderr", [c[1:] for c in EARLIER], ids=[c[0] for c in EARLIER])
def test_earlier_result(tmp_path, setup, args, stdin, status, stderr):
    if ON_WINE and stdin is not None:
        pytest.skip("the Wine runner (cmake/wine-run) gives the program /dev/null as standard input")
    setup(tmp_path)
    before = {n: (tmp_path / n).read_bytes() for n in os.listdir(tmp_path)}
    if stdin is None:
        r = kavlon(*args, cwd=tmp_path)
    else:
        # Standard input is the file itself (a redirection, not a pipe).
        with open(tmp_path / stdin, "rb") as f:
            r = subprocess.run(command(*args), stdin=f, capture_output=True, cwd=tmp_path, timeout=120, text=True)
    assert (r.stderr, r.returncode) == (stderr, status)
    if status != 0:
        # Refused: every file as it was, no temporary file left.
        assert {n: (tmp_path / n).read_bytes() for n in os.listdir(tmp_path)} == before
    elif setup is leftover:
        assert (tmp_path / LEFT).exists() == ("--clean" not in args)
    elif setup is hard_link:
        assert (tmp_path / "kept.csv").read_bytes() == before["out.csv"]
        assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0


def test_full_disk_leaves_the_earlier_files_whole(tmp_path):
    """A small tmpfs (CI runs as root) fills up during the run."""
    disk = tmp_path / "disk"
    disk.mkdir()
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(disk)], capture_output=True)
    assert r.returncode == 0, "a tmpfs is needed (root): " + r.stderr.decode()
    try:
        out, meta = earlier(disk)
        rows = b"".join(b"%d,20,50,p%d\n" % (1000 + i % 20, i) for i in range(8000))
        (disk / "in.csv").write_bytes(STATE.split(b"\n")[0] + b"\n" + rows)
        before = sorted(os.listdir(disk))
        r = kavlon(*RUN, cwd=disk)
        assert (r.returncode, r.stderr) == (
            1, D + "error: cannot write out.csv: No space left on device (the earlier out.csv is left as it was)\n")
        assert (disk / "out.csv").read_bytes() == out
        assert (disk / "out.csv.meta.json").read_bytes() == meta
        assert sorted(os.listdir(disk)) == before
    finally:
        subprocess.run(["umount", str(disk)], check=True)


def test_racing_runs_never_mix_results_and_record(tmp_path):
    # Two runs on one name, twelve times: the results file and the record
    # that verify reads are always one run's pair.
    head = STATE.split(b"\n")[0] + b"\n"
    (tmp_path / "a.csv").write_bytes(head + b"".join(b"%d.5,20,50,a%d\n" % (1000 + i % 20, i) for i in range(8000)))
    (tmp_path / "b.csv").write_bytes(head + b"1000,20,50,only-b\n" * 3000)
    for _ in range(12):
        runs = [subprocess.Popen(command("density", "--input", f, "--pass", "point", "--output", "out.csv"),
                                 cwd=tmp_path, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for f in ("a.csv", "b.csv")]
        # A run that meets the other's lock says that it waits, and nothing else.
        waiting = b"kavlon density: note: waiting for another run that is writing out.csv\n"
        for r in runs:
            assert (r.wait(timeout=60), r.stderr.read() in (b"", waiting)) == (0, True)
        v = kavlon("verify", "out.csv", cwd=tmp_path)
        assert (v.returncode, v.stderr) == (0, "")


# --- logger files -------------------------------------------------------------

LOGGER = [
    ("preamble", ["density", "--input", "in.csv", "--rh", "45%", "--csv"],
     b"Device: barometer B-7\nSerial number: 0815\nCalibrated: 2024-01-10\np[hPa],T[C]\n1013.25,20\n", 0,
     D + "note: in.csv: 3 preamble lines before the header at line 4\n",
     "p[hPa],T[C],rho[kg/m3]\n1013.25,20,{A}\n"),
    ("header-units-hobo", ["density", "--input", "in.csv", "--rh", "45%", "--csv"],
     "\"Abs Pres, kPa (LGR S/N: 1234)\",\"Temp, \u00b0C (LGR S/N: 1234)\"\n101.325,20\n".encode(), 0, "",
     "\"Abs Pres, kPa (LGR S/N: 1234)\",\"Temp, \u00b0C (LGR S/N: 1234)\",rho[kg/m3]\n101.325,20,{B}\n"),
    ("header-units-easylog", ["density", "--input", "in.csv", "--p", "1013.25hPa", "--csv"],
     "Celsius(\u00b0C),Humidity(%rh)\n20,45\n".encode(), 0, "",
     "Celsius(\u00b0C),Humidity(%rh),rho[kg/m3]\n20,45,{A}\n"),
    ("header-german", ["density", "--input", "in.csv", "--csv"],
     "Druck [hPa];Temperatur [\u00b0C];Feuchte [%rF]\n1013,25;20;45\n".encode(), 0, "",
     "Druck [hPa];Temperatur [\u00b0C];Feuchte [%rF];rho[kg/m3]\n1013,25;20;45;{Ac}\n"),
    ("header-ambiguous", ["density", "--input", "in.csv", "--p", "1013.25hPa", "--rh", "45%"],
     b"Temp,Temperature\n20,21\n", 2,
     D + "error: in.csv:1:1: 2 columns could be T: 'Temp', 'Temperature'; --map T=HEADER chooses one\n", ""),
    ("map-glob", ["density", "--input", "in.csv", "--map", "p=Abs Pres*", "--T", "20C", "--rh", "45%", "--csv"],
     b"Abs Pres (sensor 2) [kPa]\n101.325\n", 0, "",
     "Abs Pres (sensor 2) [kPa],rho[kg/m3]\n101.325,{B}\n"),
    ("map-glob-ambiguous", ["density", "--input", "in.csv", "--map", "p=Abs Pres*", "--T", "20C", "--rh", "45%"],
     b"Abs Pres 1 [kPa],Abs Pres 2 [kPa]\n101,102\n", 2,
     D + "error: --map p=Abs Pres*: matches 'Abs Pres 1 [kPa]' and 'Abs Pres 2 [kPa]' of in.csv; give more of the "
         "header\n", ""),
    ("header-line-beyond-the-end", ["density", "--input", "in.csv", "--header-line", "9"], b"p,T,rh\n1,2,3\n", 2,
     D + "error: in.csv: --header-line 9: the file has 2 lines\n", ""),
    ("fill-down-absent", ["density", "--input", "in.csv", "--fill-down", "x"], b"p,T,rh\n1,2,3\n", 2,
     D + "error: --fill-down x: in.csv has no such column\n", ""),
    ("short-rows", ["density", "--input", "in.csv", "--pass", "sn", "--csv"],
     b"p[hPa],T[C],rh[%],sn\n1013.25,20,45,0815\n1013.25,20,45\n", 0,
     D + "note: 1 row shorter than the header, the missing cells taken as empty (the first: in.csv:3:1: 3 fields, "
         "the header has 4)\n",
     "p[hPa],T[C],rh[%],sn,rho[kg/m3]\n1013.25,20,45,0815,{A}\n1013.25,20,45,,{A}\n"),
    ("fill-down", ["density", "--input", "in.csv", "--pass", "sn", "--fill-down", "sn", "--csv"],
     b"p[hPa],T[C],rh[%],sn\n1013.25,20,45,0815\n1013.25,20,45\n", 0,
     D + "note: 1 row shorter than the header, the missing cells taken as empty (the first: in.csv:3:1: 3 fields, "
         "the header has 4)\n",
     "p[hPa],T[C],rh[%],sn,rho[kg/m3]\n1013.25,20,45,0815,{A}\n1013.25,20,45,0815,{A}\n"),
    ("event-rows", ["density", "--input", "in.csv", "--pass-all", "--missing", "skip", "--csv"],
     b"p[hPa],T[C],rh[%],event\n1013.25,20,45,\n,,,Logged\n1013.25,20,45,\n,,,Stopped\n", 0,
     D + "warning: 2 event rows without numbers left out (--missing skip); the first: in.csv:3: 'Logged'\n",
     "p[hPa],T[C],rh[%],event,rho[kg/m3]\n1013.25,20,45,,{A}\n1013.25,20,45,,{A}\n"),
    ("event-row-error", ["density", "--input", "in.csv", "--pass-all", "--csv"],
     b"p[hPa],T[C],rh[%],event\n1013.25,20,45,\n,,,Logged\n", 2,
     D + "error: in.csv:3:1: column p[hPa]: missing value (a row without numbers, an event such as 'Logged'? "
         "--missing skip leaves such rows out)\n", ""),
    ("utf16-bom", ["density", "--input", "in.csv", "--csv"],
     "p[hPa]\tT[C]\trh[%]\n1013.25\t20\t45\n".encode("utf-16"), 0, "",
     "p[hPa]\tT[C]\trh[%]\trho[kg/m3]\n1013.25\t20\t45\t{A}\n"),
    ("utf16-no-bom", ["density", "--input", "in.csv", "--csv"],
     "p[hPa]\tT[C]\trh[%]\n1013.25\t20\t45\n".encode("utf-16-le"), 0,
     D + "note: in.csv has no byte order mark but the NUL bytes of UTF-16LE: read as UTF-16LE\n",
     "p[hPa]\tT[C]\trh[%]\trho[kg/m3]\n1013.25\t20\t45\t{A}\n"),
    # One decimal mark per file.
    ("decimal-comma-kept", ["density", "--input", "in.csv", "--pass", "Punkt", "--csv"],
     b"p[hPa];T[C];rh[%];Punkt\n1013,25;20;45;1,5\n", 0, "",
     "p[hPa];T[C];rh[%];Punkt;rho[kg/m3]\n1013,25;20;45;1,5;{Ac}\n"),
    ("decimal-point-asked", ["density", "--input", "in.csv", "--pass", "Punkt", "--decimal", "point", "--csv"],
     b"p[hPa];T[C];rh[%];Punkt\n1013,25;20;45;1,5\n", 0, "",
     "p[hPa];T[C];rh[%];Punkt;rho[kg/m3]\n1013.25;20;45;1.5;{A}\n"),
    ("decimal-comma-asked", ["density", "--input", "in.csv", "--pass", "point", "--decimal", "comma", "--csv"],
     b"p[hPa],T[C],rh[%],point\n1013.25,20,45,1.5\n", 0, "",
     "p[hPa];T[C];rh[%];point;rho[kg/m3]\n1013,25;20;45;1,5;{Ac}\n"),
    # Slips.
    ("fraction-in-percent-column", ["density", "--input", "in.csv", "--csv"],
     b"p[hPa],T[C],rh[%]\n1013.25,20,0.45\n1013.25,20,1.5\n", 0,
     D + "warning: column rh[%]: 2 of 2 rows within 0 to 1.5 % (the first: in.csv:2: 0.45 %): was it a fraction "
         "(1 = saturated)? (name the unit in the header: rh[1], or --unit rh=1); computed anyway\n", None),
    ("swapped-columns", ["density", "--input", "in.csv", "--csv"],
     b"p[hPa],T[C],rh[%]\n1013.25,45,21\n1013.25,48,22\n", 0,
     D + "warning: columns T[C] and rh[%] look swapped: T[C] holds 45 to 48 C, like a humidity in %, and rh[%] 21 to "
         "22 %, like a temperature in C; computed anyway\n", None),
]


@pytest.mark.parametrize("args,data,status,stderr,stdout", [c[1:] for c in LOGGER], ids=[c[0] for c in LOGGER])
def test_logger_file(tmp_path, args, data, status, stderr, stdout):
    (tmp_path / "in.csv").write_bytes(data)
    r = kavlon(*args, cwd=tmp_path)
    assert (r.stderr, r.returncode) == (stderr, status)
    if stdout is not None:
        assert r.stdout == expand(stdout)


SLIPS = [
    ("rh-below-0", ["--rh", "-5%"], D + "warning: --rh = -5 % is below 0 %: a relative humidity is 0 to 100 %; computed anyway\n"),
    ("rh-above-100", ["--rh", "150%"],
     D + "warning: --rh = 150 % is above 100 %: a relative humidity is 0 to 100 %; computed anyway\n"),
    ("rh-fraction-above-1", ["--rh", "1.2"],
     D + "warning: --rh = 1.2 is above 1 (saturated): a relative humidity is 0 to 100 %; computed anyway\n"),
    ("rh-bounds-possible", ["--rh", "100%"], ""),
    ("rh-fraction-in-percent", ["--rh", "0.45%"],
     D + "warning: --rh = 0.45 % is within 0 to 1.5 %: was it a fraction (1 = saturated)? (give it without a unit: "
         "--rh 0.45); computed anyway\n"),
]


@pytest.mark.parametrize("rh,stderr", [c[1:] for c in SLIPS], ids=[c[0] for c in SLIPS])
def test_humidity_slip(rh, stderr):
    r = kavlon("density", "--p", "1013.25hPa", "--T", "20C", *rh)
    assert (r.stderr, r.returncode) == (stderr, 0)
    strict = kavlon("density", "--p", "1013.25hPa", "--T", "20C", *rh, "--strict")
    assert strict.returncode == (2 if stderr else 0)


@pytest.mark.parametrize("args,stderr", [
    (["--p", "1013.25hPa", "--T", "200C"],
     D + "warning: --T = 200 C is 200 C or more: was it in kelvin (K)? (give the unit: --T 200K); computed anyway\n"),
    (["--p", "14.7", "--T", "20C"],
     D + "warning: --p = 14.7 Pa is below 2000 Pa: was it in psi? (give the unit: --p 14.7psi); computed anyway\n"),
])
def test_boundaries_and_unit_advice(args, stderr):
    r = kavlon("density", *args, "--rh", "45%")
    assert (r.stderr, r.returncode) == (stderr, 0)


def test_skip_counts_rows_not_cells(tmp_path):
    (tmp_path / "in.csv").write_bytes(b"p,T,rh\n101325,293.15,0.5\n101325,,\n")
    r = kavlon("density", "--input", "in.csv", "--missing", "skip", "--csv", cwd=tmp_path)
    assert r.stderr == (D + "warning: 1 row with an empty or unreadable cell left out (--missing skip); the first: "
                            "in.csv:3:8: column T: missing value\n")
