"""The report as one self-contained HTML file: figures embedded as PNG data,
no script, no external resource; laid out to print on A4."""
import base64
import html
import math
import os

CSS = """
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 10pt; margin: 2em auto; max-width: 62em; color: #111; }
h1 { font-size: 17pt; margin-bottom: 0.2em; } h2 { font-size: 13pt; border-bottom: 1px solid #888; margin-top: 1.6em; }
h3 { font-size: 11pt; margin-top: 1.4em; }
table { border-collapse: collapse; margin: 0.6em 0; width: 100%; }
th, td { border: 1px solid #bbb; padding: 2px 5px; vertical-align: top; }
th { background: #eee; text-align: left; }
td.n { text-align: right; font-family: "DejaVu Sans Mono", monospace; white-space: nowrap; }
.pass { color: #05651f; font-weight: bold; } .fail { color: #b00000; font-weight: bold; }
.verdict { font-size: 13pt; padding: 0.4em 0.8em; border: 2px solid; display: inline-block; }
.formula { font-family: "DejaVu Serif", serif; font-size: 11pt; margin: 0.3em 0 0.3em 1.5em; }
.small { font-size: 8.5pt; color: #333; } pre { font-size: 8.5pt; white-space: pre-wrap; }
figure { margin: 0.6em 0; page-break-inside: avoid; } img { max-width: 100%; }
figcaption { font-size: 8.5pt; color: #333; }
section.check { page-break-inside: auto; }
@media print { body { margin: 0; max-width: none; font-size: 9pt; } h2 { page-break-after: avoid; }
  h3 { page-break-after: avoid; } figure, tr { page-break-inside: avoid; } a { color: inherit; text-decoration: none; } }
thead { display: table-header-group; } tfoot { display: table-footer-group; }
.sign td { height: 2.6em; }
@page { size: A4; margin: 15mm 15mm 18mm 15mm;
  @bottom-right { content: "page " counter(page) " of " counter(pages); font-size: 8pt; }
  @bottom-left { content: "Kavlon validation record"; font-size: 8pt; } }
"""


def esc(x):
    return html.escape(str(x))


def num(x, digits=10):
    if x is None:
        return "—"
    if isinstance(x, str):
        return esc(x)
    if isinstance(x, float) and not math.isfinite(x):
        return esc(repr(x))
    return f"{x:.{digits}g}"


def dev(x):
    if x is None:
        return "—"
    return "0" if x == 0 else f"{x:+.2e}"


def tol(x):
    return "0 (exact)" if x == 0 else f"{x:.1e}"


def verdict(ok):
    return '<span class="pass">pass</span>' if ok else '<span class="fail">FAIL</span>'


def img(out_dir, name, caption):
    with open(os.path.join(out_dir, name), "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    return (f'<figure><img alt="{esc(caption)}" src="data:image/png;base64,{data}">'
            f"<figcaption>{esc(caption)} ({esc(name)})</figcaption></figure>")


# ---------------------------------------------------------------------------
def _choice_text(c):
    """The library's choice on this machine (evidence.choice), in words."""
    lists = f"the operating system lists {c.get('os_lists') or 'nothing readable'}"
    if not c.get("routines"):
        return f"{c.get('source') or 'not known'}; {lists}"
    return (f"scalar exports: the {c['routines']} routine; vector kernels: {c.get('kernels') or '—'} "
            f"(the processor runs {c.get('runs') or '—'}); processor: {c.get('processor') or '—'}; "
            f"{lists} (from {c['source']})")


def section_identity(r):
    idn = r["identity"]
    rows = [("Library file", f"{idn['file']} → {idn['real_file']} ({idn['size_bytes']} bytes)"),
            ("Path", idn["path"]), ("SHA-256", f"<code>{idn['sha256']}</code>"),
            ("Version", f"Info shows {idn['version']}; the embedded product is '{idn.get('version_product')}'. "
                        f"One version, written two ways: MAJOR.MINOR.PATCH in the product and the file names "
                        f"(here {(idn.get('version_product') or '').replace('Kavlon ', '')}), MAJOR.MINORPATCH in "
                        f"the FileVersion text that Info shows (here {(idn.get('version_mapping') or {}).get('text')})"
                        + (f"; the DLL's version resource: FileVersion '{idn['version_resource'].get('FileVersion')}', "
                           f"fixed file version {idn['version_resource'].get('fixed_file')}, ProductVersion "
                           f"'{idn['version_resource'].get('ProductVersion')}' (the product line's own number)"
                           if idn.get("version_resource") else "")),
            ("Build identity in the file", (idn.get("embedded_where") or "none found") + ": " +
             "; ".join(f"{k} = {v}" for k, v in (idn.get("embedded") or {}).items())),
            ("Source commit", f"{idn.get('commit') or 'unknown'} (clean tree: {idn.get('clean') or 'unknown'})"
                              + (f"; NOT FOR FILING: built from a modified tree, validated with --allow-dirty; "
                                 f"the change's SHA-256 (git diff HEAD at the build) {idn.get('diff_sha256') or 'not recorded'}"
                                 if idn.get("not_for_filing") else "")),
            ("Called as", idn.get("caller", "")),
            ("Build", f"{idn['build_type'] or 'unknown'} build; build folder: {idn['build_dir'] or 'none (the file alone)'}"),
            ("Compiler", f"{idn['compiler'] or 'unknown'} ({idn['compiler_path'] or '?'}); "
                         f".comment of the file: {', '.join(idn['elf_comment'] or ['—'])}"),
            ("Target", idn["target"]), ("Warnings as errors", idn["werror"] or "—"),
            ("Report made", idn["date"]),
            ("Machine", f"{idn['machine']['host']}: {idn['machine']['system']}, {idn['machine']['machine']}, "
                        f"{idn['machine']['cpu'] or ''}, {idn['machine']['cores']} cores; Python "
                        f"{idn['machine']['python']}; " + ", ".join(f"{k} {v}" for k, v in r['versions'].items())),
            ("Chosen on this machine", _choice_text(idn.get("choice") or {})),
            ("Calls of the library for this report", str(r["calls"]))]
    out = ["<h2 id='identity'>1. Identity</h2><table>"]
    for k, v in rows:
        out.append(f"<tr><th style='width:14em'>{esc(k)}</th><td>{v if k == 'SHA-256' else esc(v)}</td></tr>")
    out.append("</table><h3>Compile flags of the library's sources</h3><table>")
    for k, v in idn["compile_flags"].items():
        out.append(f"<tr><th style='width:14em'>{esc(k)}</th><td><code>{esc(v)}</code></td></tr>")
    if not idn["compile_flags"]:
        out.append("<tr><td>no build folder around the file: the flags above come from the file itself</td></tr>")
    out.append("</table><h3>Exports</h3><p class='small'>Ordinals from the Windows export table "
               "(src/frame/kavlon.def); each name looked up among the file's dynamic symbols.</p><table>"
               "<tr><th>Ordinal</th><th>Export</th><th>in the file</th></tr>")
    for e in idn["exports"]:
        out.append(f"<tr><td class='n'>{e['ordinal']}</td><td><code>{esc(e['name'])}</code></td>"
                   f"<td>{verdict(e['exported'])}</td></tr>")
    out.append("</table><h3>Checks of the file</h3><table><tr><th>Check</th><th>Result</th><th>Detail</th></tr>")
    for c in idn["checks"]:
        out.append(f"<tr><td>{esc(c['check'])}</td><td>{verdict(c['pass'])}</td><td class='small'>{esc(c['detail'])}</td></tr>")
    out.append("</table><h3>The library's information message</h3><pre>" + esc(idn["info_text"]) + "</pre>")
    out.append("<h3>The programs this record ran</h3><table class='small'><thead><tr><th>Role</th><th>Path</th>"
               "<th>Version</th><th>SHA-256</th></tr></thead>")
    for t in r.get("tools", []):
        out.append(f"<tr><td>{esc(t['role'])}</td><td>{esc(t['path'])}</td><td>{esc(t.get('version') or '—')}</td>"
                   f"<td><code>{esc(t.get('sha256') or 'not a file')}</code></td></tr>")
    out.append("</table>")
    return "\n".join(out)


FORMULAS = [
    ("Density of moist air (DensityAir, DensityAir2, DensityAirH)",
     ["ρ = p / (Z·T·R<sub>a</sub>) · (1 − 0.378·x<sub>v</sub>),&nbsp;&nbsp; R<sub>a</sub> = 287.0651322 J/(kg K)",
      "x<sub>v</sub> = f(p, t) · h · p<sub>sv</sub>(T) / p, capped at 1;&nbsp;&nbsp; f = α + β·p + γ·t²",
      "p<sub>sv</sub> = exp(A·T² + B·T + C + D/T)",
      "Z = 1 − (p/T)·[a<sub>0</sub> + a<sub>1</sub>t + a<sub>2</sub>t² + (b<sub>0</sub> + b<sub>1</sub>t)·x<sub>v</sub> + "
      "(c<sub>0</sub> + c<sub>1</sub>t)·x<sub>v</sub>²] + (p/T)²·(d + e·x<sub>v</sub>²),&nbsp;&nbsp; t = T − 273.15 K"],
     "CIPM-81: P. Giacomo, Metrologia 18 (1982) 33–40, with its constants (xCO2 = 0.0004)",
     "600–1100 hPa, 15–27 °C, 0–100 %rh (the equation's range; its enhancement factor 0–30 °C, 600–1100 hPa); "
     "the intended use of this record claims the density in this range only (section 1)"),
    ("Viscosity of dry air (ViscosityDryAirKW, ViscosityDryAirKW2)",
     ["η<sub>dry</sub> = (a<sub>0</sub> + a<sub>1</sub>T + a<sub>2</sub>T² + a<sub>3</sub>T³) · 10<sup>−6</sup> Pa s,&nbsp;&nbsp; "
      "a = (−1.951657, 0.09635324, −1.197338·10<sup>−4</sup>, 8.790226·10<sup>−8</sup>), T in K"],
     "the library's cubic correlation (named KW); no source range is documented with it",
     "none stated; compared here with Lemmon–Jacobsen 2004 over −20…100 °C"),
    ("Viscosity of humid air (ViscosityHumAirKW, ViscosityHumAirKW2, ViscosityHumAirKWH)",
     ["η = η<sub>dry</sub>(T) · F,&nbsp;&nbsp; F = c<sub>0</sub>(T) + c<sub>1</sub>(T)·x<sub>v</sub> + c<sub>2</sub>(T)·x<sub>v</sub>²,&nbsp;&nbsp; "
      "c<sub>i</sub>(T) = b<sub>i0</sub> + b<sub>i1</sub>T + b<sub>i2</sub>T²",
      "x<sub>v</sub> from the CIPM-81 state at (p, T<sub>h</sub>, h); F(x<sub>v</sub> = 0) = c<sub>0</sub>(T) ≠ 1 (within 1·10<sup>−3</sup> of 1 for 0–100 °C)"],
     "the library's humidity factor (named KW); compared with the measurements collected by Tsilingiris 2008",
     "none stated; the measurements span 20–50 °C at 101325 Pa"),
    ("Critical flow nozzle (NozzleQvPTB, NozzleQmPTB, NozzleQnPTB, NozzleQallPTB)",
     ["Q<sub>v</sub> = K · √(T / 293.15 K) · (1 + 0.169·x<sub>v</sub>) · (1 + k·(p − 100000 Pa))",
      "Q<sub>m</sub> = Q<sub>v</sub>·ρ(p, T, h),&nbsp;&nbsp; Q<sub>n</sub> = Q<sub>v</sub>·ρ / ρ(p<sub>n</sub>, T<sub>n</sub>, h<sub>n</sub>)"],
     "the library's nozzle formula (\"PTB\" in the export names; no publication at hand gives it, so its source is not established); humidity factor compared with ideal-gas theory",
     "none stated; K and k hold for the calibration's range of p and T"),
    ("Laminar flow element (LFEQall)",
     ["Y = (c<sub>0</sub> + c<sub>1</sub>z + c<sub>2</sub>z² + c<sub>3</sub>z³) / d,&nbsp;&nbsp; z = s·x",
      "mode 0: x = Δp,&nbsp; Q<sub>v</sub> = Y·η<sub>ref</sub>/η,&nbsp; Q<sub>m</sub> = ρ·Q<sub>v</sub>;&nbsp;&nbsp; "
      "mode 1: x = ρ·Δp/η²,&nbsp; Q<sub>m</sub> = η·Y,&nbsp; Q<sub>v</sub> = Q<sub>m</sub>/ρ;&nbsp;&nbsp; Q<sub>n</sub> = Q<sub>m</sub>/ρ<sub>n</sub>",
      "η<sub>ref</sub> = η(101325 Pa, 294.26 K, h = 0), computed once when the library is loaded"],
     "the element's calibration record (s, d, c0…c3) as the calibration lab issues it",
     "the calibration's range of Δp and of the flowing state; |d| ≥ 2<sup>−52</sup> and mode 0 or 1 are tested"),
]


def section_formulas():
    out = ["<h2 id='formulas'>2. Formulas, sources and ranges</h2>",
           "<p>Kavlon computes every formula anyway outside its source's range: no argument is tested "
           "for range or sense (the only value tests are the calibration mode and the divisor of "
           "LFEQall); a zero, negative, infinite or NaN input gives whatever the arithmetic gives, with "
           "status 0. The mole fraction of water vapour is capped at 1. Symbols: p pressure (Pa), "
           "T temperature (K), t = T − 273.15 K, h relative humidity (fraction), x<sub>v</sub> mole "
           "fraction of water vapour.</p>"]
    for title, lines, source, validity in FORMULAS:
        out.append(f"<h3>{esc(title)}</h3>")
        out += [f"<div class='formula'>{ln}</div>" for ln in lines]
        out.append(f"<p class='small'><b>Source:</b> {esc(source)}.<br><b>Range of validity:</b> {validity}.<br>"
                   "<b>Outside it:</b> Kavlon computes anyway; there is no range test.</p>")
    out.append("<h3>References used by this report</h3><ul class='small'>"
               "<li>CIPM-2007: A. Picard, R. S. Davis, M. Gläser, K. Fujii, Metrologia 45 (2008) 149–155; "
               "same form with R = 8.314472 J/(mol K), Ma = 28.96546 g/mol, new constants of p<sub>sv</sub> and Z; "
               "range 600–1100 hPa, 15–27 °C; relative standard uncertainty of the formula itself 22·10<sup>−6</sup>; "
               "worked value from S. V. Gupta, Mass Metrology (Springer Series in Materials Science 155, Springer, 2012), "
               "chapter “Air Density and Buoyancy Correction”, pp. 171–197.</li>"
               "<li>CIPM-81/91: R. S. Davis, “Equation for the determination of the density of moist air (1981/91)”, "
               "Metrologia 29 (1992) 67–70: the constants of p<sub>sv</sub> and Z of 1991 (ITS-90), which CIPM-2007 "
               "keeps and this report uses in its CIPM-2007 evaluation.</li>"
               "<li>Lemmon–Jacobsen 2004: η = η<sup>0</sup>(T) + η<sup>r</sup>(τ, δ), η<sup>0</sup> = 0.0266958·√(MT)/(σ²·Ω(T*)), "
               "Ω = exp Σ b<sub>i</sub>(ln T*)<sup>i</sup>, η<sup>r</sup> = Σ N<sub>i</sub> τ<sup>t<sub>i</sub></sup> δ<sup>d<sub>i</sub></sup> "
               "exp(−γ<sub>i</sub> δ<sup>l<sub>i</sub></sup>), air: M = 28.9586 g/mol, σ = 0.360 nm, ε/k = 103.3 K, "
               "T<sub>c</sub> = 132.6312 K, ρ<sub>c</sub> = 10.4477 mol/dm³; " + esc(r_lj_range()) + ".</li>"
               "<li>Ideal-gas critical flow: Q<sub>v</sub>(x<sub>v</sub>)/Q<sub>v</sub>(0) = C*(γ<sub>m</sub>)/C*(γ<sub>a</sub>)·√(M<sub>a</sub>/M<sub>m</sub>), "
               "C*(γ) = √γ·(2/(γ+1))<sup>(γ+1)/(2(γ−1))</sup>, γ<sub>a</sub> = 1.4, c<sub>p,v</sub> = 4.04 R.</li>"
               "<li>Tsilingiris 2008, Table 2: measured η(humid)/η(dry) of Hochrainer and Munczak, 20–50 °C.</li></ul>")
    return "\n".join(out)


def r_lj_range():
    import references
    return "valid for " + references.LJ_RANGE


def table_html(t, out_dir):
    shown = "not applicable" if t.get("not_applicable") else verdict(t["passed"])
    out = [f"<section class='check'><h3 id='{esc(t['id'])}'>{esc(t['title'])} — {shown}</h3>",
           f"<p class='small'><b>Reference:</b> {esc(t['source'])}.<br><b>Quantity:</b> {esc(t['quantity'])}; "
           f"deviation {'(Kavlon − reference)/reference' if t['deviation_kind'] == 'relative' else 'Kavlon − reference'}"
           f" unless a row says otherwise.<br><b>Tolerance:</b> {esc(t['tolerance_reason'])}.</p>",
           "<table><thead><tr><th>State</th><th>Reference</th><th>Kavlon</th><th>Deviation</th><th>Tolerance</th>"
           "<th>Result</th><th>Note</th></tr></thead>"]
    out[0] = out[0].replace("</h3>", f" <span class='small'>(requirement {esc(t.get('req', '—'))})</span></h3>", 1)
    for r in t["rows"]:
        kind = "" if r.get("kind", t["deviation_kind"]) == t["deviation_kind"] else f" ({r['kind']})"
        out.append(f"<tr><td>{esc(r['state'])}</td><td class='n'>{num(r['reference'])}</td>"
                   f"<td class='n'>{num(r['kavlon'])}</td><td class='n'>{dev(r['deviation'])}{esc(kind)}</td>"
                   f"<td class='n'>{tol(r['tolerance'])}</td><td>{'informative' if r.get('informative') else verdict(r['pass'])}</td>"
                   f"<td class='small'>{esc(r.get('note', ''))}</td></tr>")
    out.append("</table>")
    if t.get("theory_checks"):
        out.append("<p class='small'>This report's ideal-gas theory against the data file "
                   "(column Kavlon: the theory as evaluated here):</p><table>"
                   "<tr><th>Quantity</th><th>Data file</th><th>This report</th><th>Deviation</th><th>Tolerance</th><th>Result</th></tr>")
        for r in t["theory_checks"]:
            out.append(f"<tr><td>{esc(r['state'])}</td><td class='n'>{num(r['reference'])}</td>"
                       f"<td class='n'>{num(r['kavlon'])}</td><td class='n'>{dev(r['deviation'])}</td>"
                       f"<td class='n'>{tol(r['tolerance'])}</td><td>{verdict(r['pass'])}</td></tr>")
        out.append("</table>")
    if t.get("coefficients"):
        c = t["coefficients"]
        out.append(f"<p class='small'>Humidity coefficient dQv/dxv: Kavlon {c['kavlon_at_1_percent_rh']:.5f} "
                   f"(from NozzleQvPTB at 1 %rh, 20 °C, 100000 Pa); ideal-gas theory {c['ideal_at_0']:.5f} at "
                   f"xv = 0 and {c['ideal_mean_0_to_0.05']:.5f} on average over 0–0.05.</p>")
    if "inside_range_max" in t:
        out.append(f"<p class='small'>Inside the equations' range (15–27 °C, all pressures and humidities of the "
                   f"grid): largest |deviation| {t['inside_range_max']:.2e}, mean {t['inside_range_mean']:+.2e}.</p>")
    if t.get("info"):
        i = t["info"]
        out.append(f"<p class='small'>η_ref = {i['eta_ref_Pa_s']!r} Pa s; ViscosityHumAirKW(101325, 294.26, 0) = "
                   f"{i['viscosity_hum_air_at_ref']!r} Pa s; ViscosityDryAirKW(294.26) = "
                   f"{i['viscosity_dry_air_at_ref']!r} Pa s (ratio {i['humid_over_dry_at_ref']:.9f}: the reference "
                   f"is the humid-air value, c<sub>0</sub>(T) ≠ 1).</p>")
    if t.get("figure"):
        out.append(img(out_dir, t["figure"], t["title"]))
    out.append("</section>")
    return "\n".join(out)


def _state(st):
    return f"{st['p']:g} Pa<br>{st['t']:g} °C, {st['rh'] * 100:g} %rh"


def section_sensitivities(s):
    out = ["<h2 id='sensitivities'>4. Sensitivity coefficients for uncertainty budgets</h2>",
           "<p>Central differences of the library's own results, c<sub>i</sub> = [f(x<sub>i</sub> + h) − "
           "f(x<sub>i</sub> − h)]/(2h), with h = "
           f"{s['steps']['p']:g} Pa, {s['steps']['T']:g} K, {s['steps']['rh']:g} (relative humidity as a fraction), "
           f"{s['steps']['K']:g} m³/h (K), {s['steps']['k']:g} 1/Pa (k). Nozzle: K = {s['K']:g} m³/h, k = "
           f"{s['k']:g} 1/Pa. Relative coefficients c<sub>i</sub>·x<sub>i</sub>/f in brackets where they "
           "make sense. Per 1 %rh divide the rh coefficient by 100.</p>",
           "<p><b>Uncertainty of the density formula itself:</b> CIPM-2007 states a relative standard "
           f"uncertainty of {s['u_formula_cipm2007'] * 1e6:g}·10<sup>−6</sup> for its formula; the 1981 paper gives none in the sense "
           "of the GUM. Kavlon evaluates the 1981 equation, which lies below the 2007 revision by the amount "
           "of the table <a href='#density-cipm2007'>against the CIPM-2007 revision</a> in section 5 (DV-EDITION): a lab budgets that difference as a systematic contribution, or corrects "
           "for it, besides the 22·10<sup>−6</sup>.</p>"]
    out.append("<table class='small'><tr><th>State</th><th>ρ / (kg/m³)</th><th>∂ρ/∂p / (kg/m³/Pa)</th><th>∂ρ/∂T / (kg/m³/K)</th>"
               "<th>∂ρ/∂rh / (kg/m³)</th></tr>")
    for st in s["states"]:
        d = st["drho"]
        rho = st["rho"]
        T = st["t"] + 273.15
        out.append(f"<tr><td>{_state(st)}</td><td class='n'>{rho:.8f}</td>"
                   f"<td class='n'>{d['p']:.6e}<br>[{d['p'] * st['p'] / rho:.5f}]</td>"
                   f"<td class='n'>{d['T']:.6e}<br>[{d['T'] * T / rho:.5f}]</td>"
                   f"<td class='n'>{d['rh']:.6e}<br>[{d['rh'] * st['rh'] / rho:.3e}]</td></tr>")
    out.append("</table>")
    for q, unit in (("Qv", "m³/h"), ("Qm", "kg/h")):
        out.append(f"<table class='small'><tr><th>State</th><th>{q} / ({unit})</th><th>∂{q}/∂p / ({unit}/Pa)</th>"
                   f"<th>∂{q}/∂T / ({unit}/K)</th><th>∂{q}/∂rh / ({unit})</th><th>∂{q}/∂K / ({'1' if q == 'Qv' else 'kg/m³'})</th>"
                   f"<th>∂{q}/∂k / ({unit}·Pa)</th></tr>")
        for st in s["states"]:
            d = st["dQ"][q]
            v = st[q]
            T = st["t"] + 273.15
            out.append(f"<tr><td>{_state(st)}</td><td class='n'>{v:.8f}</td>"
                       f"<td class='n'>{d['p']:.5e}<br>[{d['p'] * st['p'] / v:.4f}]</td>"
                       f"<td class='n'>{d['T']:.5e}<br>[{d['T'] * T / v:.4f}]</td>"
                       f"<td class='n'>{d['rh']:.5e}<br>[{d['rh'] * st['rh'] / v:.2e}]</td>"
                       f"<td class='n'>{d['K']:.7f}<br>[{d['K'] * s['K'] / v:.4f}]</td>"
                       f"<td class='n'>{d['k']:.5e}</td></tr>")
        out.append("</table>")
    return "\n".join(out)


def section_reproducibility(rep, idn):
    out = ["<h2 id='reproducibility'>5. Reproducibility</h2>",
           "<p><b>Evaluation order and floating point.</b> Each formula is evaluated in one fixed order of "
           "operations (written out in the library's sources next to its constants), in IEEE 754 double "
           "precision, compiled without contraction into fused multiply-adds (<code>-ffp-contract=off</code>), "
           "never with <code>-ffast-math</code>, and with SSE2 arithmetic (<code>-msse2 -mfpmath=sse</code>) in "
           "32-bit x86 builds, so that no x87 extended-precision intermediate enters. The only library "
           "routines are <code>exp</code> (saturation vapour pressure), the library's own correctly rounded "
           "exponential (src/air/exp.h), not the platform's, and <code>sqrt</code> (correctly rounded "
           "everywhere): nothing is left to a platform's run-time library. Every computing export runs in "
           "its own guarded floating-point environment (round to nearest, exceptions masked) and gives "
           "the caller's control settings back.</p>"]
    flags = " ".join(dict.fromkeys(v for k, v in idn["compile_flags"].items() if k.endswith("CXX_FLAGS")))
    if flags:
        out.append(f"<p class='small'>This library's compile flags: <code>{esc(flags)}</code></p>")
    if not rep:
        out.append("<p class='fail'>not run: this record made no test run with state tables "
                   "(scripts/validate --with-tests with a Windows build folder). No bit-identity evidence; "
                   "the record is incomplete.</p>")
        return "\n".join(out)
    out.append("<p>The state tables, made by the test run of this record: every computing export over the same table of input states, printed "
               "as bit patterns by each build and compared here call by call, in units in the last place "
               "(ulp; a NaN agrees only with the same bits).</p><table><tr><th>Build</th><th>against</th><th>Made</th><th>Calls</th>"
               "<th>States</th><th>Status or NaN mismatches</th><th>Largest difference</th><th>Exports differing (results, max ulp)</th></tr>")
    for c in rep:
        if c.get("error"):
            out.append(f"<tr><td>{esc(c['build'])} ({esc(c['preset'])})</td><td>{esc(c['against'])}</td>"
                       f"<td>{esc(c['date'])}</td><td colspan='5'>incomplete, not compared: {esc(c['error'])}</td></tr>")
            continue
        diff = ", ".join(f"{n} ({e['differing']}, {e['max_ulp']})" for n, e in c["per_export"].items() if e["differing"])
        out.append(f"<tr><td>{esc(c['build'])} ({esc(c['preset'])})</td><td>{esc(c['against'])}</td><td>{esc(c['date'])}</td>"
                   f"<td class='n'>{c['calls']}</td><td class='n'>{c['states']}</td>"
                   f"<td class='n'>{c['status_mismatches'] + c['nan_mismatches']}</td>"
                   f"<td class='n'>{c.get('max_ulp', '—')} ulp</td><td class='small'>{esc(diff or 'none: bit for bit')}</td></tr>")
    out.append("</table>")
    return "\n".join(out)


def section_tests(runs, refused=()):
    out = ["<h2 id='tests'>6. Test summary</h2>",
           "<p class='small'>Results are taken only from a whole test suite of the validated file's own build "
           "as its run left them (ctest-junit.xml), bound to the file by the stamp written beside them "
           "(ctest-evidence.json: the SHA-256 of the build's deliverables before and after the run, of the JUnit "
           "file and of the state tables it wrote). A skipped test or case is counted as skipped; a case of a "
           "kernel target this processor cannot run is counted as not validated on this machine.</p>"]
    for n in refused:
        out.append(f"<p class='fail'>refused: {esc(n)}</p>")
    if not runs:
        out.append("<p class='fail'>not run: no test run of this file is in the record (scripts/validate "
                   "--with-tests BUILD_DIR after scripts/test). The record is incomplete.</p>")
        return "\n".join(out)
    for run in runs:
        st = run.get("stamp") or {}
        whole = ("the whole suite: every one of the build's " + str(run["listed"]) + " tests (ctest -N) is in the results"
                 if run.get("whole_suite") else
                 f"INCOMPLETE: {len(run.get('missing') or [])} of the build's tests are not in the results: "
                 + ", ".join(run.get("missing") or []))
        out.append(f"<h3>{esc(os.path.basename(run['build']))}: {run['passed']} passed, {run['failed']} failed, "
                   f"{run['skipped']} skipped; cases {run['cases']}, {run['cases_failed']} failed, "
                   f"{run['cases_skipped']} skipped</h3>")
        out.append(f"<p class='small'>Run {esc(st.get('started'))} to {esc(st.get('finished'))}: "
                   f"<code>{esc(' '.join(st.get('command') or []))}</code>; {esc(whole)}. Commit {esc(st.get('commit'))} "
                   f"(clean: {esc(st.get('clean'))}); JUnit SHA-256 <code>{esc(st.get('junit_sha256'))}</code>; "
                   "deliverables tested: " + esc("; ".join(f"{k} {v[:16]}…" for k, v in (st.get("deliverables") or {}).items()))
                   + ".</p>")
        for target, cases in (run.get("not_validated_here") or {}).items():
            out.append(f"<p class='fail'>{esc(target)}: not validated on this machine (the processor lacks its "
                       f"instructions): {len(cases)} cases, whatever their test reported.</p>")
        suites = {}
        for t in run["tests"]:
            suites.setdefault(t["suite"], []).append(t)
        out.append("<table><thead><tr><th>Suite</th><th>CTest tests</th><th>Cases</th><th>Result</th><th>Time / s</th></tr></thead>")
        for name, tests in suites.items():
            cases = [t["cases"] for t in tests if t["cases"]]
            ncases = sum(c[0] for c in cases)
            nfail = sum(c[1] for c in cases)
            nskip = sum(c[2] for c in cases)
            ok = all(t["status"] != "failed" for t in tests)
            skipped = sum(t["status"] == "skipped" for t in tests)
            names = ", ".join(t["name"] + ("" if t["status"] == "passed" else f" ({t['status']})") for t in tests)
            out.append(f"<tr><td>{esc(name)}</td><td class='small'>{esc(names)}</td>"
                       f"<td class='n'>{ncases if cases else '—'}{f' ({nfail} failed)' if nfail else ''}"
                       f"{f' ({nskip} skipped)' if nskip else ''}</td>"
                       f"<td>{verdict(ok)}{f' ({skipped} skipped)' if skipped else ''}</td>"
                       f"<td class='n'>{sum(t['time_s'] for t in tests):.1f}</td></tr>")
        out.append("</table>")
    return "\n".join(out)


def section_scope(r):
    """The intended use: the text of the requirements, then the validated
    ranges generated from the requirements themselves, and outside them what
    is not validated."""
    out = ["<h2 id='scope'>1. Intended use and scope</h2><p>" + esc(r["requirements"]["intended_use"]["text"].strip())
           + "</p><table class='small'><thead><tr><th>Quantity</th><th>Validated</th><th>Not validated</th>"
           "<th>Requirement</th></tr></thead>"]
    for q in r["requirements"]["requirement"]:
        if q.get("use"):
            out.append(f"<tr><td>{esc(q['use'])}</td><td>{esc(q['validated_range'])}</td>"
                       f"<td>{esc(q.get('not_validated', ''))}</td><td>{esc(q['id'])}</td></tr>")
    out.append("<tr><td>Every export</td><td>its documented formula, bit for bit where stated, at the test states "
               "of the FR- and FN- requirements</td><td>any state outside the ranges above: Kavlon computes, this "
               "record does not validate it</td><td>FR-, FN-</td></tr>")
    dl = [t["req"] for t in r["tables"] if t.get("req") in ("DL-TOOL", "DL-PYTHON", "DL-CPP")]
    out.append("<tr><td>What a lab runs besides the C interface</td><td>"
               + (esc(", ".join(dl)) + ": the build's tool, Python package (each kernel target the processor runs) and C++ batch and "
                  "uncertainty APIs give the library's doubles"
                  if dl else "nothing: this record validates the library file alone (scripts/validate --build DIR "
                             "validates a build's tool and Python package)")
               + "</td><td>the offline page (web/); the uncertainty engine other than through "
                 "kavlon_validate_engine and the budgets' values (the tool's and Python's budgets and Monte Carlo); "
                 "the tool and the Python package of a Windows build; a kernel target the processor does not run"
                 + (": " + esc(", ".join(r["kernel_targets"]["not validated"]))
                    if (r.get("kernel_targets") or {}).get("not validated") else "") + "</td>"
                 "<td>DL-</td></tr></table>")
    kt = r.get("kernel_targets")
    if kt:
        out.append("<p class='small'>Kernel targets validated on this machine (the Python package's ufuncs, each "
                   "target forced in turn): " + esc(", ".join(kt["validated"]) or "none") + ".</p>")
        for target in kt["not validated"]:
            out.append(f"<p class='fail'>Kernels {esc(target)}: not validated on this machine (compiled in; the "
                       "processor does not run it).</p>")
    hist = r.get("history") or {}
    first = [q["id"] for q in r["requirements"]["requirement"] if (hist.get("requirements") or {}).get(q["id"], {}).get("unchanged")]
    changed = [q["id"] for q in r["requirements"]["requirement"]
               if (hist.get("requirements") or {}).get(q["id"]) and not hist["requirements"][q["id"]].get("unchanged")]
    text = (f"validation/requirements.toml, SHA-256 <code>{esc(r['requirements_sha256'])}</code>. ")
    if hist.get("error"):
        text += f"Its history could not be read ({esc(hist['error'])}): no requirement is claimed as written before any result."
    else:
        text += (("Unchanged in criterion and range since first written, as the history shows: "
                  + esc(", ".join(first)) + ". ") if first else "") + (
                 ("Changed after they were first written (dates and changes in section 3): "
                  + esc(", ".join(changed)) + ".") if changed else "")
    out.append(f"<p class='small'>{text}</p>")
    return "\n".join(out)


def section_code(r):
    v = r["validation_code"]
    out = ["<h3>The validation code and its reference data</h3>",
           f"<p class='small'>Commit {esc(v.get('commit') or 'unknown')}"
           f"{'' if v.get('clean') else ' (with uncommitted changes in validation/)' if v.get('clean') is False else ''}."
           "</p><table class='small'><thead><tr><th>File</th><th>SHA-256</th></tr></thead>"]
    out += [f"<tr><td>{esc(f['path'])}</td><td><code>{esc(f['sha256'])}</code></td></tr>" for f in v["files"]]
    out.append("</table>")
    return "\n".join(out)


def section_requirements(r):
    out = ["<h2 id='requirements'>3. Requirements and acceptance criteria</h2>",
           "<table class='small'><thead><tr><th>Id</th><th>Kind</th><th>Statement</th><th>Source or rationale</th>"
           "<th>Acceptance criterion</th><th>Range</th></tr></thead>"]
    for q in r["requirements"]["requirement"]:
        out.append(f"<tr><td><b>{esc(q['id'])}</b></td><td>{esc(q['kind'])}</td><td>{esc(q['statement'])}"
                   f"{'<br><i>Exports: ' + esc(', '.join(q['exports'])) + '</i>' if q.get('exports') else ''}</td>"
                   f"<td>{esc(q['source'])}</td><td>{esc(q['criterion'])}</td><td>{esc(q.get('range', ''))}</td></tr>")
    out.append("</table>")
    hist = r.get("history") or {}
    out.append("<h3 id='history'>History of every criterion and range (git log of validation/requirements.toml)</h3>")
    if hist.get("error"):
        out.append(f"<p class='small'>not available: {esc(hist['error'])}</p>")
    else:
        out.append("<table class='small'><thead><tr><th>Requirement</th><th>Date</th><th>Commit</th><th>Change</th>"
                   "</tr></thead>")
        for rid, h in (hist.get("requirements") or {}).items():
            for e in h["events"]:
                out.append(f"<tr><td>{esc(rid)}</td><td>{esc(e['date'])}</td><td><code>{esc(e['commit'][:10])}</code>"
                           f"</td><td>{esc(e['change'])}</td></tr>")
        out.append("</table>")
    out.append(section_formulas().replace("<h2 id='formulas'>2. Formulas, sources and ranges</h2>",
                                          "<h3 id='formulas'>The formulas, their sources and ranges</h3>"))
    return "\n".join(out)


def section_traceability(r):
    out = ["<h2 id='traceability'>4. Traceability: requirement → tests → results → verdict</h2>",
           "<table class='small'><thead><tr><th>Requirement</th><th>Test tables</th><th>Exports called</th>"
           "<th>Results</th><th>Verdict</th></tr></thead>"]
    by_req = {}
    for i, t in enumerate(r["tables"], 1):
        by_req.setdefault(t.get("req", t["id"]), []).append((i, t))
    for q in r["requirements"]["requirement"]:
        tabs = by_req.get(q["id"], [])
        rows = sum(t.get("cases", len(t["rows"])) for _, t in tabs)
        ok = bool(tabs) and all(t["passed"] for _, t in tabs)
        na = next((t["not_applicable"] for _, t in tabs if t.get("not_applicable")), None)
        exports = sorted({e for _, t in tabs for e in t.get("exports", [])})
        out.append(f"<tr><td><b>{esc(q['id'])}</b></td><td>"
                   + "<br>".join(f"<a href='#{esc(t['id'])}'>5.{i}</a> {esc(t['title'])}" for i, t in tabs)
                   + f"</td><td>{esc(', '.join(exports)) or '—'}</td><td class='n'>{rows} {'results' if any('cases' in t for _, t in tabs) else 'rows'}</td>"
                   f"<td>{('not applicable: ' + esc(na)) if na else verdict(ok) if tabs else '<span class=fail>not run</span>'}</td></tr>")
    for name, prefixes in (("test summary", ("TESTS",)), ("bit identity between builds", ("BIT",)),
                           ("uncertainty engine", ("UN-",))):
        nr = [n for n in r["not_run"] if n.startswith(name)]
        out.append(f"<tr><td><b>{esc(name)}</b></td><td colspan='3'>{esc(nr[0]) if nr else 'made by this run'}</td>"
                   f"<td>{'<span class=fail>not run</span>' if nr else verdict(not any(f.startswith(prefixes) for f in r['failed']))}</td></tr>")
    out.append("</table><p class='small'>Every export and the requirements whose tables call it with numeric "
               "results: " + esc("; ".join(f"{k}: {', '.join(v)}" for k, v in sorted(r["exports_seen"].items())))
               + f" ({len(r['exports_seen'])} of 16).</p>")
    return "\n".join(out)


def section_deviations(r):
    out = ["<h2 id='deviations'>6. Known deviations and limitations</h2>",
           "<table class='small'><thead><tr><th>Id</th><th>Deviation</th><th>Size</th><th>Consequence</th></tr></thead>"]
    for d in r["requirements"]["deviation"]:
        out.append(f"<tr><td><b>{esc(d['id'])}</b></td><td>{esc(d['statement'])}</td><td>{esc(d['size'])}</td>"
                   f"<td>{esc(d['consequence'])}</td></tr>")
    out.append("</table>")
    return "\n".join(out)


def section_engine(r):
    out = ["<h2 id='engine'>8. Uncertainty budgets: the engine on typical budgets</h2>"]
    e = r.get("engine") or {}
    if not e.get("budgets"):
        out.append("<p class='fail'>Not run: the uncertainty engine's program (kavlon_validate_engine, a build-tree "
                   "program) was not found; the requirements UN-GUM, UN-MC, UN-SENSITIVITY and UN-VALIDATION are "
                   "not shown met and the record is incomplete.</p>")
        return "\n".join(out)
    out.append("<p class='small'>The uncertainty engine (the C++ target kavlon_unc, no part of the C interface) "
               f"ran through <code>{esc(e['program'])}</code> (SHA-256 <code>{esc(e.get('sha256') or '')}</code>); its results on the GUM's and "
               "Supplement 1's worked examples are the tables UN-GUM and UN-MC of section 5. Below: typical budgets "
               "of a lab. <b>The uncertainties of the inputs are assumptions of the example</b>, typical of a "
               "calibration lab (normal distributions; the normal state defined, without uncertainty); a lab "
               "enters its own. Coverage probability 95 %; Monte Carlo by the adaptive procedure of JCGM 101 7.9 "
               "(3 significant digits, seed 1) and the validation of JCGM 101 8.2 at 2 digits "
               "(requirement UN-VALIDATION); sensitivity coefficients exact from the formulas (UN-SENSITIVITY).</p>")
    for name, b in e["budgets"].items():
        setup, res = b["setup"], b["result"]
        out.append(f"<h3 id='budget-{esc(name)}'>{esc(setup['title'])}</h3>")
        out.append("<table class='small'><thead><tr><th>Input</th><th>Estimate</th><th>u(x<sub>i</sub>)</th>"
                   "<th>Assumption</th></tr></thead>")
        for q, unit, v, u, why in setup["inputs"]:
            out.append(f"<tr><td>{esc(q)} / {esc(unit or '1')}</td><td class='n'>{num(v)}</td>"
                       f"<td class='n'>{num(u)}</td><td>{esc(why)}</td></tr>")
        out.append("</table>")
        for a, label in enumerate(setup["outputs"]):
            o = res["outputs"][a] if a in res["outputs"] else res["outputs"][str(a)]
            rows = res["rows"][a] if a in res["rows"] else res["rows"][str(a)]
            out.append(f"<p><b>{esc(label)}</b> in {esc(setup['units'][a])}: {o['value']:.10g}, u<sub>c</sub> = {o['u']:.4g} "
                       f"({o['u'] / abs(o['value']) * 100:.3g} %), k = {o['k']:.4g}, U = {o['U']:.4g} (p = 95 %)"
                       "</p>")
            out.append("<table class='small'><thead><tr><th>Input</th><th>c<sub>i</sub></th><th>u<sub>i</sub>(y) = "
                       "c<sub>i</sub> u(x<sub>i</sub>)</th><th>Share of u<sub>c</sub>²</th></tr></thead>")
            for (q, unit, *_), row in zip(setup["inputs"], rows):
                if row["u"] == 0:
                    continue
                out.append(f"<tr><td>{esc(q)}</td><td class='n'>{row['sensitivity']:.6g}</td>"
                           f"<td class='n'>{row['contribution']:.4g}</td><td class='n'>{row['share'] * 100:.1f} %</td></tr>")
            out.append("</table>")
            mc = res["mc"].get(a, res["mc"].get(str(a)))
            v = res["validation"].get(a, res["validation"].get(str(a)))
            if mc:
                said = ("<span class='pass'>validated</span>" if v["validated"]
                        else "<span class='fail'>not validated</span>")
                out.append(f"<p class='small'>Monte Carlo: M = {mc['draws']:.0f} ({mc['runs']:.0f} runs), "
                           f"y = {mc['value']:.10g}, u(y) = {mc['u']:.4g}, symmetric 95 % interval "
                           f"[{mc['sym_low']:.10g}, {mc['sym_high']:.10g}], shortest [{mc['short_low']:.10g}, "
                           f"{mc['short_high']:.10g}]; d<sub>low</sub> = {v['d_low']:.2g}, d<sub>high</sub> = "
                           f"{v['d_high']:.2g} against δ = {v['delta']:.2g}: GUM framework "
                           f"{said}.</p>")
        if len(setup["outputs"]) > 1:
            corr = res["corr"]
            out.append("<p class='small'>Correlation of the three flows (JCGM 102): " + ", ".join(
                f"r({setup['outputs'][i]}, {setup['outputs'][j]}) = {corr[f'{i},{j}']:.4f}"
                for i, j in ((0, 1), (0, 2), (1, 2))) + ".</p>")
    return "\n".join(out)


def section_signatures(r):
    date = r["identity"]["date"]
    who = r.get("performed_by") or ""
    return ("<h2 id='signatures'>11. Performed, reviewed, approved</h2><table class='sign'><thead><tr><th style='width:12em'>"
            "Role</th><th>Name</th><th>Date</th><th>Signature</th></tr></thead>"
            f"<tr><td>Performed by</td><td>{esc(who)}</td><td>{esc(date) if who else ''}</td><td></td></tr>"
            "<tr><td>Reviewed by</td><td></td><td></td><td></td></tr>"
            f"<tr><td>Approved by</td><td></td><td>{esc(r.get('approved_on') or '')}</td><td></td></tr></table>"
            "<p class='small'>Date of approval: " + (esc(r.get("approved_on")) if r.get("approved_on") else
                                                     "________________ (--approved-on DATE, or by hand)") + "</p>")


def write(r, out_dir):
    status = r["status"]
    cls = "pass" if status == 0 else "fail"
    parts = [f"<!DOCTYPE html><html lang='en'><head><meta charset='utf-8'><title>Kavlon validation record "
             f"{esc(r['identity']['version'] or '')}</title><style>{CSS}</style></head><body>",
             f"<h1>Kavlon {esc(r['identity']['version'] or '')}: validation record</h1>",
             f"<p class='small'>{esc(r['identity']['real_file'])}, SHA-256 <code>{esc(r['identity']['sha256'])}</code>, "
             f"called as {esc(r['identity'].get('caller', ''))}; made {esc(r['identity']['date'])} by scripts/validate. "
             f"Every Kavlon number below was computed at this run by calling the library through its C interface "
             f"({r['calls']} calls); every reference was computed from its published formula or read from "
             f"validation/data with its source.</p>",
             f"<p class='verdict {cls}'>Record {esc(r['verdict'])} (exit status {status})</p>"]
    if r["identity"].get("not_for_filing"):
        parts.append("<p class='verdict fail'>NOT FOR FILING: the library was built from a modified tree "
                     f"(change SHA-256 {esc(r['identity'].get('diff_sha256') or 'not recorded')}); its commit does "
                     "not name its source.</p>")
    if r["failed"]:
        parts.append("<ul class='fail'>" + "".join(f"<li>{esc(f)}</li>" for f in r["failed"]) + "</ul>")
    if r["not_run"]:
        parts.append("<ul class='small'>" + "".join(f"<li>not run: {esc(n)}</li>" for n in r["not_run"]) + "</ul>")
    parts.append("<h2 id='summary'>Summary: largest deviation per table</h2><p class='small'>Over the rows each "
                 "table judges (rows shown outside a requirement's range are left out): the largest |deviation| and, "
                 "separately, the largest |deviation|/tolerance, which may fall on another row.</p><table><thead><tr>"
                 "<th>#</th><th>Table</th><th>Largest |deviation|</th><th>Largest |deviation| / tolerance</th>"
                 "<th>Tolerance</th><th>Result</th></tr></thead>")
    for i, t in enumerate(r["tables"], 1):
        judged = [row for row in t["rows"] if row.get("kind", t["deviation_kind"]) == t["deviation_kind"]
                  and not row.get("informative")]
        tols = sorted({row["tolerance"] for row in judged})
        tols = list(dict.fromkeys(tol(x) for x in tols))
        if len(tols) > 3:
            tols = [f"{len(tols)} per-case bounds"]
        md = t["max_abs_deviation"]
        mds = f"{md:.2e} ({esc(t['deviation_kind'])})" if isinstance(md, float) and math.isfinite(md) else "—"
        ratios = [abs(row["deviation"]) / row["tolerance"] for row in judged
                  if isinstance(row.get("deviation"), (int, float)) and math.isfinite(row["deviation"])
                  and isinstance(row.get("tolerance"), (int, float)) and row["tolerance"] > 0]
        rs = f"{max(ratios):.3g}" if ratios else "—"
        parts.append(f"<tr><td>5.{i}</td><td><a href='#{esc(t['id'])}'>{esc(t['title'])}</a></td>"
                     f"<td class='n'>{mds}</td><td class='n'>{rs}</td><td class='n'>{', '.join(tols)}</td>"
                     f"<td>{'not applicable' if t.get('not_applicable') else verdict(t['passed'])}</td></tr>")
    parts.append("</table>")
    parts.append(section_scope(r))
    parts.append(section_identity(r).replace("<h2 id='identity'>1. Identity</h2>",
                                             "<h2 id='identity'>2. Software and environment identity</h2>"))
    parts.append(section_code(r))
    parts.append(section_requirements(r))
    parts.append(section_traceability(r))
    parts.append("<h2 id='results'>5. Test cases and results</h2><p class='small'>Each table names its requirement; "
                 "rows marked informative lie outside the requirement's range and are shown, not judged.</p>")
    for i, t in enumerate(r["tables"], 1):
        parts.append(table_html(dict(t, title=f"5.{i} {t['title']}"), out_dir))
    parts.append(section_deviations(r))
    parts.append(section_sensitivities(r["sensitivities"]).replace("<h2 id='sensitivities'>4.", "<h2 id='sensitivities'>7."))
    parts.append(section_engine(r))
    parts.append(section_reproducibility(r["reproducibility"], r["identity"]).replace("<h2 id='reproducibility'>5.", "<h2 id='reproducibility'>9."))
    parts.append(section_tests(r["tests"], r.get("refused", [])).replace("<h2 id='tests'>6.", "<h2 id='tests'>10."))
    parts.append(section_signatures(r))
    parts.append("</body></html>")
    path = os.path.join(out_dir, "report.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(parts))
    return path
