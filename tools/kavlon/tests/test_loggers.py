"""The logger corpus (tests/data/loggers, described in its README.md): files
of our own making in the layouts of common logger exports, each read with the
command a user would type.  Standard error is compared as it is; in standard
output the densities are the exports' own results, called through
kavlon_ref."""
import pathlib
import shutil

import pytest

from refcalls import ref
from tool import kavlon

HERE = pathlib.Path(__file__).parent / "data" / "loggers"
D = "kavlon density: "

# (file, arguments, standard error, standard output with {0}, {1}, ... for
# the results of calls, the export calls (SI for DensityAir, hPa/C/% for
# DensityAir2), decimal comma in the output)
CORPUS = [
    ("hoboware.csv", ["--rh", "45%", "--pass-all", "--missing", "skip", "--csv"],
     D + "note: hoboware.csv: 1 preamble line before the header at line 2\n"
     + D + "warning: 3 event rows without numbers left out (--missing skip); the first: hoboware.csv:5: 'Logged'\n",
     '#,"Date Time, GMT+01:00","Abs Pres, kPa (LGR S/N: 20117342, SEN S/N: 20117342)","Temp, \u00b0C (LGR S/N: '
     '20117342, SEN S/N: 20117342)",Coupler Detached (LGR S/N: 20117342),Coupler Attached (LGR S/N: 20117342),'
     'Stopped (LGR S/N: 20117342),End Of File (LGR S/N: 20117342),rho[kg/m3]\n'
     "1,06/03/24 09:00:00 AM,101.325,21.52,,,,,{0}\n"
     "2,06/03/24 09:10:00 AM,101.301,21.55,,,,,{1}\n"
     "5,06/03/24 09:20:00 AM,101.288,21.61,,,,,{2}\n",
     [("DensityAir", 101.325 * 1000, 21.52 + 273.15, 45 * 0.01), ("DensityAir", 101.301 * 1000, 21.55 + 273.15, 0.45),
      ("DensityAir", 101.288 * 1000, 21.61 + 273.15, 0.45)], False),
    ("easylog.csv", ["--p", "1013.25hPa", "--pass-all", "--fill-down", "Serial Number", "--csv"],
     D + "note: 2 rows shorter than the header, the missing cells taken as empty (the first: easylog.csv:3:1: 5 "
         "fields, the header has 6)\n",
     "Klimaraum 2,Time,Celsius(\u00b0C),Humidity(%rh),dew point(\u00b0C),Serial Number,rho[kg/m3]\n"
     "1,03/06/2024 09:00:00,21.5,45.5,9.3,010112345,{0}\n"
     "2,03/06/2024 09:01:00,21.5,45.0,9.1,010112345,{1}\n"
     "3,03/06/2024 09:02:00,22.0,44.5,9.3,010112345,{2}\n",
     [("DensityAir2", 1013.25, 21.5, 45.5), ("DensityAir2", 1013.25, 21.5, 45.0), ("DensityAir2", 1013.25, 22.0, 44.5)],
     False),
    ("geraet-de.csv", ["--pass", "Datum,Uhrzeit", "--csv"],
     D + "note: geraet-de.csv is not valid UTF-8: read as Windows-1252\n"
     + D + "note: geraet-de.csv: 3 preamble lines before the header at line 5\n",
     "Datum;Uhrzeit;Temperatur [\u00b0C];Feuchte [%rF];Luftdruck [hPa];rho[kg/m3]\n"
     "03.06.2024;09:00:00;21,4;45,2;1012,8;{0}\n"
     "03.06.2024;09:01:00;21,5;45,0;1012,8;{1}\n"
     "03.06.2024;09:02:00;21,5;44,9;1012,7;{2}\n",
     [("DensityAir2", 1012.8, 21.4, 45.2), ("DensityAir2", 1012.8, 21.5, 45.0), ("DensityAir2", 1012.7, 21.5, 44.9)], True),
    ("excel-unicode.txt", ["--pass", "Messpunkt", "--csv"], "",
     "Messpunkt\tDruck [hPa]\tTemperatur [\u00b0C]\trel. Feuchte [%]\trho[kg/m3]\n"
     "1\t1013,25\t20,0\t50,0\t{0}\n"
     "2\t1009,8\t21,25\t40,0\t{1}\n",
     [("DensityAir2", 1013.25, 20.0, 50.0), ("DensityAir2", 1009.8, 21.25, 40.0)], True),
    ("utf16-no-bom.txt", ["--csv"],
     D + "note: utf16-no-bom.txt has no byte order mark but the NUL bytes of UTF-16LE: read as UTF-16LE\n",
     "p[hPa]\tT[C]\trh[%]\trho[kg/m3]\n1013.25\t20\t50\t{0}\n", [("DensityAir2", 1013.25, 20, 50)], False),
]


@pytest.mark.parametrize("name,args,stderr,stdout,calls,comma", CORPUS, ids=[c[0] for c in CORPUS])
def test_logger_layout(tmp_path, name, args, stderr, stdout, calls, comma):
    shutil.copy(HERE / name, tmp_path / name)
    r = kavlon("density", "--input", name, *args, cwd=tmp_path)
    values = []
    for status, [v] in ref(*calls):
        assert status == 0
        values.append(repr(v).replace(".", ",") if comma else repr(v))
    assert (r.stderr, r.returncode) == (stderr, 0)
    assert r.stdout == stdout.format(*values)
    # Written to a file, the same results verify against their record and
    # the original input.
    w = kavlon("density", "--input", name, *[a for a in args if a != "--csv"], "--output", "out.csv", cwd=tmp_path)
    assert w.returncode == 0 and (tmp_path / "out.csv").read_text(encoding="utf-8") == r.stdout
    v = kavlon("verify", "out.csv", "--input", name, cwd=tmp_path)
    assert (v.returncode, v.stderr) == (0, "")


def test_logger_file_names_what_it_needs(tmp_path):
    # Without --pass-all the first column that is no quantity is named,
    # after the note on the preamble.
    shutil.copy(HERE / "hoboware.csv", tmp_path / "hoboware.csv")
    r = kavlon("density", "--input", "hoboware.csv", "--rh", "45%", cwd=tmp_path)
    assert (r.stderr, r.returncode) == (
        D + "note: hoboware.csv: 1 preamble line before the header at line 2\n"
        + D + "error: hoboware.csv:2:1: unknown column '#'; kavlon density reads p, T, rh, ph, Th, rhh, Td, Tf, ppmv, w, co2 (--pass \"#\" or "
              "--pass-all carries a column through unchanged, --map QUANTITY=\"#\" takes it as a quantity)\n", 2)


def test_preamble_is_kept_in_the_record(tmp_path):
    import json
    shutil.copy(HERE / "geraet-de.csv", tmp_path / "geraet-de.csv")
    r = kavlon("density", "--input", "geraet-de.csv", "--pass", "Datum,Uhrzeit", "--output", "out.csv", cwd=tmp_path)
    assert r.returncode == 0
    m = json.loads((tmp_path / "out.csv.meta.json").read_text())
    assert m["input"]["preamble"] == ["Ger\u00e4t;Klimalogger KL-7", "Seriennummer;45110231", "Messintervall;60 s"]
    assert m["input"]["header_line"] == 5 and m["input"]["lines"] == [[6, 3]]
    assert kavlon("verify", "out.csv", cwd=tmp_path).returncode == 0


def test_header_line_overrides(tmp_path):
    shutil.copy(HERE / "geraet-de.csv", tmp_path / "geraet-de.csv")
    r = kavlon("density", "--input", "geraet-de.csv", "--header-line", "5", "--pass", "Datum,Uhrzeit", "--csv",
               cwd=tmp_path)
    assert r.returncode == 0 and r.stdout.startswith("Datum;Uhrzeit;")
    bad = kavlon("density", "--input", "geraet-de.csv", "--header-line", "2", "--csv", cwd=tmp_path)
    assert bad.returncode == 2 and "unknown column 'Seriennummer'" in bad.stderr


def test_utf16_larger_than_the_read_buffer(tmp_path):
    # 3.7 MB of UTF-16 with a non-ASCII character on every row: decoded
    # across the reader's buffer refills (and its first read, decoded in
    # place) like a short file.
    rows = "".join(f"{1000 + i % 50}.25\t20\t50\tPunkt \u00b5{i}\n" for i in range(60000))
    (tmp_path / "big.txt").write_bytes(("p[hPa]\tT[C]\trh[%]\tName\n" + rows).encode("utf-16"))
    r = kavlon("density", "--input", "big.txt", "--pass", "Name", "--output", "out.csv", cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, "")
    lines = (tmp_path / "out.csv").read_text(encoding="utf-8").splitlines()
    assert len(lines) == 60001 and lines[-1].startswith("1049.25\t20\t50\tPunkt \u00b559999\t")
    assert [l.split("\t")[3] for l in lines[1:]] == [f"Punkt \u00b5{i}" for i in range(60000)]
