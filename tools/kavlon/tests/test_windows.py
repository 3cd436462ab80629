"""kavlon.exe as a Windows user gets it: unpacked beside Kavlon.dll in a
folder of its own, arguments with a degree sign, the example runs."""
import json
import os
import pathlib
import shutil

import pytest

from refcalls import ref
from tool import EXE, ON_WINE, kavlon, sealed

# kavlon.exe under Wine only: the test kavlon_exe runs this file there, the
# native test kavlon_cli leaves it out (--ignore), so that none of its cases
# passes as a skip; run natively by hand, it fails at collection.
if not ON_WINE:
    pytest.fail("test_windows.py tests kavlon.exe under Wine (KAVLON_WINE_RUN is not set)", pytrace=False)

EXAMPLES = pathlib.Path(__file__).parents[3] / "examples"


def test_finds_kavlon_dll_beside_itself(tmp_path):
    folder = tmp_path / "Kavlon"
    folder.mkdir()
    bin_dir = pathlib.Path(EXE).parent
    shutil.copy(EXE, folder / "kavlon.exe")
    shutil.copy(bin_dir / "Kavlon.dll", folder / "Kavlon.dll")
    (tmp_path / "in.csv").write_text("p[hPa],T[C],rh[%]\n1013.25,20,50\n")
    from tool import WINE_BUILD, WINE_RUN
    import subprocess
    r = subprocess.run([WINE_RUN, WINE_BUILD, str(folder / "kavlon.exe"), "density", "--input", "in.csv", "--json"],
                       capture_output=True, cwd=tmp_path, timeout=120)
    assert r.returncode == 0, r.stderr
    doc = json.loads(r.stdout)
    # The library loaded is the one in the program's own folder.
    assert doc["meta"]["library"]["file"].lower().endswith("\\kavlon\\kavlon.dll")
    [(_, [rho])] = ref(("DensityAir2", 1013.25, 20, 50))
    assert doc["rows"][0]["rho"] == rho


@pytest.mark.parametrize("t", ["20\u00b0C", "20C", "20degC"])
def test_degree_sign_in_an_argument(t):
    r = kavlon("density", "--p", "1013.25hPa", "--T", t, "--rh", "50%", "--csv")
    [(_, [rho])] = ref(("DensityAir2", 1013.25, 20, 50))
    assert (r.returncode, r.stderr) == (0, "")
    assert r.stdout.splitlines()[1] == f"1013.25,20,50,{rho!r}"


@pytest.mark.parametrize("name,args", [
    ("nozzle-run.csv", ["nozzle", "--pass", "point", "--K", "12.4983m3/h", "--k", "3.6e-9", "--pn", "1013.25hPa",
                        "--Tn", "0C", "--rhn", "0"]),
    ("lfe-run.csv", ["lfe", "--pass", "point", "--mode", "1", "--s", "1e-12", "--d", "1", "--c0", "0.0312",
                     "--c1", "119.84", "--c2", "-2.137", "--c3", "0.352", "--pn", "1013.25hPa", "--Tn", "0C",
                     "--rhn", "0"]),
])
def test_example_runs(tmp_path, name, args):
    shutil.copy(EXAMPLES / name, tmp_path / name)
    r = kavlon(*args, "--input", name, "--output", "out.csv", cwd=tmp_path)
    assert (r.returncode, r.stderr) == (0, "")
    lines = (tmp_path / "out.csv").read_text().splitlines()
    assert lines[0].startswith("point,")
    verify = kavlon("verify", "out.csv", cwd=tmp_path)
    assert (verify.returncode, verify.stdout) == (0, f"kavlon verify: out.csv: {len(lines) - 1} rows recomputed, all equal\n" + sealed("out.csv"))
