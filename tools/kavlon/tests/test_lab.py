"""Files as labs have them, and results that go back into Excel and carry
their own record: encodings, separators, quotes, decimal commas, column
maps, missing cells, digits, units, non-finite results, the record of the
run and verify, groups of calibration points."""
import hashlib
import json
import os
import pathlib
import statistics

import pytest

from refcalls import ref
from tool import ON_WINE, kavlon, sealed

DATA = pathlib.Path(__file__).parent / "data"
CAL = ["--K", "12.4983m3/h", "--k", "3.6e-9", "--pn", "1013.25hPa", "--Tn", "0C", "--rhn", "0"]


def nozzle_ref(states, K=12.4983):
    """Qv, Qm, Qn of NozzleQallPTB for (p hPa, t C, rh %) states, converted as the tool does."""
    return [r[1] for r in ref(*[("NozzleQallPTB", p * 100, t + 273.15, rh * 0.01, 1013.25 * 100, 0 + 273.15, 0,
                                 K, 3.6e-9) for p, t, rh in states])]


EXCEL_STATES = [(1012.84, 20.12, 38.4), (1012.91, 20.15, 38.6), (1012.77, 20.21, 38.9)]


def test_german_excel_file_in_and_out(tmp_path):
    # Windows-1252, ';', decimal commas, CRLF, Excel's trailing ";;" and a
    # blank row, a quoted text holding the separator.
    src = tmp_path / "messung.csv"
    src.write_bytes((DATA / "excel-de.csv").read_bytes())
    r = kavlon("nozzle", "--input", "messung.csv", "--pass-all", *CAL, "--excel", "--output", "ergebnis.csv",
               cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, "kavlon nozzle: note: messung.csv is not valid UTF-8: read as Windows-1252\n")
    out = (tmp_path / "ergebnis.csv").read_bytes()
    assert out.startswith(b"\xef\xbb\xbf") and out.endswith(b"\r\n") and b"\n" not in out.replace(b"\r\n", b"")
    lines = out[3:].decode("utf-8").split("\r\n")[:-1]
    assert lines[0] == "Messpunkt;p[hPa];T[\u00b0C];rh[%];Bemerkung;Qv[m3/h];Qm[kg/h];Qn[m3/h]"
    assert lines[1].startswith('1;1012,84;20,12;38,4;"Start; Ventil offen";')
    assert len(lines) == 4
    for line, want in zip(lines[1:], nozzle_ref(EXCEL_STATES)):
        assert [float(v.replace(",", ".")) for v in line.split(";")[-3:]] == want
    # The record says how it was read; verify reads the Excel file back.
    meta = json.loads((tmp_path / "ergebnis.csv.meta.json").read_text())
    assert meta["input"]["encoding"] == "Windows-1252" and meta["input"]["separator"] == ";"
    v = kavlon("verify", "ergebnis.csv", cwd=tmp_path)
    assert (v.returncode, v.stdout) == (0, "kavlon verify: ergebnis.csv: 3 rows recomputed, all equal\n" + sealed("ergebnis.csv"))


# The same three states in the forms other programs write them.
FORMS = [
    ("utf8-bom-tab", b"\xef\xbb\xbfp[hPa]\tT[\xc2\xb0C]\trh[%]\n1012,84\t20,12\t38,4\n1012,91\t20,15\t38,6\n"
                     b"1012,77\t20,21\t38,9\n", []),
    ("cr-only", b"p[hPa],T[C],rh[%]\r1012.84,20.12,38.4\r1012.91,20.15,38.6\r1012.77,20.21,38.9\r", []),
    ("r-write-csv", b'"p[hPa]","T[C]","rh[%]"\n"1012.84","20.12","38.4"\n1012.91,20.15,38.6\n"1012.77",20.21,"38.9"\n', []),
    ("excel-sep-line", b"sep=;\r\np[hPa];T[C];rh[%]\r\n1012,84;20,12;38,4\r\n1012,91;20,15;38,6\r\n1012,77;20,21;38,9\r\n", []),
    ("map-brackets", b"P_abs [mbar],Temp [C],Feuchte [%]\n1012.84,20.12,38.4\n1012.91,20.15,38.6\n1012.77,20.21,38.9\n",
     ["--map", "p=P_abs [mbar]", "--map", "T=Temp", "--map", "rh=Feuchte"]),
    ("map-unit", b"P1,T1,RH1\n1012.84,20.12,38.4\n1012.91,20.15,38.6\n1012.77,20.21,38.9\n",
     ["--map", "p=P1", "--unit", "p=mbar", "--map", "T=T1", "--unit", "T=C", "--map", "rh=RH1", "--unit", "rh=%"]),
    ("forced-separator", b"p[hPa]|T[C]|rh[%]\n1012,84|20,12|38,4\n1012,91|20,15|38,6\n1012,77|20,21|38,9\n",
     ["--separator", "|", "--decimal-comma"]),
]


@pytest.mark.parametrize("data,extra", [f[1:] for f in FORMS], ids=[f[0] for f in FORMS])
def test_input_forms_give_the_same_doubles(tmp_path, data, extra):
    (tmp_path / "in.csv").write_bytes(data)
    r = kavlon("nozzle", "--input", "in.csv", *extra, *CAL, "--json", cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, "")
    rows = json.loads(r.stdout)["rows"]
    assert [[row["Qv"], row["Qm"], row["Qn"]] for row in rows] == nozzle_ref(EXCEL_STATES)


def test_pass_all_and_json_stay_valid(tmp_path):
    # A Windows-1252 pass column and two columns of one name: valid UTF-8
    # JSON with unique keys.
    (tmp_path / "in.csv").write_bytes(b"p;T;rh;Ort;Ort\n101325;293,15;0,5;K\xfchlraum;2\n")
    r = kavlon("density", "--input", "in.csv", "--pass-all", "--json", cwd=tmp_path, binary=True)
    assert r.returncode == 0
    pairs = []
    doc = json.loads(r.stdout.decode("utf-8"), object_pairs_hook=lambda p: pairs.append([k for k, _ in p]) or dict(p))
    assert all(len(keys) == len(set(keys)) for keys in pairs)
    assert doc["rows"][0]["Ort"] == "K\u00fchlraum" and doc["rows"][0]["Ort_2"] == "2"


def test_missing_cells(tmp_path):
    (tmp_path / "in.csv").write_text("p,T,rh\n101325,293.15,0.5\n101325,,0.5\n101325,293.15,0.5\n")
    skip = kavlon("density", "--input", "in.csv", "--missing", "skip", "--csv", cwd=tmp_path)
    empty = kavlon("density", "--input", "in.csv", "--missing", "empty", "--csv", cwd=tmp_path)
    [(_, [rho])] = ref(("DensityAir", 101325, 293.15, 0.5))
    row = f"101325,293.15,0.5,{rho!r}"
    assert (skip.returncode, skip.stdout.splitlines()[1:]) == (0, [row, row])
    assert (empty.returncode, empty.stdout.splitlines()[1:]) == (0, [row, "101325,,0.5,", row])


@pytest.mark.parametrize("p", ["nan", "-nan"])
def test_nonfinite_results(p):
    # A NaN of either sign is written "nan", never "-nan".
    csv_text = "nan"
    args = ["density", "--p", p, "--T", "293.15", "--rh", "0.5"]
    c = kavlon(*args, "--csv")
    j = kavlon(*args, "--json")
    warning = "kavlon density: warning: 1 result is not finite (written as nan, inf or -inf; null in JSON)\n"
    assert (c.returncode, c.stderr, c.stdout.splitlines()[1].split(",")[-1]) == (0, warning, csv_text)
    assert json.loads(j.stdout)["rows"][0]["rho"] is None


def test_digits_and_output_units(tmp_path):
    args = ["nozzle", "--p", "1012.84hPa", "--T", "20.12C", "--rh", "38.4%", *CAL, "--csv"]
    [[qv, qm, qn]] = nozzle_ref(EXCEL_STATES[:1])
    plain = kavlon(*args).stdout.splitlines()
    six = kavlon(*args, "--digits", "6").stdout.splitlines()
    units = kavlon(*args, "--unit", "Qv=l/min", "--unit", "Qm=g/s", "--unit", "Qn=m3/s").stdout.splitlines()
    assert plain[1].split(",")[-3:] == [repr(qv), repr(qm), repr(qn)]
    assert six[1].split(",")[-3:] == [f"{qv:.6g}", f"{qm:.6g}", f"{qn:.6g}"]
    assert units[0].endswith("Qv[l/min],Qm[g/s],Qn[m3/s]")
    assert [float(v) for v in units[1].split(",")[-3:]] == [qv / 3600 * 60000, qm / 3600 * 1000, qn / 3600 * 1]


def test_record_of_the_run(tmp_path):
    src = tmp_path / "run.csv"
    src.write_bytes((DATA / "excel-de.csv").read_bytes())
    r = kavlon("nozzle", "--input", "run.csv", "--pass-all", *CAL, "--output", "out.csv", cwd=tmp_path)
    assert r.returncode == 0
    meta = json.loads((tmp_path / "out.csv.meta.json").read_text())
    assert meta["tool"].startswith("kavlon ") and meta["library"]["version"] == meta["tool"].split()[1]
    assert (meta["subcommand"], meta["export"], meta["rows"]) == ("nozzle", "NozzleQallPTB", 3)
    assert meta["input"]["name"] == "run.csv"
    assert meta["input"]["sha256"] == hashlib.sha256(src.read_bytes()).hexdigest()
    assert meta["options"]["K"] == {"value": 12.4983, "unit": "m3/h", "given": "12.4983m3/h"}
    assert meta["normal_state"] == {"pn": {"value": 1013.25, "unit": "hPa", "given": "1013.25hPa"},
                                    "Tn": {"value": 0.0, "unit": "C", "given": "0C"},
                                    "rhn": {"value": 0.0, "unit": "1", "given": "0"}}
    assert meta["results"] == [{"name": "Qv", "unit": "m3/h"}, {"name": "Qm", "unit": "kg/h"},
                               {"name": "Qn", "unit": "m3/h"}]
    assert len(meta["created"]) == 20 and meta["created"].endswith("Z")
    # JSON output carries the same record; --no-meta writes none.
    j = kavlon("nozzle", "--input", "run.csv", "--pass-all", *CAL, "--json", cwd=tmp_path)
    assert json.loads(j.stdout)["meta"]["input"]["sha256"] == meta["input"]["sha256"]
    kavlon("nozzle", "--input", "run.csv", "--pass-all", *CAL, "--output", "bare.csv", "--no-meta", cwd=tmp_path)
    assert not (tmp_path / "bare.csv.meta.json").exists()


def test_verify_reports_changed_rows(tmp_path):
    (tmp_path / "run.csv").write_bytes((pathlib.Path(__file__).parents[3] / "examples" / "nozzle-run.csv").read_bytes())
    r = kavlon("nozzle", "--input", "run.csv", "--pass", "point", *CAL, "--digits", "9", "--unit", "Qv=l/min",
               "--output", "out.csv", cwd=tmp_path)
    assert r.returncode == 0
    ok = kavlon("verify", "out.csv", cwd=tmp_path)
    assert (ok.returncode, ok.stdout, ok.stderr) == (0, "kavlon verify: out.csv: 10 rows recomputed, all equal\n" + sealed("out.csv"), "")
    lines = (tmp_path / "out.csv").read_text().splitlines()
    cells = lines[3].split(",")
    cells[-1] = "11.6"
    lines[3] = ",".join(cells)
    (tmp_path / "out.csv").write_text("\n".join(lines) + "\n")
    bad = kavlon("verify", "out.csv", cwd=tmp_path)
    assert bad.returncode == 4
    assert bad.stdout == "kavlon verify: out.csv: 10 rows recomputed, 1 differs\n"
    assert bad.stderr.startswith("kavlon verify: out.csv:4: Qn[m3/h]: the file has '11.6', recomputed '11.6")
    gone = kavlon("verify", "nothing.csv", cwd=tmp_path)
    assert (gone.returncode, gone.stderr) == (
        1, "kavlon verify: error: cannot open the record nothing.csv.meta.json (written beside --output F.csv)\n")


def test_groups_of_calibration_points(tmp_path):
    (tmp_path / "in.csv").write_text("point,p[hPa],T[C],rh[%]\n1,1012.84,20.12,38.4\n2,1012.77,20.21,38.9\n"
                                     "1,1012.91,20.15,38.6\n")
    r = kavlon("nozzle", "--input", "in.csv", "--group", "point", *CAL, "--output", "out.csv", cwd=tmp_path)
    assert r.returncode == 0
    head, g1, g2 = (tmp_path / "out.groups.csv").read_text().splitlines()
    assert head.startswith("point,n,p[hPa] mean,p[hPa] sd,T[C] mean,T[C] sd,rh[%] mean,rh[%] sd,Qv[m3/h] mean,")
    [a, b] = nozzle_ref([EXCEL_STATES[0], EXCEL_STATES[1]])
    g1 = g1.split(",")
    assert g1[:2] == ["1", "2"]
    for i, (x, y) in enumerate(zip([1012.84, 20.12, 38.4, *a], [1012.91, 20.15, 38.6, *b])):
        mean, sd = float(g1[2 + 2 * i]), float(g1[3 + 2 * i])
        assert mean == pytest.approx(statistics.mean([x, y]), rel=1e-15)
        assert sd == pytest.approx(statistics.stdev([x, y]), rel=1e-9)
    assert g2.split(",")[:3] == ["2", "1", "1012.77"] and g2.split(",")[3] == ""
    j = kavlon("nozzle", "--input", "in.csv", "--group", "point", *CAL, "--json", cwd=tmp_path)
    groups = json.loads(j.stdout)["groups"]
    assert [(g["point"], g["n"]) for g in groups] == [("1", 2), ("2", 1)] and groups[1]["Qv_sd"] is None


def test_help_lists_exactly_the_units_taken():
    text = kavlon("nozzle", "--help").stdout
    line = next(l for l in text.splitlines() if l.strip().startswith("nozzle constant K:"))
    units = [u.strip() for u in line.split("a volume flow:", 1)[1].split(";")[0].split(",")]
    assert "L/min" in units and "1/mbar" in text
    for u in units:
        r = kavlon("nozzle", "--p", "1e5", "--T", "293.15", "--rh", "0", "--pn", "101325", "--Tn", "273.15",
                   "--rhn", "0", "--K", "1" + u, "--k", "0", "--csv")
        assert r.returncode == 0, (u, r.stderr)
