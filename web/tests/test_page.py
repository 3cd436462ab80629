"""kavlon.html in headless Chromium, held against the native build: the
state table bit for bit against the Linux library, each form against the
kavlon tool (values, units typed or chosen, slip warnings), a German Excel
file dropped onto the page against the tool's files byte for byte, the
downloads and the record that `kavlon verify` accepts, keyboard-only use
and a label for every control.  Screenshots go to KAVLON_WEB_ARTIFACTS."""
import base64
import hashlib
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from conftest import ARTIFACTS, PAGE, screenshot

KAVLON = os.environ.get("KAVLON_EXE", "kavlon")
STATES = os.environ.get("KAVLON_STATES", "kavlon_states")
COMPARE = os.environ.get("KAVLON_COMPARE_STATES")
ROOT = pathlib.Path(__file__).resolve().parents[2]
GERMAN = ROOT / "tools" / "kavlon" / "tests" / "data" / "excel-de.csv"
NOZZLE_CAL = ["--K", "12.4983m3/h", "--k", "3.6e-9", "--pn", "1013.25hPa", "--Tn", "0C", "--rhn", "0"]
LFE_CAL = ["--mode", "1", "--s", "1e-12", "--d", "1", "--c0", "0.0312", "--c1", "119.84", "--c2", "-2.137",
           "--c3", "0.352", "--pn", "1013.25hPa", "--Tn", "0C", "--rhn", "0"]


def native(*args, cwd=None):
    return subprocess.run([KAVLON, *args], capture_output=True, text=True, cwd=cwd)


def row_texts(json_out):
    """The numbers of the tool's JSON row as the texts it wrote."""
    line = next(l for l in json_out.splitlines() if l.strip().startswith('{"') and not l.startswith('{"units"'))
    return {k: v.strip().strip('"') for k, v in re.findall(r'"([^"]+)": ("(?:[^"\\]|\\.)*"|[^,}]+)', line)}


# --- The state table. ------------------------------------------------------

def is_nan(h):
    b = int(h, 16)
    return (b >> 52) & 0x7FF == 0x7FF and b & ((1 << 52) - 1) != 0


def test_state_table_is_the_linux_librarys_bit_for_bit(page, tmp_path):
    """Every export over the states of the build comparison, run in the
    page, against the Linux x86-64 library: statuses equal, every result at
    0 ulp, NaN results included (the library writes one quiet NaN)."""
    wasm = tmp_path / "wasm.txt"
    wasm.write_text(page.execute_script("return window.kavlon.states(20000)"))
    linux = tmp_path / "linux.txt"
    with open(linux, "w") as f:
        subprocess.run([STATES, "20000"], stdout=f, check=True)
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shutil.copy(wasm, ARTIFACTS / "states-wasm.txt")
    r = subprocess.run([sys.executable, COMPARE, "--max-ulp", "0",
                        "--label", "WebAssembly in Chromium against Linux x86-64", str(wasm), str(linux)],
                       capture_output=True, text=True)
    print(r.stdout)
    assert r.returncode == 0, r.stdout
    a, b = wasm.read_text().splitlines(), linux.read_text().splitlines()
    assert len(a) == len(b) > 280000
    assert a == b


HUMIDITY_SHA256 = os.environ.get("KAVLON_HUMIDITY_SHA256", ROOT / "tests" / "air" / "humidity_dump.sha256")


def test_humidity_formulas_are_every_builds_bit_for_bit(page):
    """The humidity conversions (dew and frost point both ways, vapour
    pressures, enhancement factors) and the three editions of the density
    equation on their fixed grid, run in the page: the SHA-256 of the
    doubles that every native build gives (tests/air/humidity_dump.sha256)."""
    text = page.execute_script("return window.kavlon.humidityDump()")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    (ARTIFACTS / "humidity-wasm.txt").write_text(text)
    lines = text.splitlines()
    assert len(lines) > 1800 and {l.split()[0] for l in lines} >= {"ew", "ei", "fw", "fi", "dew", "frost", "rho", "xrh"}
    assert hashlib.sha256(text.encode()).hexdigest() == pathlib.Path(HUMIDITY_SHA256).read_text().strip()


# --- The forms. --------------------------------------------------------------

# (form, {quantity: (text typed, unit chosen)}, the tool's arguments that
# mean the same, a slip warning expected or None).  Quantities not named keep
# the form's starting values, given to the tool in `rest`.
DENSITY_REST = []
NOZZLE_REST = ["--K", "12.4983m3/h", "--k", "3.6e-9 1/Pa", "--pn", "1013.25hPa", "--Tn", "0°C", "--rhn", "0"]
LFE_REST = ["--mode", "1", "--s", "1e-12", "--d", "1", "--c0", "0.0312", "--c1", "119.84", "--c2", "-2.137",
            "--c3", "0.352", "--pn", "1013.25hPa", "--Tn", "0°C", "--rhn", "0"]
FORM_CASES = [
    ("density-typed-units", "density", {"p": ("1013.25 hPa", "Pa"), "T": ("20 °C", "K"), "rh": ("50 %", "")},
     ["--p", "1013.25 hPa", "--T", "20 °C", "--rh", "50 %"], None),
    ("density-chosen-units", "density", {"p": ("1013.25", "hPa"), "T": ("20", "°C"), "rh": ("50", "%")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50%"], None),
    ("density-slip-hPa-without-unit", "density", {"p": ("1013.25", ""), "T": ("20", "°C"), "rh": ("50", "%")},
     ["--p", "1013.25", "--T", "20°C", "--rh", "50%"],
     ("p", "1013.25 Pa is below 2000 Pa: was it in hPa or mbar? (choose its unit in the list or type it). Computed anyway.")),
    ("density-explicit-Pa-is-no-slip", "density", {"p": ("101325", "Pa"), "T": ("293.15", ""), "rh": ("0.5", "")},
     ["--p", "101325Pa", "--T", "293.15", "--rh", "0.5"], None),
    ("viscosity-SI", "viscosity", {"p": ("101.325 kPa", "hPa"), "T": ("293.15", "K"), "rh": ("0.5", "")},
     ["--p", "101.325 kPa", "--T", "293.15K", "--rh", "0.5"], None),
    ("viscosity-slip-percent-as-fraction", "viscosity", {"p": ("1013.25", "hPa"), "T": ("20", "°C"), "rh": ("50", "")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50"],
     ("rh", "50 is above 1.5 (a fraction, 1 = saturated): was it in percent (%)? (choose its unit in the list or type it). Computed anyway.")),
    ("nozzle", "nozzle", {"p": ("2", "bar"), "T": ("20", "°C"), "rh": ("50", "%")},
     ["--p", "2bar", "--T", "20°C", "--rh", "50%", *NOZZLE_REST], None),
    ("nozzle-slip-Celsius-without-unit", "nozzle", {"p": ("2", "bar"), "T": ("20", ""), "rh": ("50", "%")},
     ["--p", "2bar", "--T", "20", "--rh", "50%", *NOZZLE_REST],
     ("T", "20 K is below 150 K: was it in degrees Celsius (C)? (choose its unit in the list or type it). Computed anyway.")),
    ("lfe", "lfe", {"dp": ("2.5 hPa", "Pa"), "p": ("1008.6", "hPa"), "T": ("21.3", "°C"), "rh": ("45", "%")},
     ["--dp", "2.5 hPa", "--p", "1008.6hPa", "--T", "21.3°C", "--rh", "45%", *LFE_REST], None),
    # The humidity as a hygrometer gives it and the editions of the density
    # equation: the choices (a string: the value of a list; True: a box
    # ticked) before the quantities.
    ("density-dew-point", "density", {"humidity": "Td", "Td": ("9.27", "°C")},
     ["--p", "1013.25hPa", "--T", "20°C", "--Td", "9.27°C"], None),
    ("density-dew-point-at-line-pressure-cipm-2007-co2", "density",
     {"humidity": "Td", "variant": "h", "equation": "cipm-2007", "Td": ("5", "°C"), "ph": ("7", "bar"), "co2": ("450", "ppm")},
     ["--p", "1013.25hPa", "--T", "20°C", "--Td", "5°C", "--ph", "7bar", "--co2", "450ppm", "--equation", "cipm-2007"], None),
    ("density-supercooled-dew-point", "density", {"humidity": "Td", "supercooled": True, "Td": ("-5 °C", "K")},
     ["--p", "1013.25hPa", "--T", "20°C", "--Td", "-5°C", "--supercooled"],
     ("validity", "Outside the range of the IAPWS vapour pressure over water (273.16 K ≤ T ≤ 647.096 K (supercooled: "
                  "extrapolated)): computed anyway, the formula extrapolated.")),
    ("density-frost-point-7-bar-cipm-2007", "density",
     {"humidity": "Tf", "equation": "cipm-2007", "p": ("7", "bar"), "Tf": ("-40", "°C")},
     ["--p", "7bar", "--T", "20°C", "--Tf", "-40°C", "--equation", "cipm-2007"],
     ("validity", "Outside the range of the CIPM density equation (600 hPa ≤ p ≤ 1100 hPa): computed anyway, "
                  "the formula extrapolated.")),
    ("density-ppmv-cipm-81-91", "density", {"humidity": "ppmv", "equation": "cipm-81/91", "ppmv": ("10000", "ppm")},
     ["--p", "1013.25hPa", "--T", "20°C", "--ppmv", "10000ppm", "--equation", "cipm-81/91"], None),
    ("density-ppmv-typed-umol-per-mol", "density", {"humidity": "ppmv", "ppmv": ("11584.8 µmol/mol", "mol/mol")},
     ["--p", "1013.25hPa", "--T", "20°C", "--ppmv", "11584.8umol/mol"], None),
    ("density-mixing-ratio", "density", {"humidity": "w", "w": ("7.29", "g/kg")},
     ["--p", "1013.25hPa", "--T", "20°C", "--w", "7.29g/kg"], None),
    ("density-mixing-ratio-kg-per-kg-cipm-2007", "density", {"humidity": "w", "equation": "cipm-2007", "w": ("0.00729", "kg/kg")},
     ["--p", "1013.25hPa", "--T", "20°C", "--w", "0.00729kg/kg", "--equation", "cipm-2007"], None),
    ("density-rh-cipm-2007", "density", {"equation": "cipm-2007", "rh": ("50", "%")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50%", "--equation", "cipm-2007"], None),
    ("density-rh-cipm-81-with-co2", "density", {"rh": ("50", "%"), "co2": ("450 ppm", "ppm")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50%", "--co2", "450ppm"], None),
    ("density-rhh-elsewhere-cipm-81-91", "density",
     {"variant": "h", "equation": "cipm-81/91", "rhh": ("40", "%"), "ph": ("1", "bar"), "Th": ("22", "°C")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rhh", "40%", "--ph", "1bar", "--Th", "22°C", "--equation", "cipm-81/91"], None),
]


def messages(page, form):
    """The messages shown: {quantity or option: text} beside the fields,
    and the list of the form's general ones."""
    beside = page.execute_script("""
        return Object.fromEntries(Array.from(document.querySelectorAll('#form-' + arguments[0] + ' .field-msg'))
            .filter(p => !p.hidden).map(p => [p.id.replace(arguments[0] + '-', '').replace(/-msg$/, ''),
                                              [p.classList.contains('error') ? 'error' : 'warning', p.textContent]]));""",
                                 form)
    general = [p.text for p in page.find_elements(By.CSS_SELECTOR, f"#{form}-warnings p")]
    return beside, general


def fill(page, form, fields):
    """Types the fields (q: (text, unit)) of the form and computes; a
    string chooses in the list of that id (humidity, variant, equation),
    a bool sets the box of that id (supercooled)."""
    page.find_element(By.ID, f"tab-{form}").click()
    for q, value in fields.items():
        if isinstance(value, str):
            Select(page.find_element(By.ID, f"{form}-{q}")).select_by_value(value)
            continue
        if isinstance(value, bool):
            box = page.find_element(By.ID, f"{form}-{q}")
            if box.is_selected() != value:
                box.click()
            continue
        text, unit = value
        box = page.find_element(By.ID, f"{form}-{q}")
        box.clear()
        box.send_keys(text)
        Select(page.find_element(By.ID, f"{form}-{q}-unit")).select_by_value(unit)
    page.find_element(By.ID, f"{form}-compute").click()


@pytest.mark.parametrize("name,form,fields,args,warning", FORM_CASES, ids=[c[0] for c in FORM_CASES])
def test_form_gives_the_tools_results_and_warnings(page, name, form, fields, args, warning):
    fill(page, form, fields)
    ref = native(form, *args, "--json")
    assert ref.returncode == 0, ref.stderr
    want = row_texts(ref.stdout)
    meta = json.loads(ref.stdout)["meta"]
    for r in meta["results"]:
        got = page.find_element(By.ID, f"{form}-result-{r['name']}").text
        assert got == want[r["name"]], r["name"]
    # The same computation: the export, or the edition and its humidity.
    assert f"Computed by {meta['export']} (" in page.find_element(By.CSS_SELECTOR, f"#{form}-results .export").text
    beside, general = messages(page, form)
    assert general == []
    validity = page.find_elements(By.ID, f"{form}-validity")
    if warning and warning[0] == "validity":
        # The range the state left, beside the result.
        assert len(ref.stderr.splitlines()) == 1 and "outside the range" in ref.stderr
        assert beside == {} and [v.text for v in validity] == [warning[1]]
    elif warning:
        # The tool's warning beside its field, in the page's words.
        assert len(ref.stderr.splitlines()) == 1
        assert beside == {warning[0]: ["warning", warning[1]]}
    else:
        assert ref.stderr == "" and beside == {} and validity == []
    screenshot(page, f"form-{name}")


# Inputs as a person types them, into each form: (id, form, decimal mark
# chosen, {quantity: (text typed, unit chosen)}, what is expected).  The
# expected: ("same", the tool's arguments that mean it): the tool's results,
# no message; ("error", quantity, text): the page's words beside the field,
# the field marked invalid and focused, no output left; ("warning",
# quantity, text, the tool's arguments): the results and the words.
MINUS, NBSP = "\u2212", "\u00a0"
INPUT_CASES = [
    ("comma-pressure", "density", ",", {"p": ("1013,25", "hPa")}, ("same", ["--p", "1013.25hPa"])),
    ("comma-with-unit", "density", ",", {"T": ("20,5 °C", "K")}, ("same", ["--T", "20.5°C"])),
    ("comma-exponent", "nozzle", ",", {"k": ("3,6e-9", "1/Pa")}, ("same", ["--k", "3.6e-9 1/Pa"])),
    ("point-where-comma", "density", ",", {"p": ("1013.25", "hPa")},
     ("error", "p", "“1013.25”: the decimal mark here is the comma (Decimal mark, at the top of the page); "
                    "write 1013,25 or choose the point.")),
    ("thousands-dot", "density", ",", {"p": ("1.013,25", "hPa")},
     ("error", "p", "“1.013,25”: the decimal mark here is the comma (Decimal mark, at the top of the page); "
                    "write 1013,25 (no thousands separators) or choose the point.")),
    ("comma-where-point", "density", ".", {"p": ("1013,25", "hPa")},
     ("error", "p", "“1013,25”: the decimal mark here is the point (Decimal mark, at the top of the page); "
                    "write 1013.25 or choose the comma.")),
    ("percent-rh", "density", ".", {"rh": ("50 %rh", "")}, ("same", ["--rh", "50%"])),
    ("percent-rF", "density", ".", {"rh": ("50%rF", "")}, ("same", ["--rh", "50%"])),
    ("percent-r.F.", "viscosity", ".", {"rh": ("50 % r.F.", "")}, ("same", ["--rh", "50%"])),
    ("ordinal-C", "density", ".", {"T": ("20 ºC", "K")}, ("same", ["--T", "20°C"])),
    ("degree-Celsius-sign", "density", ".", {"T": ("20 ℃", "K")}, ("same", ["--T", "20°C"])),
    ("hpa", "density", ".", {"p": ("1013.25 hpa", "Pa")}, ("same", ["--p", "1013.25hPa"])),
    ("mBar", "viscosity", ".", {"p": ("1013.25 mBar", "Pa")}, ("same", ["--p", "1013.25mbar"])),
    ("no-break-space", "density", ".", {"p": (f"1013.25{NBSP}hPa", "Pa")}, ("same", ["--p", "1013.25hPa"])),
    ("minus-sign", "density", ".", {"T": (f"{MINUS}5 °C", "K")}, ("same", ["--T", "-5°C"])),
    ("negative-pressure", "density", ".", {"p": ("-1013.25", "hPa")},
     ("error", "p", "An absolute pressure is 0 or more: -1013.25 hPa is not one.")),
    ("below-absolute-zero", "density", ".", {"T": ("-300", "°C")},
     ("error", "T", "-300 °C is below absolute zero (0 K = −273.15 °C): no gas is.")),
    ("absolute-zero", "density", ".", {"T": ("-273.15 °C", "K")},
     ("error", "T", "-273.15 °C is at absolute zero (0 K = −273.15 °C): no gas is.")),
    ("kelvin-slip", "density", ".", {"T": ("20 K", "°C")},
     ("warning", "T", "20 K is −253.15 °C, colder than air stays a gas: was it in °C? Computed as given.",
      ["--T", "20K"])),
    ("beyond-double", "density", ".", {"p": ("1e400", "Pa")},
     ("error", "p", "1e400 is beyond the largest number there is here (about 1.8e308).")),
    ("below-double", "density", ".", {"p": ("1e-400", "Pa")},
     ("error", "p", "1e-400 is smaller than the smallest number there is here (about 4.9e-324); type 0 if 0 is meant.")),
    ("nan", "density", ".", {"rh": ("nan", "%")}, ("error", "rh", "“nan” is not a number.")),
    ("inf", "viscosity", ".", {"T": ("inf", "K")}, ("error", "T", "“inf” is not a number.")),
    ("empty", "density", ".", {"p": ("", "hPa")}, ("error", "p", "Enter a value.")),
    ("unknown-unit", "density", ".", {"p": ("1013.25 furlong", "hPa")},
     ("error", "p", "“furlong” is not a unit of pressure (hPa, mbar, Pa, kPa, bar, MPa, psi).")),
    ("viscosity-negative-pressure", "viscosity", ".", {"p": ("-5", "hPa")},
     ("error", "p", "An absolute pressure is 0 or more: -5 hPa is not one.")),
    ("nozzle-negative-constant", "nozzle", ".", {"K": ("-12.5 m3/h", "m3/h")},
     ("error", "K", "A nozzle constant is 0 or more: -12.5 m3/h is not one.")),
    ("nozzle-negative-pressure", "nozzle", ".", {"p": (f"{MINUS}2", "bar")},
     ("error", "p", "An absolute pressure is 0 or more: -2 bar is not one.")),
    ("lfe-mode", "lfe", ".", {"mode": ("2", "")},
     ("error", "mode", "The calibration mode is 0 (volume flow) or 1 (dimensionless).")),
    ("lfe-coefficient-with-unit", "lfe", ",", {"c1": ("119,84 hPa", "")}, ("error", "c1", "“hPa”: this number has no unit.")),
    ("dew-point-below-0-phase-unnamed", "density", ".", {"humidity": "Td", "Td": ("-5", "°C")},
     ("error", "Td", "Dew or frost point? Below 0 °C the mirror may hold supercooled water (dew) or ice (frost), which give "
                     "different humidities: choose “frost point Tf” under “Humidity given as” if it was ice, or tick "
                     "“over supercooled water” if it was dew.")),
    ("dew-point-comma-at-line-pressure", "density", ",", {"humidity": "Td", "variant": "h", "Td": ("2,5 °C", "K"),
                                                           "ph": ("7,5 bar", "hPa")},
     ("same", ["--Td", "2.5°C", "--ph", "7.5bar"])),
    ("mixing-ratio-comma", "density", ",", {"humidity": "w", "w": ("7,29 g/kg", "kg/kg")}, ("same", ["--w", "7.29g/kg"])),
    ("ppmv-spelled-ppmv", "density", ".", {"humidity": "ppmv", "ppmv": ("250 ppmv", "mol/mol")}, ("same", ["--ppmv", "250ppmv"])),
    ("co2-comma-cipm-2007", "density", ",", {"equation": "cipm-2007", "co2": ("412,5", "ppm")},
     ("same", ["--co2", "412.5ppm", "--equation", "cipm-2007"])),
    ("negative-ppmv", "density", ".", {"humidity": "ppmv", "ppmv": ("-5", "ppm")},
     ("error", "ppmv", "A mole fraction is 0 or more: -5 ppm is not one.")),
    ("negative-mixing-ratio", "density", ".", {"humidity": "w", "w": (f"{MINUS}1 g/kg", "g/kg")},
     ("error", "w", "A mixing ratio is 0 or more: -1 g/kg is not one.")),
    ("fraction-unit-unknown", "density", ".", {"humidity": "ppmv", "ppmv": ("10 ppb", "ppm")},
     ("error", "ppmv", "“ppb” is not a unit of mole fraction (ppm, mol/mol).")),
]

DEFAULTS = {
    "density": ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50%"],
    "viscosity": ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50%"],
    "nozzle": ["--p", "2bar", "--T", "20°C", "--rh", "50%", *NOZZLE_REST],
    "lfe": ["--dp", "250Pa", "--p", "1008.6hPa", "--T", "21.3°C", "--rh", "45%", *LFE_REST],
}


def tool_args(form, changed):
    """The form's starting arguments with some replaced or added (a
    humidity other than rh in place of --rh; a flag alone)."""
    args = list(DEFAULTS[form])
    if any(a in ("--Td", "--Tf", "--ppmv", "--w") for a in changed):
        k = args.index("--rh")
        del args[k:k + 2]
    i = 0
    while i < len(changed):
        if i + 1 == len(changed) or changed[i + 1].startswith("--"):
            args.append(changed[i])
            i += 1
            continue
        if changed[i] in args:
            args[args.index(changed[i]) + 1] = changed[i + 1]
        else:
            args += changed[i:i + 2]
        i += 2
    return args


def choose_mark(page, mark):
    Select(page.find_element(By.ID, "decimal-mark")).select_by_value(mark)


@pytest.fixture
def page_marked(page):
    yield page
    # The choice is remembered (localStorage): the next test starts afresh.
    page.execute_script("localStorage.clear()")


@pytest.mark.parametrize("name,form,mark,fields,expect", INPUT_CASES, ids=[c[0] for c in INPUT_CASES])
def test_input_as_typed(page_marked, name, form, mark, fields, expect):
    page = page_marked
    page.find_element(By.ID, f"tab-{form}").click()
    choose_mark(page, mark)
    fill(page, form, fields)
    beside, general = messages(page, form)
    assert general == []
    if expect[0] == "error":
        q, text = expect[1], expect[2]
        assert beside == {q: ["error", text]}
        box = page.find_element(By.ID, f"{form}-{q}")
        assert box.get_attribute("aria-invalid") == "true"
        assert f"{form}-{q}-msg" in box.get_attribute("aria-describedby").split()
        assert page.switch_to.active_element == box
        # Nothing of the state before is left: no result, no plot, no budget.
        for part in ("results", "budget", "plot"):
            assert all(e.get_attribute("textContent") == "" for e in page.find_elements(By.ID, f"{form}-{part}"))
        return
    args = tool_args(form, expect[1] if expect[0] == "same" else expect[3])
    ref = native(form, *args, "--json")
    assert ref.returncode == 0, ref.stderr
    want = row_texts(ref.stdout)
    for r in json.loads(ref.stdout)["meta"]["results"]:
        assert page.find_element(By.ID, f"{form}-result-{r['name']}").text == want[r["name"]], r["name"]
    if expect[0] == "same":
        assert ref.stderr == "" and beside == {}
    else:
        assert beside == {expect[1]: ["warning", expect[2]]}
    for q in fields:
        assert page.find_element(By.ID, f"{form}-{q}").get_attribute("aria-invalid") is None


def test_result_not_finite_is_named_with_its_status(page):
    """Qn at a normal pressure of 0 is infinite: shown as ∞ (never "null"),
    with a note; an LFE status error is shown as an error."""
    fill(page, "nozzle", {"pn": ("0", "hPa")})
    ref = native("nozzle", *tool_args("nozzle", ["--pn", "0hPa"]), "--csv")
    head, row = ref.stdout.splitlines()[:2]
    # pn = 0 leaves Qn = 0/0 (the density of the normal state is 0).
    assert dict(zip([h.split("[")[0] for h in head.split(",")], row.split(",")))["Qn"] == "nan"
    assert page.find_element(By.ID, "nozzle-result-Qn").text == "not a number"
    assert "null" not in page.find_element(By.ID, "nozzle-results").text
    assert page.find_element(By.CSS_SELECTOR, "#nozzle-results p.note").text == (
        "Qn is not a number: the library has no finite value for this state.")
    fill(page, "lfe", {"d": ("0", "")})
    ref = native("lfe", *tool_args("lfe", ["--d", "0"]), "--json")
    assert ref.returncode == 3
    shown = page.find_elements(By.CSS_SELECTOR, "#lfe-warnings p")
    assert [(p.get_attribute("class"), p.text) for p in shown] == [
        ("error", "Error: " + ref.stderr.strip().removeprefix("kavlon lfe: "))]
    assert page.find_element(By.ID, "lfe-results").text == ""


def test_uncertainty_typed_with_a_decimal_comma(page_marked):
    page = page_marked
    choose_mark(page, ",")
    fill_uncertainty(page, "density", {"p": ("0,5", "hPa", "normal"), "T": ("0,02 K", "°C", "rect")})
    fill(page, "density", {})
    ref = native("density", *DEFAULTS["density"], "--u-p", "0.5hPa", "--u-T", "0.02K", "--dist-T", "rect",
                 "--budget", "--json")
    assert page.find_element(By.ID, "density-result-u-rho").text == row_texts(ref.stdout)["u(rho)"]


def test_copy_button_copies_the_result(page):
    page.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": "file://", "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    page.find_element(By.CSS_SELECTOR, "#density-results button.copy").click()
    copied = page.execute_async_script(
        "const done = arguments[0]; navigator.clipboard.readText().then(done, e => done('ERROR ' + e));")
    assert copied == page.find_element(By.ID, "density-result-rho").text


def test_plot_marks_the_current_state(page):
    svg = page.find_element(By.CSS_SELECTOR, "#density-plot svg")
    assert len(svg.find_elements(By.TAG_NAME, "path")) == 5
    marker = svg.find_element(By.TAG_NAME, "circle")
    rho = page.find_element(By.ID, "density-result-rho").text
    assert marker.find_element(By.TAG_NAME, "title").get_attribute("textContent") == f"this state: {float(rho)!r} kg/m3"


# --- Files. ------------------------------------------------------------------

def drop_file(page, name, data):
    """A file dropped onto the drop zone, as from the Explorer."""
    page.execute_script("""
        const [name, b64] = arguments;
        const bin = atob(b64), bytes = new Uint8Array(bin.length);
        for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
        const dt = new DataTransfer();
        dt.items.add(new File([bytes], name, {type: 'text/csv'}));
        const zone = document.getElementById('drop');
        for (const type of ['dragenter', 'dragover', 'drop'])
            zone.dispatchEvent(new DragEvent(type, {dataTransfer: dt, bubbles: true, cancelable: true}));
    """, name, base64.b64encode(data).decode())


def downloaded(page, link_id):
    """Clicks a download link and returns the file's bytes."""
    a = page.find_element(By.ID, link_id)
    target = page.downloads / a.get_attribute("download")
    if target.exists():
        target.unlink()
    a.click()
    deadline = time.time() + 20
    while time.time() < deadline:
        if target.exists() and not list(page.downloads.glob("*.crdownload")):
            return target.read_bytes()
        time.sleep(0.05)
    raise AssertionError(f"{target.name} was not downloaded")


def wait_batch(page):
    WebDriverWait(page, 60).until(lambda d: d.find_element(By.ID, "batch-result").is_displayed()
                                  or d.find_elements(By.CSS_SELECTOR, "#batch-messages p.error"))


def test_german_excel_file_dropped_gives_the_tools_files(page, tmp_path):
    """The German Excel export (';', decimal comma, Windows-1252, a quoted
    remark with ';', an empty row) dropped onto the page: its results file,
    its Excel file and its record are those of the tool, and the record
    passes `kavlon verify`."""
    data = GERMAN.read_bytes()
    page.find_element(By.ID, "batch").location_once_scrolled_into_view
    Select(page.find_element(By.ID, "batch-sub")).select_by_value("nozzle")
    assert page.find_element(By.ID, "batch-options").get_attribute("value").split() == ["--pass-all", *NOZZLE_CAL]
    drop_file(page, "messung.csv", data)
    wait_batch(page)
    messages = [p.text for p in page.find_elements(By.CSS_SELECTOR, "#batch-messages p")]
    ref_dir = tmp_path / "tool"
    ref_dir.mkdir()
    (ref_dir / "messung.csv").write_bytes(data)
    r = native("nozzle", "--input", "messung.csv", "--pass-all", *NOZZLE_CAL, "--output", "messung-kavlon.csv",
               cwd=ref_dir)
    assert r.returncode == 0, r.stderr
    assert messages == r.stderr.splitlines()
    r = native("nozzle", "--input", "messung.csv", "--pass-all", *NOZZLE_CAL, "--excel", "--output",
               "messung-kavlon-excel.csv", "--no-meta", cwd=ref_dir)
    assert r.returncode == 0, r.stderr
    screenshot(page, "batch-german-excel")
    csv = downloaded(page, "dl-csv")
    excel = downloaded(page, "dl-excel")
    meta = downloaded(page, "dl-meta")
    assert csv == (ref_dir / "messung-kavlon.csv").read_bytes()
    assert excel == (ref_dir / "messung-kavlon-excel.csv").read_bytes()
    assert excel.startswith(b"\xef\xbb\xbf") and b";" in excel and b"\r\n" in excel
    # The record: the tool's, but for the time of the run and the library's
    # file (the page's module has none), and so for the seal over the whole
    # record (the page's record passes `kavlon verify` below).
    mine = json.loads(meta)
    theirs = json.loads((ref_dir / "messung-kavlon.csv.meta.json").read_text())
    for record in (mine, theirs):
        record.pop("created")
        record.pop("seal")
        record["library"].pop("file")
    assert mine == theirs
    check = tmp_path / "check"
    check.mkdir()
    (check / "messung.csv").write_bytes(data)
    (check / "messung-kavlon.csv").write_bytes(csv)
    (check / "messung-kavlon.csv.meta.json").write_bytes(meta)
    v = native("verify", "messung-kavlon.csv", cwd=check)
    assert v.returncode == 0, v.stdout + v.stderr


def test_file_chosen_with_the_file_dialog(page, tmp_path):
    src = ROOT / "examples" / "lfe-run.csv"
    Select(page.find_element(By.ID, "batch-sub")).select_by_value("lfe")
    page.find_element(By.ID, "batch-file").send_keys(str(src))
    wait_batch(page)
    shutil.copy(src, tmp_path / "lfe-run.csv")
    r = native("lfe", "--input", "lfe-run.csv", "--pass-all", *LFE_CAL, "--output", "lfe-run-kavlon.csv",
               cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert downloaded(page, "dl-csv") == (tmp_path / "lfe-run-kavlon.csv").read_bytes()
    rows = page.find_elements(By.CSS_SELECTOR, "#batch-preview tbody tr")
    assert len(rows) == 10


def test_file_with_an_error_shows_the_tools_message(page, tmp_path):
    Select(page.find_element(By.ID, "batch-sub")).select_by_value("density")
    bad = b"p[hPa],T[C],rh[%]\n1013.25,20,50\n1013.25,zwanzig,50\n"
    drop_file(page, "bad.csv", bad)
    wait_batch(page)
    (tmp_path / "bad.csv").write_bytes(bad)
    r = native("density", "--input", "bad.csv", "--pass-all", "--output", "bad-kavlon.csv", cwd=tmp_path)
    assert r.returncode == 2
    assert [p.text for p in page.find_elements(By.CSS_SELECTOR, "#batch-messages p")] == r.stderr.splitlines()
    assert not page.find_element(By.ID, "batch-result").is_displayed()


def test_failed_rows_keep_the_others(page, tmp_path):
    """An LFE file with one row the library refuses (d = 0): every row
    written, the failed one empty with its status, as the tool writes it
    (exit 3); the summary counts it and the preview marks it."""
    data = (b"dp[Pa],p[hPa],T[C],rh[%],d\n250,1008.6,21.3,45,1\n250,1008.6,21.3,45,0\n"
            b"250,1008.6,21.3,45,1\n")
    Select(page.find_element(By.ID, "batch-sub")).select_by_value("lfe")
    options = ["--mode", "1", "--s", "1e-12", "--c0", "0.0312", "--c1", "119.84", "--c2", "-2.137", "--c3", "0.352",
               "--pn", "1013.25hPa", "--Tn", "0C", "--rhn", "0"]
    box = page.find_element(By.ID, "batch-options")
    box.clear()
    box.send_keys(" ".join(options))
    drop_file(page, "lfe.csv", data)
    wait_batch(page)
    (tmp_path / "lfe.csv").write_bytes(data)
    r = native("lfe", "--input", "lfe.csv", *options, "--output", "lfe-kavlon.csv", cwd=tmp_path)
    assert r.returncode == 3
    assert downloaded(page, "dl-csv") == (tmp_path / "lfe-kavlon.csv").read_bytes()
    shown = page.find_elements(By.CSS_SELECTOR, "#batch-messages p")
    assert [(p.get_attribute("class"), p.text) for p in shown] == [("error", l) for l in r.stderr.splitlines()]
    assert "3 rows computed" in page.find_element(By.ID, "batch-summary").text
    assert "1 of them refused by the library" in page.find_element(By.ID, "batch-summary").text
    rows = page.find_elements(By.CSS_SELECTOR, "#batch-preview tbody tr")
    assert [r.get_attribute("class") for r in rows] == ["", "failed", ""]


def test_preview_is_read_with_the_files_separator(page):
    """The German file's results (';', decimal comma) shown in their cells."""
    Select(page.find_element(By.ID, "batch-sub")).select_by_value("nozzle")
    drop_file(page, "messung.csv", GERMAN.read_bytes())
    wait_batch(page)
    head = [c.text for c in page.find_elements(By.CSS_SELECTOR, "#batch-preview thead th")]
    first = [c.text for c in page.find_elements(By.CSS_SELECTOR, "#batch-preview tbody tr:first-child td")]
    assert len(head) == len(first) > 5 and "Qv[m3/h]" in head
    qv = first[head.index("Qv[m3/h]")]
    assert re.fullmatch(r"\d+,\d+", qv), qv


NAME_CASES = [("Messung (1).csv", '"Messung (1).csv"'), ("--help.csv", "--input=--help.csv")]


@pytest.mark.parametrize("name,shown", NAME_CASES, ids=["parentheses", "leading-dashes"])
def test_file_names_kept(page, tmp_path, name, shown):
    """A file name is kept as it is; one beginning with '-' is not taken as
    an option; the command line shown quotes it for cmd and a shell alike."""
    Select(page.find_element(By.ID, "batch-sub")).select_by_value("density")
    data = b"p[hPa],T[C],rh[%]\n1013.25,20,50\n"
    drop_file(page, name, data)
    wait_batch(page)
    stem = name[:-4]
    assert page.find_element(By.ID, "dl-csv").get_attribute("download") == stem + "-kavlon.csv"
    assert shown in page.find_element(By.ID, "batch-summary").text
    (tmp_path / name).write_bytes(data)
    r = native("density", "--input=" + name, "--pass-all", "--output=" + stem + "-kavlon.csv", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert downloaded(page, "dl-csv") == (tmp_path / (stem + "-kavlon.csv")).read_bytes()


def test_typed_options_are_kept(page):
    sub = Select(page.find_element(By.ID, "batch-sub"))
    sub.select_by_value("density")
    box = page.find_element(By.ID, "batch-options")
    box.clear()
    box.send_keys("--pass-all --missing skip")
    sub.select_by_value("lfe")
    sub.select_by_value("density")
    assert box.get_attribute("value") == "--pass-all --missing skip"


def big_file(tmp_path, rows):
    import random
    rnd = random.Random(3)
    lines = ["p[hPa],T[C],rh[%]"] + [f"{rnd.uniform(950, 1050):.2f},{rnd.uniform(15, 25):.2f},{rnd.uniform(20, 60):.1f}"
                                     for _ in range(rows)]
    path = tmp_path / "big.csv"
    path.write_text("\n".join(lines) + "\n")
    return path


def test_large_file_in_a_worker_with_progress_and_cancel(page, tmp_path):
    """A file of 4·10⁵ rows (13 MB; its results past the 2 MiB at which
    they go to the page in blocks): computed in workers, the page answering and the
    progress of both runs shown meanwhile; its results and its file for
    Excel the tool's byte for byte, though each came to the page in blocks
    (never as the whole file's bytes) and the modules' memory is what it was
    before the file.  A second run cancelled: nothing offered, and the next
    file computed."""
    path = big_file(tmp_path, 400000)
    Select(page.find_element(By.ID, "batch-sub")).select_by_value("density")
    page.find_element(By.ID, "batch-file").send_keys(str(path))
    seen = set()
    deadline = time.time() + 60
    while time.time() < deadline and not page.find_element(By.ID, "batch-result").is_displayed():
        # The page answers while the workers compute.
        seen.add(page.execute_script("return document.getElementById('batch-progress').hidden ? '' :"
                                     " document.getElementById('batch-progress-text').textContent"))
        time.sleep(0.05)
    assert page.execute_script("return window.kavlon.usesWorker()")
    progress = [re.fullmatch(r"Results: (\d+) % read, the file for Excel: (\d+) % read", t) for t in seen]
    assert any(m and 0 < int(m[1]) < 100 for m in progress), seen
    r = native("density", "--input", "big.csv", "--pass-all", "--output", "big-kavlon.csv", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    r = native("density", "--input", "big.csv", "--pass-all", "--excel", "--output", "big-kavlon-excel.csv",
               "--no-meta", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    csv = downloaded(page, "dl-csv")
    assert csv == (tmp_path / "big-kavlon.csv").read_bytes()
    excel = downloaded(page, "dl-excel")
    assert excel == (tmp_path / "big-kavlon-excel.csv").read_bytes()
    assert "400000 rows computed" in page.find_element(By.ID, "batch-summary").text
    # Memory flat with the rows: the results and the file for Excel came in
    # Blobs of 1 MiB (the page received as bytes no more than the 2 MiB a
    # worker keeps of a file before it streams it), and the modules did not
    # grow.
    stats = page.execute_script("return window.kavlon.batchStats()")
    block = 1 << 20
    assert stats["held"] <= 2 << 20 < len(csv), stats
    assert stats["parts"] == -(-max(len(csv), len(excel)) // block), stats
    assert stats["heapAfter"] == stats["heap"], stats
    # Cancelled while it runs.
    page.find_element(By.ID, "batch-file").send_keys(str(path))
    WebDriverWait(page, 20).until(lambda d: d.find_element(By.ID, "batch-progress").is_displayed())
    page.find_element(By.ID, "batch-cancel").click()
    WebDriverWait(page, 20).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#batch-messages p"))
    assert page.find_element(By.CSS_SELECTOR, "#batch-messages p").text == "big.csv: cancelled; nothing was written."
    assert not page.find_element(By.ID, "batch-result").is_displayed()
    assert not page.find_element(By.ID, "batch-progress").is_displayed()
    drop_file(page, "small.csv", b"p[hPa],T[C],rh[%]\n1013.25,20,50\n")
    wait_batch(page)
    assert "1 rows computed" in page.find_element(By.ID, "batch-summary").text


# --- Keyboard, labels, identity, nothing from the network. --------------------

def accessible_name(page, el):
    label_for = el.get_attribute("id") and page.find_elements(By.CSS_SELECTOR, f"label[for='{el.get_attribute('id')}']")
    return ((label_for[0].get_attribute("textContent") if label_for else "") or el.get_attribute("aria-label")
            or el.get_attribute("textContent"))


def test_every_control_has_a_label(page):
    controls = page.find_elements(By.CSS_SELECTOR, "input, select, button, a[href]")
    assert len(controls) > 40
    unnamed = [c.get_attribute("outerHTML")[:80] for c in controls if not accessible_name(page, c).strip()]
    assert unnamed == []


def test_keyboard_only(page):
    """From the top of the page with Tab, arrow keys and Enter only: the
    density form recomputed, the nozzle tab reached."""
    # Key presses go to whatever has the focus, as from a keyboard.
    keys = lambda *k: ActionChains(page).send_keys(*k).perform()
    page.execute_script("document.activeElement.blur(); window.scrollTo(0, 0)")
    active = lambda: page.switch_to.active_element.get_attribute("id")
    for _ in range(10):
        if active() == "density-p":
            break
        keys(Keys.TAB)
    assert active() == "density-p"
    ActionChains(page).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).perform()
    keys("990 hPa")
    keys(Keys.ENTER)
    ref = native("density", "--p", "990 hPa", "--T", "20°C", "--rh", "50%", "--json")
    assert page.find_element(By.ID, "density-result-rho").text == row_texts(ref.stdout)["rho"]
    # Back to the tab list (Shift+Tab), then the arrow keys.
    for _ in range(5):
        if active() == "tab-density":
            break
        ActionChains(page).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    assert active() == "tab-density"
    keys(Keys.ARROW_RIGHT)
    keys(Keys.ARROW_RIGHT)
    assert active() == "tab-nozzle"
    assert page.find_element(By.ID, "panel-nozzle").is_displayed()
    assert not page.find_element(By.ID, "panel-density").is_displayed()
    keys(Keys.TAB)
    assert active() == "nozzle-p"
    screenshot(page, "keyboard-nozzle")


def test_identity_of_what_computed(page):
    version = native("--version").stdout.split()[-1]
    assert page.find_element(By.ID, "id-version").text == version
    assert re.fullmatch(r"[0-9a-f]{40}(\+changes)?|unknown", page.find_element(By.ID, "id-commit").text)
    html = PAGE.read_text(encoding="utf-8")
    b64 = re.search(r'id="kavlon-module">([^<]+)<', html).group(1)
    digest = hashlib.sha256(base64.b64decode(b64)).hexdigest()
    assert page.find_element(By.ID, "id-hash").text == f"{digest} (recomputed here: the same)"


def test_nothing_is_loaded_from_anywhere(page):
    assert page.execute_script("return performance.getEntriesByType('resource').length") == 0
    refs = page.execute_script(
        "return Array.from(document.querySelectorAll('[src],[href]'), e => e.getAttribute('src') || e.getAttribute('href'))")
    assert all(r.startswith(("blob:", "#")) for r in refs), refs
    screenshot(page, "page")


# --- Numbers read and written as the tool does. --------------------------------

def run_in_page(page, name, data, args):
    """kavlon ARGS in the page on the file NAME holding DATA: (status,
    stdout, stderr, the output file's bytes or None)."""
    r = page.execute_script("""
        const [name, b64, args] = arguments;
        const FS = window.kavlonFS();
        const bin = atob(b64), bytes = new Uint8Array(bin.length);
        for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
        for (const f of FS.readdir('/work')) if (f !== '.' && f !== '..') FS.unlink('/work/' + f);
        FS.writeFile('/work/' + name, bytes);
        const r = window.kavlon.tool(args);
        let out = null;
        if (FS.analyzePath('/work/out.csv').exists) {
            const o = FS.readFile('/work/out.csv');
            let s = ''; for (let i = 0; i < o.length; i += 0x8000) s += String.fromCharCode.apply(null, o.subarray(i, i + 0x8000));
            out = btoa(s);
        }
        return [r.status, r.out.join('\\n'), r.err.join('\\n'), out];""", name, base64.b64encode(data).decode(), args)
    return r[0], r[1], r[2], None if r[3] is None else base64.b64decode(r[3])


# Texts of numbers at the edges of reading (signs, points, exponents,
# beyond the range of double, subnormal, hexadecimal, not numbers) and
# states whose results sit at the edges of writing (subnormal, huge, the
# change between fixed and exponent form near 1e21, negative zero).
EDGE_TEXTS = ["1013.25", "+1013.25", "-1013.25", ".5", "5.", "1e5", "1E+05", "1e-5", "1e", "1e+", "0x1p3", "1e400",
              "-1e400", "4.9e-324", "2.2250738585072011e-308", "1e-320", "-0", "0", "00012.5000", "nan", "inf",
              "1.7976931348623157e308", "123456789012345678901", "9007199254740993", "0.1", "1.2.3", "",
              "1013.25 ", " 1013.25", "1e-300", "1e300", "3.0000000000000004", "7e22", "1e21", "1e22", "999999999999999999999"]


# Each text in the file's own decimal mark (a comma file gets 1013,25 and
# 1,2,3); a text in the other mark ("1,5" in a point file) is whatever the
# tool makes of it (refused, or its row left empty), and so the page.
MARK_CASES = [("point", False, False), ("comma", True, False), ("other-mark-refused", False, True)]


@pytest.mark.parametrize("name,decimal_comma,other", MARK_CASES, ids=[c[0] for c in MARK_CASES])
def test_numbers_are_read_and_written_as_by_the_tool(page, tmp_path, name, decimal_comma, other):
    sep = ";" if decimal_comma else ","
    swap = (lambda t: t.translate(str.maketrans(".,", ",."))) if decimal_comma else (lambda t: t)
    cell = lambda t: f'"{t}"' if sep in t else t
    texts = [swap(t) for t in EDGE_TEXTS] + (["1,5"] if other else [])
    rows = [f"p[Pa]{sep}T[K]{sep}rh"] + [f"{cell(t)}{sep}{swap('293.15')}{sep}{swap('0.5')}" for t in texts]
    data = ("\n".join(rows) + "\n").encode()
    args = ["density", "--input", "in.csv", "--missing", "empty", "--output", "out.csv", "--no-meta"]
    if decimal_comma:
        args.append("--decimal-comma")
    status, out, err, page_file = run_in_page(page, "in.csv", data, args)
    (tmp_path / "in.csv").write_bytes(data)
    ref = native(*args, cwd=tmp_path)
    if not other:
        assert ref.returncode == 0, ref.stderr
    assert (status, err) == (ref.returncode, ref.stderr.rstrip("\n"))
    written = tmp_path / "out.csv"
    assert page_file == (written.read_bytes() if written.exists() else None)


def test_many_results_written_as_by_the_tool(page, tmp_path):
    """20 000 pseudo-random states through the nozzle, with nozzle constants
    from 1e-25 to 1e25 m3/s: 60 000 results, each the shortest text that
    reads back, in fixed or exponent form (an integer near 1e21 in all its
    digits), as the tool writes it."""
    import random
    rnd = random.Random(7)
    rows = ["p[hPa],T[C],rh[%],K[m3/s]"] + [
        f"{rnd.uniform(200, 10000):.6g},{rnd.uniform(-40, 150):.5g},{rnd.uniform(0, 100):.4g},{10 ** rnd.uniform(-25, 25):.17g}"
        for _ in range(20000)]
    data = ("\n".join(rows) + "\n").encode()
    args = ["nozzle", "--input", "in.csv", "--k", "3.6e-9", "--pn", "1013.25hPa", "--Tn", "0C", "--rhn", "0",
            "--output", "out.csv", "--no-meta"]
    status, out, err, page_file = run_in_page(page, "in.csv", data, args)
    (tmp_path / "in.csv").write_bytes(data)
    ref = native(*args, cwd=tmp_path)
    assert (status, err) == (ref.returncode, ref.stderr.rstrip("\n"))
    assert page_file == (tmp_path / "out.csv").read_bytes()


def test_state_table_comparison_catches_one_changed_bit(page, tmp_path):
    """The comparison the state-table test relies on, shown to fail on a
    table whose one result differs by one ulp from the Linux run."""
    linux = tmp_path / "linux.txt"
    with open(linux, "w") as f:
        subprocess.run([STATES, "100"], stdout=f, check=True)
    lines = linux.read_text().splitlines()
    i = next(k for k, l in enumerate(lines) if " DensityAir " in l and not is_nan(l.split()[3]))
    f = lines[i].split()
    f[3] = f"{int(f[3], 16) ^ 1:016x}"
    lines[i] = " ".join(f)
    changed = tmp_path / "changed.txt"
    changed.write_text("\n".join(lines) + "\n")
    r = subprocess.run([sys.executable, COMPARE, "--max-ulp", "0", str(changed), str(linux)], capture_output=True, text=True)
    assert r.returncode == 1 and "1 ulp" in r.stdout


# --- Uncertainty. ---------------------------------------------------------------

def budgets_as_texts(json_out):
    """The tool's `budgets` of its single row, every number as the text it
    wrote (nlohmann's shortest round trip), not as Python re-reads it."""
    return json.loads(json_out, parse_float=str, parse_int=str)["budgets"][0]


def cell_texts(page, element, rows):
    """The texts of the cells of the rows (a selector) under element, in one
    call to the browser."""
    return page.execute_script(
        "return Array.from(arguments[0].querySelectorAll(arguments[1]),"
        " tr => Array.from(tr.querySelectorAll('th, td'), c => c.innerText))", element, rows)


def fill_uncertainty(page, form, fields):
    page.find_element(By.ID, f"tab-{form}").click()
    for q, (text, unit, dist) in fields.items():
        box = page.find_element(By.ID, f"{form}-u-{q}")
        box.clear()
        box.send_keys(text)
        Select(page.find_element(By.ID, f"{form}-u-{q}-unit")).select_by_value(unit)
        Select(page.find_element(By.ID, f"{form}-dist-{q}")).select_by_value(dist)


# (form, values as in FORM_CASES, uncertainties {q: (text, unit chosen,
# distribution)}, the tool's arguments that mean the same).
BUDGET_CASES = [
    ("density", "density", {"p": ("1013.25", "hPa"), "T": ("20", "°C"), "rh": ("50", "%")},
     {"p": ("5", "Pa", "normal"), "T": ("0.02 K", "°C", "normal"), "rh": ("1", "%", "rect")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50%", "--u-p", "5Pa", "--u-T", "0.02 K", "--u-rh", "1%",
      "--dist-rh", "rect"]),
    ("nozzle", "nozzle", {"p": ("2", "bar"), "T": ("20", "°C"), "rh": ("50", "%")},
     {"p": ("0.5", "hPa", "normal"), "T": ("0.05", "°C", "tri"), "rh": ("2", "%", "normal"),
      "K": ("0.0125", "m3/h", "normal"), "Tn": ("0", "°C", "normal")},
     ["--p", "2bar", "--T", "20°C", "--rh", "50%", *NOZZLE_REST, "--u-p", "0.5hPa", "--u-T", "0.05°C",
      "--dist-T", "tri", "--u-rh", "2%", "--u-K", "0.0125m3/h", "--u-Tn", "0°C"]),
    ("viscosity", "viscosity", {"p": ("1013.25", "hPa"), "T": ("20", "°C"), "rh": ("0.5", "")},
     {"T": ("0.1", "K", "u"), "rh": ("0.03", "", "normal")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "0.5", "--u-T", "0.1K", "--dist-T", "u", "--u-rh", "0.03"]),
    ("lfe", "lfe", {"dp": ("250", "Pa"), "p": ("1008.6", "hPa"), "T": ("21.3", "°C"), "rh": ("45", "%")},
     {"dp": ("0.25 Pa", "hPa", "normal"), "p": ("0.1", "hPa", "rect"), "c1": ("0.12", "", "normal")},
     ["--dp", "250Pa", "--p", "1008.6hPa", "--T", "21.3°C", "--rh", "45%", *LFE_REST, "--u-dp", "0.25 Pa",
      "--u-p", "0.1hPa", "--dist-p", "rect", "--u-c1", "0.12"]),
    # An edition from a dew point with a CO2 fraction: the formula's own u_r
    # is the budget's last input.
    ("density-dew-point-cipm-2007", "density",
     {"humidity": "Td", "equation": "cipm-2007", "p": ("1013.25", "hPa"), "T": ("20", "°C"), "Td": ("9.27", "°C"),
      "co2": ("450", "ppm")},
     {"p": ("5", "Pa", "normal"), "T": ("0.02", "K", "normal"), "Td": ("0.1", "K", "tri"), "co2": ("50", "ppm", "rect")},
     ["--p", "1013.25hPa", "--T", "20°C", "--Td", "9.27°C", "--co2", "450ppm", "--equation", "cipm-2007", "--u-p", "5Pa",
      "--u-T", "0.02K", "--u-Td", "0.1K", "--dist-Td", "tri", "--u-co2", "50ppm", "--dist-co2", "rect"]),
]


@pytest.mark.parametrize("name,form,fields,ufields,args", BUDGET_CASES, ids=[c[0] for c in BUDGET_CASES])
def test_budget_in_the_page_is_the_tools(page, name, form, fields, ufields, args):
    """The uncertainties typed beside the inputs: u, U and k beside each
    result and the budget table of each result are the tool's `--budget
    --json` output, number for number as the tool wrote them; the chart has
    one bar per input of the budget, in its order."""
    page.find_element(By.ID, f"tab-{form}").click()
    # The choices first: they show the rows of the quantities.
    fill(page, form, {q: v for q, v in fields.items() if isinstance(v, (str, bool))})
    fill_uncertainty(page, form, ufields)
    fill(page, form, fields)
    ref = native(form, *args, "--budget", "--json")
    assert ref.returncode == 0, ref.stderr
    texts = row_texts(ref.stdout)
    budgets = budgets_as_texts(ref.stdout)
    corr = [b["correlation"] for b in budgets if "correlation" in b]
    budgets = [b for b in budgets if "correlation" not in b]
    if form == "nozzle":
        # The three flows share every input: their correlation matrix.
        assert len(corr) == 1 and len(budgets) == 3
        table = page.find_element(By.ID, f"{form}-correlation")
        assert [r[1:] for r in cell_texts(page, table, "tbody tr")] == corr[0]
    assert [p.text for p in page.find_elements(By.CSS_SELECTOR, f"#{form}-warnings p")] == []
    for b in budgets:
        y = b["result"]
        assert page.find_element(By.ID, f"{form}-result-{y}").text == texts[y]
        for w in "uUk":
            assert page.find_element(By.ID, f"{form}-result-{w}-{y}").text == texts[f"{w}({y})"]
        sec = page.find_element(By.ID, f"{form}-budget-{y}")
        rows = cell_texts(page, sec, "tbody tr")
        want = [[r["quantity"], r.get("unit", ""), r["value"], r["u"], r["distribution"], r["sensitivity"], r["contribution"],
                 r["share"], "inf" if r["dof"] is None else r["dof"]] for r in b["inputs"]]
        assert rows == want
        foot = dict(cell_texts(page, sec, "tfoot tr"))
        assert foot["y"] == b["value"] and foot["u_c(y)"] == b["u"] and foot["k"] == b["k"]
        assert foot["U = k u_c(y)"] == b["U"] and foot["p"] == b["p"]
        assert foot["nu_eff"] == ("inf" if b["dof"] is None else b["dof"])
        bars = sec.find_elements(By.CSS_SELECTOR, "svg g.bar")
        assert [g.get_attribute("data-quantity") for g in bars] == [r["quantity"] for r in b["inputs"]]
        # Each bar's length is its contribution's, signed, from one zero line.
        widths = [float(g.find_element(By.TAG_NAME, "rect").get_attribute("width")) for g in bars]
        big = max(abs(float(r["contribution"])) for r in b["inputs"])
        for w, r in zip(widths, b["inputs"]):
            c = abs(float(r["contribution"]))
            assert (w == 0) == (c == 0)
            if c and c > big * 1e-3:
                assert w / max(widths) == pytest.approx(c / big, rel=1e-9)
    # The command shown repeats the calculation.
    shown = page.find_element(By.CSS_SELECTOR, f"#{form}-results .export").text
    assert "--budget" in shown
    assert all(a in shown.split() for a in args if a.startswith(("--u-", "--dist-")))
    page.find_element(By.ID, f"{form}-budget").location_once_scrolled_into_view
    screenshot(page, f"budget-{name}")


# An uncertainty with a forgotten unit, warned as for a value: (form,
# values, uncertainties, the tool's arguments, the warning expected).
UNC_SLIP_CASES = [
    ("humidity-fraction-with-percent-chosen", "density", {"rh": ("50", "%")}, {"rh": ("0.02", "%", "normal")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50%", "--u-rh", "0.02%"],
     "The uncertainty 0.02 % is 0.0002 as a fraction: was it the fraction 0.02 (2 %)? Choose “fraction” beside it "
     "if so. Computed as given."),
    ("pressure-in-hPa-bare", "density", {"p": ("1013.25", "hPa")}, {"p": ("0.05", "", "normal")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50%", "--u-p", "0.05"], 
     "The uncertainty 0.05 has no unit: taken as 0.05 Pa, but p is in hPa: was it in hPa? "
     "(choose its unit in the list or type it). Computed anyway."),
    ("humidity-in-percent-bare", "density", {"rh": ("50", "%")}, {"rh": ("2", "", "normal")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "50%", "--u-rh", "2"], 
     "The uncertainty 2 has no unit: taken as the fraction 2, but rh is in %: was it in %? "
     "(choose its unit in the list or type it). Computed anyway."),
    ("humidity-percent-as-fraction", "density", {"rh": ("0.5", "")}, {"rh": ("2", "", "normal")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rh", "0.5", "--u-rh", "2"],
     "The uncertainty 2 is 0.1 or more (a fraction: 0.1 = 10 %rh): was it in percent (%)? "
     "(choose its unit in the list or type it). Computed anyway."),
]


@pytest.mark.parametrize("name,form,fields,ufields,args,warning", UNC_SLIP_CASES, ids=[c[0] for c in UNC_SLIP_CASES])
def test_uncertainty_unit_slip_is_warned(page, name, form, fields, ufields, args, warning):
    page.find_element(By.ID, f"tab-{form}").click()
    fill_uncertainty(page, form, ufields)
    fill(page, form, fields)
    ref = native(form, *args, "--budget", "--json")
    assert ref.returncode == 0, ref.stderr
    beside, general = messages(page, form)
    assert general == [] and list(beside) == [list(ufields)[0]]
    assert beside[list(ufields)[0]] == ["warning", warning]
    assert page.find_element(By.ID, f"{form}-result-u-rho").text == row_texts(ref.stdout)["u(rho)"]


def test_uncertainty_error_is_shown_beside_it(page):
    """A negative uncertainty is refused (as by the tool): the words beside
    its field, which is marked and focused; no result and no budget."""
    fill_uncertainty(page, "density", {"p": ("-5", "Pa", "normal")})
    fill(page, "density", {"p": ("1013.25", "hPa")})
    ref = native("density", "--p", "1013.25hPa", "--T", "20°C", "--rh", "50%", "--u-p", "-5Pa", "--budget", "--json")
    assert ref.returncode == 2
    assert messages(page, "density") == ({"p": ["error", "An uncertainty is 0 or more: -5 is not one."]}, [])
    box = page.find_element(By.ID, "density-u-p")
    assert box.get_attribute("aria-invalid") == "true" and page.switch_to.active_element == box
    assert page.find_element(By.ID, "density-results").text == ""
    assert page.find_element(By.ID, "density-budget").text == ""


def test_budget_bars_by_keyboard(page):
    """Each bar of the chart is reached with Tab and names its input, its
    contribution and share."""
    fill_uncertainty(page, "density", {"p": ("5", "Pa", "normal"), "T": ("0.02", "K", "normal")})
    fill(page, "density", {})
    bars = page.find_elements(By.CSS_SELECTOR, "#density-budget svg g.bar")
    assert len(bars) == 3
    page.execute_script("arguments[0].focus()", page.find_element(By.CSS_SELECTOR, "#density-results button.copy"))
    names = []
    for _ in range(12):
        ActionChains(page).send_keys(Keys.TAB).perform()
        el = page.switch_to.active_element
        if el.get_attribute("class") == "bar":
            names.append(el.get_attribute("aria-label"))
    assert [n.split(":")[0] for n in names] == ["p", "T", "rh"]
    assert all("contribution" in n and "% of u_c squared" in n for n in names)


# --- Accessibility and screens. -------------------------------------------------

AXE = pathlib.Path(os.environ.get("KAVLON_AXE", ROOT / "web" / "tests" / "node_modules" / "axe-core" / "axe.min.js"))


def axe_violations(page):
    """axe-core's rules (WCAG 2.1 A and AA and its best practices) over the
    whole page: [(rule, impact, [the elements])]."""
    if not page.execute_script("return !!window.axe"):
        page.execute_script(AXE.read_text(encoding="utf-8"))
    result = page.execute_async_script("""
        const done = arguments[0];
        axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations.map(
            v => [v.id, v.impact, v.nodes.map(n => n.target.join(' ') + ': ' + n.failureSummary)])),
            e => done('ERROR ' + e));""")
    assert not isinstance(result, str), result
    return result


def show_everything(page):
    """Each form with a budget, the file of states with its preview: what
    the rules should see."""
    fill_uncertainty(page, "density", {"p": ("5", "Pa", "normal"), "T": ("0.02", "K", "rect")})
    fill(page, "density", {})
    fill_uncertainty(page, "nozzle", {"p": ("0.5", "hPa", "normal"), "K": ("0.0125", "m3/h", "normal")})
    fill(page, "nozzle", {})
    fill(page, "lfe", {"d": ("0", "")})
    Select(page.find_element(By.ID, "batch-sub")).select_by_value("nozzle")
    drop_file(page, "messung.csv", GERMAN.read_bytes())
    wait_batch(page)


def emulate(page, width=None, scale=1, media="", dark=False):
    if width is None:
        page.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    else:
        page.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": 900, "deviceScaleFactor": scale, "mobile": False})
    page.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "media": media, "features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})


@pytest.mark.parametrize("dark", [False, True], ids=["light", "dark"])
def test_no_accessibility_violations(page, dark):
    """axe-core finds nothing, in light and dark mode, with every part of
    the page shown (budgets, an error, the preview) and in each tab."""
    try:
        emulate(page, dark=dark)
        show_everything(page)
        found = []
        for tab in ("density", "nozzle", "lfe", "info"):
            page.find_element(By.ID, f"tab-{tab}").click()
            found += [v for v in axe_violations(page) if v not in found]
        screenshot(page, "dark" if dark else "light")
        # The humidity as a dew point at another pressure, its phase box,
        # the edition with its CO2 field, the ranges beside the result; then
        # the refusal of a dew point below 0 °C beside its field.
        fill(page, "density", {"humidity": "Td", "variant": "h", "supercooled": True, "equation": "cipm-2007",
                               "Td": ("-5", "°C"), "ph": ("2", "bar"), "co2": ("420", "ppm")})
        found += [v for v in axe_violations(page) if v not in found]
        fill(page, "density", {"supercooled": False})
        found += [v for v in axe_violations(page) if v not in found]
    finally:
        emulate(page)
    assert found == [], json.dumps(found, indent=1, ensure_ascii=False)


# The screens: (name, CSS width, device scale, media).  A 1280 px window at
# 200 % zoom lays the page out 640 CSS pixels wide, with pixels twice as big.
SCREENS = [
    ("phone-375px", 375, 3, ""),
    ("narrowest-320px", 320, 2, ""),
    ("zoom-200-percent", 640, 2, ""),
    ("wide-1920px", 1920, 1, ""),
]


@pytest.mark.parametrize("name,width,scale,media", SCREENS, ids=[s[0] for s in SCREENS])
def test_no_sideways_scrolling(page, name, width, scale, media):
    """The document is never wider than the window: tables scroll inside
    their box (which Tab reaches), the rest wraps."""
    try:
        show_everything(page)
        emulate(page, width, scale, media)
        wide = {}
        for tab in ("density", "nozzle", "lfe", "viscosity", "info"):
            page.find_element(By.ID, f"tab-{tab}").click()
            w = page.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
            if w[0] > w[1]:
                wide[tab] = w
            if tab == "nozzle":
                screenshot(page, f"screen-{name}")
        # Each box that scrolls is reached by the keyboard.
        unreachable = page.execute_script("""
            return Array.from(document.querySelectorAll('*')).filter(e => e.offsetParent !== null
                && e.scrollWidth > e.clientWidth + 1 && ['auto', 'scroll'].includes(getComputedStyle(e).overflowX)
                && e.tabIndex < 0 && !e.querySelector('input, select, button, a[href], [tabindex]'))
                .map(e => e.id || e.className);""")
    finally:
        emulate(page)
    assert wide == {} and unreachable == []


def test_printed_result_sheet_is_one_page(page, tmp_path):
    """Printed (A4): the computation with its inputs, results, budget, the
    date and what computed, on one page, no wider than the paper."""
    fill_uncertainty(page, "nozzle", {"p": ("0.5", "hPa", "normal"), "T": ("0.05", "°C", "tri"),
                                      "K": ("0.0125", "m3/h", "normal")})
    fill(page, "nozzle", {})
    try:
        emulate(page, media="print")
        w = page.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
        shown = page.execute_script("return document.body.innerText")
        screenshot(page, "print")
    finally:
        emulate(page)
    assert w[0] <= w[1]
    assert not re.search(r"\bCompute\b", shown) and "A file of states" not in shown
    for part in ("Budget of Qv", "Module SHA-256", "Printed", page.find_element(By.ID, "nozzle-result-Qv").text):
        assert part in shown
    pdf = base64.b64decode(page.execute_cdp_cmd("Page.printToPDF", {
        "paperWidth": 8.27, "paperHeight": 11.69, "preferCSSPageSize": True})["data"])
    (ARTIFACTS / "print.pdf").write_bytes(pdf)
    assert len(re.findall(rb"/Type\s*/Page[^s]", pdf)) == 1


# --- The other exports. ------------------------------------------------------------

VARIANT_CASES = [
    ("density-humidity-elsewhere", "density", "h", {"rhh": ("40", "%"), "ph": ("1", "bar"), "Th": ("22", "°C")},
     ["--p", "1013.25hPa", "--T", "20°C", "--rhh", "40%", "--ph", "1bar", "--Th", "22°C"], "DensityAirH"),
    ("viscosity-dry", "viscosity", "dry", {"T": ("20", "°C")}, ["--T", "20°C"], "ViscosityDryAirKW2"),
    ("viscosity-humidity-at-Th", "viscosity", "h", {"T": ("40", "°C"), "Th": ("20", "°C"), "rhh": ("60", "%")},
     ["--p", "1013.25hPa", "--T", "40°C", "--Th", "20°C", "--rhh", "60%"], "ViscosityHumAirKWH"),
]


@pytest.mark.parametrize("name,form,variant,fields,args,export", VARIANT_CASES, ids=[c[0] for c in VARIANT_CASES])
def test_every_export_has_a_form(page, name, form, variant, fields, args, export):
    page.find_element(By.ID, f"tab-{form}").click()
    Select(page.find_element(By.ID, f"{form}-variant")).select_by_value(variant)
    fill(page, form, fields)
    ref = native(form, *args, "--json")
    assert ref.returncode == 0, ref.stderr
    meta = json.loads(ref.stdout)["meta"]
    assert meta["export"] == export
    texts = row_texts(ref.stdout)
    for r in meta["results"]:
        assert page.find_element(By.ID, f"{form}-result-{r['name']}").text == texts[r["name"]]
    assert f"Computed by {export}" in page.find_element(By.CSS_SELECTOR, f"#{form}-results .export").text
    hidden = [q for q in ("p", "T", "rh", "rhh", "ph", "Th")
              if page.find_elements(By.ID, f"{form}-row-{q}") and not page.find_element(By.ID, f"{form}-row-{q}").is_displayed()]
    assert all(f"--{q}" not in args for q in hidden)


def test_info_is_the_librarys_message(page):
    """The Info export inside the page builds its message (no "Error in
    about()!"), as `kavlon info` shows it."""
    page.find_element(By.ID, "tab-info").click()
    text = page.find_element(By.ID, "info-text").text
    assert "Error in about()" not in text
    ref = native("info")
    lines = (ref.stdout + ref.stderr).splitlines()
    shown = text.splitlines()
    assert shown[0] == lines[0] and "KAVLON.DLL INFO" in shown
    # The message after the module's name is the library's own.
    assert shown[shown.index("KAVLON.DLL INFO") + 2:] == lines[lines.index("KAVLON.DLL INFO") + 2:]
    assert shown[shown.index("KAVLON.DLL INFO") + 1] == "kavlon.html (WebAssembly module)"
    assert page.find_element(By.ID, "info-status").text == "Info returned 0: the message was built and shown."


def test_budget_options_are_the_tools(page):
    """Coverage 99 %, a correlation and degrees of freedom typed in the
    form: the budget's numbers are the tool's."""
    page.find_element(By.ID, "tab-nozzle").click()
    fill_uncertainty(page, "nozzle", {"T": ("0.05", "°C", "normal"), "Tn": ("0.05", "°C", "normal"),
                                      "p": ("0.5", "hPa", "normal")})
    page.find_element(By.ID, "nozzle-dof-p").send_keys("12")
    Select(page.find_element(By.ID, "nozzle-coverage")).select_by_value("p:0.99")
    page.find_element(By.ID, "nozzle-corr").send_keys("T,Tn=1")
    fill(page, "nozzle", {})
    ref = native("nozzle", *DEFAULTS["nozzle"], "--u-p", "0.5hPa", "--dof-p", "12", "--u-T", "0.05°C",
                 "--u-Tn", "0.05°C", "--coverage", "0.99", "--corr", "T,Tn=1", "--budget", "--json")
    assert ref.returncode == 0, ref.stderr
    texts = row_texts(ref.stdout)
    for y in ("Qv", "Qm", "Qn"):
        for w in "uUk":
            assert page.find_element(By.ID, f"nozzle-result-{w}-{y}").text == texts[f"{w}({y})"]
    b = budgets_as_texts(ref.stdout)[0]
    foot = dict(cell_texts(page, page.find_element(By.ID, f"nozzle-budget-{b['result']}"), "tfoot tr"))
    assert foot["nu_eff"] == b["dof"] and foot["p"] == b["p"]


def test_monte_carlo_in_the_form_is_the_tools(page):
    """Monte Carlo (adaptive) typed in the form, run in the worker: its
    draws, estimate, u, intervals and the validation of U are the tool's
    texts (the same draws from the same seed)."""
    fill_uncertainty(page, "density", {"p": ("5", "Pa", "normal"), "T": ("0.02", "K", "rect")})
    page.find_element(By.ID, "density-mc").send_keys("0")
    fill(page, "density", {})
    WebDriverWait(page, 60).until(lambda d: d.find_elements(By.ID, "density-mc-rho"))
    ref = native("density", *DEFAULTS["density"], "--u-p", "5Pa", "--u-T", "0.02K", "--dist-T", "rect",
                 "--budget", "--mc", "0", "--json")
    assert ref.returncode == 0, ref.stderr
    mc = budgets_as_texts(ref.stdout)[0]["monte_carlo"]
    shown = dict(cell_texts(page, page.find_element(By.ID, "density-mc-rho"), "tr"))
    assert shown["draws"] == f"{mc['draws']} (adaptive, converged)"
    assert shown["y"] == mc["value"] and shown["u(y)"] == mc["u"]
    assert shown["95 % interval, probabilistically symmetric"] == " … ".join(mc["symmetric"])
    assert shown["the budget's U validated (JCGM 101, 8)"] == ("yes" if mc["validated"] else "no")
    assert page.find_element(By.ID, "density-result-u-rho").text == row_texts(ref.stdout)["u(rho)"]


def test_memory_of_a_large_monte_carlo_is_given_back(page):
    """3·10⁶ draws grow the worker's module from 16 MiB (the draws are held
    for the intervals); the module never gives memory back, so the page ends
    that worker after the run and starts a fresh one for the next."""
    fill_uncertainty(page, "density", {"p": ("5", "Pa", "normal"), "T": ("0.02", "K", "normal")})
    page.find_element(By.ID, "density-mc").send_keys("3000000")
    fill(page, "density", {})
    WebDriverWait(page, 60).until(lambda d: d.find_elements(By.ID, "density-mc-rho"))
    shown = dict(cell_texts(page, page.find_element(By.ID, "density-mc-rho"), "tr"))
    assert shown["draws"].startswith("3000000"), shown
    assert page.execute_script("return window.kavlon.workerMemory()")[0] is None
    drop_file(page, "small.csv", b"p[hPa],T[C],rh[%]\n1013.25,20,50\n")
    wait_batch(page)
    assert "1 rows computed" in page.find_element(By.ID, "batch-summary").text
    assert page.execute_script("return window.kavlon.workerMemory()") == [16 << 20, 16 << 20]


# A state in the address and remembered: (id, uncertainties as in
# fill_uncertainty, the choices and values as in fill, what the address
# holds, the results to be the same).
LINK_CASES = [
    ("rh-with-uncertainty", {"T": ("0.05", "K", "tri")}, {"variant": "state", "p": ("990 hPa", "hPa"), "rh": ("40", "%")},
     ["p=990+hPa", "dist.T=tri"], ["rho", "u-rho"]),
    ("dew-point-at-ph-supercooled-cipm-2007-co2", {},
     {"humidity": "Td", "variant": "h", "supercooled": True, "equation": "cipm-2007", "Td": ("-3", "°C"),
      "ph": ("2", "bar"), "co2": ("420", "ppm")},
     ["humidity=Td", "variant=h", "supercooled=1", "equation=cipm-2007", "Td=-3", "ph=2", "co2=420", "co2.unit=ppm"],
     ["rho", "validity"]),
]


@pytest.mark.parametrize("name,ufields,fields,in_link,same", LINK_CASES, ids=[c[0] for c in LINK_CASES])
def test_a_link_reproduces_the_state_and_the_inputs_are_remembered(page, name, ufields, fields, in_link, same):
    """The address holds the form's state: opened again it shows the same
    inputs and results; opened without it, the inputs last computed come
    back (from localStorage, in this browser only)."""
    fill_uncertainty(page, "density", ufields)
    fill(page, "density", fields)
    link = page.current_url
    assert "#form=density" in link and all(part in link.split("#")[1].split("&") for part in in_link), link
    want = {r: page.find_element(By.ID, f"density-{'result-' if r != 'validity' else ''}{r}").text for r in same}
    inputs = {q: (page.find_element(By.ID, f"density-{q}").is_selected() if isinstance(v, bool)
                  else page.find_element(By.ID, f"density-{q}").get_attribute("value"))
              for q, v in list(fields.items()) + [(f"dist-{q}", "") for q in ufields]}
    for url in (link, PAGE.as_uri()):
        page.get("about:blank")
        page.get(url)
        page.execute_async_script("const done = arguments[0]; window.kavlon.ready.then(() => done(true));")
        for q, v in inputs.items():
            el = page.find_element(By.ID, f"density-{q}")
            assert (el.is_selected() if isinstance(v, bool) else el.get_attribute("value")) == v, q
        for r, text in want.items():
            assert page.find_element(By.ID, f"density-{'result-' if r != 'validity' else ''}{r}").text == text, r
    # Nothing else stored.
    keys = page.execute_script("return Object.keys(localStorage).sort()")
    assert keys == ["kavlon.inputs.density", "kavlon.inputs.lfe", "kavlon.inputs.nozzle", "kavlon.inputs.viscosity"]


# All results copied as a table: (id, form, decimal mark, the choices and
# values as in fill, the lines expected after the results' own: a density
# after an edition names it and the ranges the state left).
COPY_CASES = [
    ("nozzle-comma", "nozzle", ",", {}, []),
    ("density-frost-point-cipm-2007-comma", "density", ",",
     {"humidity": "Tf", "equation": "cipm-2007", "p": ("7", "bar"), "Tf": ("-40", "°C")},
     ["equation\tCIPM-2007 from the frost point Tf",
      "note\tOutside the range of the CIPM density equation (600 hPa ≤ p ≤ 1100 hPa): computed anyway, the formula extrapolated."]),
]


@pytest.mark.parametrize("name,form,mark,fields,after", COPY_CASES, ids=[c[0] for c in COPY_CASES])
def test_all_results_copied_as_a_table_in_the_decimal_mark(page_marked, name, form, mark, fields, after):
    page = page_marked
    page.execute_cdp_cmd("Browser.grantPermissions", {
        "origin": "file://", "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    choose_mark(page, mark)
    fill(page, form, fields)
    page.find_element(By.ID, f"{form}-copy-all").click()
    copied = page.execute_async_script(
        "const done = arguments[0]; navigator.clipboard.readText().then(done, e => done('ERROR ' + e));")
    rows = page.find_elements(By.CSS_SELECTOR, f"#{form}-results tbody tr")
    want = []
    for tr in rows:
        n, v, u = [c.text for c in tr.find_elements(By.TAG_NAME, "td")[:3]]
        want.append("\t".join([n, v.replace(".", mark), u]))
    assert copied.split("\r\n") == want + after + [""]
    first = page.find_element(By.ID, f"{form}-result-{'Qv' if form == 'nozzle' else 'rho'}").text
    assert copied.split("\t")[1] == first.replace(".", mark) and "," in copied.split("\t")[1]


RESULT_UNIT_CASES = [
    ("viscosity-mPa-s", "viscosity", {"eta": "mPa s"}, ["--unit", "eta=mPa s"]),
    ("density-g-per-l", "density", {"rho": "g/cm3"}, ["--unit", "rho=g/cm3"]),
    ("nozzle-l-per-min", "nozzle", {"Qv": "l/min", "Qm": "g/s"}, ["--unit", "Qv=l/min", "--unit", "Qm=g/s"]),
]


@pytest.mark.parametrize("name,form,units,args", RESULT_UNIT_CASES, ids=[c[0] for c in RESULT_UNIT_CASES])
def test_result_units_chosen(page, name, form, units, args):
    """Each result in the unit chosen for it: the tool's numbers and units;
    the plot's point on its curves."""
    page.find_element(By.ID, f"tab-{form}").click()
    for res, unit in units.items():
        Select(page.find_element(By.ID, f"{form}-unit-{res}")).select_by_value(unit)
    fill(page, form, {})
    ref = native(form, *DEFAULTS[form], *args, "--json")
    assert ref.returncode == 0, ref.stderr
    texts = row_texts(ref.stdout)
    shown_units = json.loads(ref.stdout)["units"]
    for res, unit in units.items():
        assert shown_units[res] == unit
        cell = page.find_element(By.ID, f"{form}-result-{res}")
        assert cell.text == texts[res]
        assert cell.find_element(By.XPATH, "following-sibling::td[1]").text == unit
    if form in ("density", "viscosity"):
        # The state (rh 50 %) lies on the curve of rh 50 %, drawn in the same unit.
        plot = page.find_element(By.CSS_SELECTOR, f"#{form}-plot svg")
        c = plot.find_element(By.TAG_NAME, "circle")
        cx, cy = float(c.get_attribute("cx")), float(c.get_attribute("cy"))
        d = plot.find_elements(By.TAG_NAME, "path")[2].get_attribute("d")
        pts = [tuple(map(float, xy.split(","))) for xy in re.findall(r"[ML]([-\d.]+,[-\d.]+)", d)]
        near = min(pts, key=lambda xy: abs(xy[0] - cx))
        assert abs(near[1] - cy) < 10, (near, cy)
