// kavlon.js - the page around the WebAssembly module: forms that run the
// kavlon tool's own command line, the plots, the file of states, and the
// identity of what computed.  Everything runs here; nothing is fetched.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const identity = JSON.parse($('kavlon-identity').textContent);

  function base64Bytes(text) {
    const bin = atob(text.trim());
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
    return bytes;
  }
  const moduleBytes = base64Bytes($('kavlon-module').textContent);

  // --- The module and the tool's command line. ----------------------------
  let M = null;
  let captured = { out: [], err: [] };

  // The in-memory files grow by doubling (the runtime's own growth copies a
  // large results file over and over).
  function fastGrowth(mod) {
    const MEMFS = mod.FS.filesystems.MEMFS;
    MEMFS.expandFileStorage = function (node, capacity) {
      const prev = node.contents ? node.contents.length : 0;
      if (prev >= capacity) return;
      capacity = Math.max(capacity, prev * 2, 256);
      const old = node.contents;
      node.contents = new Uint8Array(capacity);
      if (node.usedBytes > 0) node.contents.set(old.subarray(0, node.usedBytes), 0);
    };
  }

  // Runs `kavlon ARGS...`: { status, out, err } (text lines).
  function tool(args) {
    captured = { out: [], err: [] };
    const all = ['kavlon'].concat(args);
    const ptrs = all.map((a) => M.allocateUTF8(String(a)));
    const argv = M._malloc(4 * ptrs.length);
    ptrs.forEach((p, i) => { M.HEAP32[(argv >> 2) + i] = p; });
    let status;
    try {
      status = M._kavlon_web_tool(all.length, argv);
    } catch (e) {
      captured.err.push('kavlon: error: the module failed: ' + e);
      status = 70;
    } finally {
      ptrs.forEach((p) => M._free(p));
      M._free(argv);
    }
    return { status, out: captured.out, err: captured.err };
  }

  // The state table of the build comparison, as text.
  function states(random) {
    const path = M.allocateUTF8('/states.txt');
    const status = M._kavlon_web_states(random, path);
    M._free(path);
    const text = new TextDecoder().decode(M.FS.readFile('/states.txt'));
    M.FS.unlink('/states.txt');
    if (status !== 0) throw new Error('the state table ended with status ' + status);
    return text;
  }

  // The doubles of the humidity formulas and the density editions on the
  // grid of tests/air/humidity_dump.cpp, as text.
  function humidityDump() {
    const path = M.allocateUTF8('/humidity.txt');
    const status = M._kavlon_web_humidity_dump(path);
    M._free(path);
    const text = new TextDecoder().decode(M.FS.readFile('/humidity.txt'));
    M.FS.unlink('/humidity.txt');
    if (status !== 0) throw new Error('the humidity grid ended with status ' + status);
    return text;
  }

  // --- Numbers and units as a person types them. --------------------------
  // The decimal mark of the numbers typed: the user's choice, or this
  // browser's language (German: comma).  It is shown beside the choice and
  // in each form; the tool is always given a decimal point.
  const MARK_KEY = 'kavlon.decimalMark';
  function localeMark() {
    try {
      const part = new Intl.NumberFormat(navigator.language).formatToParts(1.5).find((p) => p.type === 'decimal');
      return part && part.value === ',' ? ',' : '.';
    } catch (e) {
      return '.';
    }
  }
  function decimalMark() {
    const v = $('decimal-mark').value;
    return v === ',' || v === '.' ? v : localeMark();
  }
  const markName = (m) => (m === ',' ? 'comma' : 'point');

  // The unit lists: [the tool's unit, shown as].  '' is no unit: the value
  // is SI and the tool's checks for a forgotten unit apply (a pressure below
  // 2000 Pa, a temperature below 150 K, a humidity above 1.5).
  const UNITS = {
    pressure: [['hPa', 'hPa'], ['mbar', 'mbar'], ['Pa', 'Pa'], ['kPa', 'kPa'], ['bar', 'bar'], ['MPa', 'MPa'], ['psi', 'psi'], ['', 'none (Pa)']],
    temperature: [['°C', '°C'], ['K', 'K'], ['', 'none (K)']],
    humidity: [['%', '%'], ['', 'fraction']],
    flow: [['m3/h', 'm³/h'], ['m3/min', 'm³/min'], ['m3/s', 'm³/s'], ['l/min', 'l/min'], ['l/h', 'l/h'], ['l/s', 'l/s'], ['', 'no unit']],
    coefficient: [['1/Pa', '1/Pa'], ['1/hPa', '1/hPa'], ['1/mbar', '1/mbar'], ['1/kPa', '1/kPa'], ['1/bar', '1/bar'], ['', 'none (1/Pa)']],
    number: [['', 'no unit']],
    mode: [['', '0 or 1']],
    fraction: [['ppm', 'ppm'], ['mol/mol', 'mol/mol']],
    ratio: [['g/kg', 'g/kg'], ['kg/kg', 'kg/kg']],
  };
  // Every spelling of a unit that the tool's file headers and loggers use,
  // compared without blanks and, where that is unambiguous, without case
  // ("hpa", "mBar", "%rF", "% r.F.", "ºC", "℃"): the unit the tool takes.
  // MPa and mPa differ by 10⁹, so a pressure's case counts where it must.
  const SPELLINGS = {
    pressure: { pa: 'Pa', hpa: 'hPa', mbar: 'mbar', kpa: 'kPa', bar: 'bar', psi: 'psi' },
    temperature: { k: 'K', c: '°C', '°c': '°C', degc: '°C', 'deg.c': '°C' },
    humidity: { '%': '%', '%rh': '%', '%rf': '%', '%r.f.': '%', '%r.h.': '%', '%rel': '%', '%relf': '%', '1': '' },
    flow: { 'm3/s': 'm3/s', 'm3/min': 'm3/min', 'm3/h': 'm3/h', 'l/s': 'l/s', 'l/min': 'l/min', 'l/h': 'l/h' },
    coefficient: { '1/pa': '1/Pa', '1/hpa': '1/hPa', '1/mbar': '1/mbar', '1/kpa': '1/kPa', '1/bar': '1/bar' },
    number: {},
    mode: {},
    fraction: { ppm: 'ppm', ppmv: 'ppmv', 'µmol/mol': 'umol/mol', 'μmol/mol': 'umol/mol', 'umol/mol': 'umol/mol', 'mol/mol': 'mol/mol' },
    ratio: { 'g/kg': 'g/kg', 'kg/kg': 'kg/kg' },
  };
  const KIND_WORDS = { pressure: 'a pressure', temperature: 'a temperature', humidity: 'a relative humidity',
    flow: 'a volume flow', coefficient: 'a pressure coefficient', number: 'this number', mode: 'the mode',
    fraction: 'a mole fraction', ratio: 'a mixing ratio' };
  // For the checks of impossible states only (the tool converts the values
  // it computes with): the factor to Pa, the offset to K, the factor to 1.
  const TO_SI = { Pa: 1, hPa: 100, mbar: 100, kPa: 1000, bar: 1e5, MPa: 1e6, psi: 6894.757293168361, '%': 0.01,
    ppm: 1e-6, ppmv: 1e-6, 'umol/mol': 1e-6, 'g/kg': 1e-3 };

  function unitOf(kind, text) {
    const exact = text.replace(/\s+/g, '');
    if (kind === 'pressure' && exact === 'MPa') return 'MPa';
    if (kind === 'pressure' && /^mpa$/i.test(exact)) return undefined;
    const key = exact.toLowerCase().replace(/³/g, '3').replace(/º/g, '°').replace(/℃/g, '°c');
    return Object.prototype.hasOwnProperty.call(SPELLINGS[kind], key) ? SPELLINGS[kind][key] : undefined;
  }
  function unitChoices(kind) {
    return UNITS[kind].filter(([v]) => v).map(([, t]) => t).join(', ');
  }

  // A field's text read as the tool should be given it: { text, value,
  // unit, si } or { error }.  The number in the chosen decimal mark, a no-
  // break space or a thin space as a blank, a minus sign as '-', the unit
  // typed (any spelling above) winning over the unit chosen in the list.
  // `difference`: an uncertainty (a temperature difference has no offset).
  function readField(raw, kind, listUnit, mark, difference) {
    const t = raw.replace(/[\u00A0\u2007\u2009\u202F]/g, ' ').replace(/[\u2212\u2012\u2013\uFE63\uFF0D]/g, '-').trim();
    if (t === '') return { error: 'Enter a value.' };
    if (/^[-+]?(nan|inf(inity)?)\b/i.test(t)) return { error: `“${t}” is not a number.` };
    if (kind === 'mode') {
      if (!/^\+?[01]$/.test(t)) return { error: 'The calibration mode is 0 (volume flow) or 1 (dimensionless).' };
      return { text: t.replace('+', ''), value: Number(t), unit: '', si: Number(t) };
    }
    const other = mark === ',' ? '.' : ',';
    const re = mark === ',' ? /^[-+]?(?:\d+(?:,\d*)?|,\d+)(?:[eE][-+]?\d+)?/ : /^[-+]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][-+]?\d+)?/;
    const m = re.exec(t);
    const numberPart = (/^[-+]?[\d.,]*(?:[eE][-+]?\d+)?/.exec(t) || [''])[0];
    if (numberPart.includes(other) && /\d/.test(numberPart)) {
      // The other mark: a decimal mark of the other convention, or a
      // thousands separator; either way not read silently.
      const digits = numberPart.split('').filter((c) => c !== other).join('');
      const suggestion = numberPart.includes(mark) ? digits : numberPart.replace(other, mark);
      return { error: `“${t}”: the decimal mark here is the ${markName(mark)} (Decimal mark, at the top of the page); ` +
        `write ${suggestion}${numberPart.includes(mark) ? ' (no thousands separators)' : ''} or choose the ${markName(other)}.` };
    }
    if (!m) return { error: `“${t}” is not a number.` };
    let num = m[0].replace(',', '.');
    num = num.replace(/^([-+]?)\./, '$10.').replace(/\.(?=[eE]|$)/, '');
    const value = Number(num);
    const rest = t.slice(m[0].length).trim();
    if (!Number.isFinite(value)) return { error: `${m[0]} is beyond the largest number there is here (about 1.8e308).` };
    if (value === 0 && /[1-9]/.test(num.split(/[eE]/)[0])) {
      return { error: `${m[0]} is smaller than the smallest number there is here (about 4.9e-324); type 0 if 0 is meant.` };
    }
    let unit = listUnit, unitGiven = false;
    if (rest !== '') {
      unit = unitOf(kind, rest);
      unitGiven = true;
      if (unit === undefined) {
        if (kind === 'number') return { error: `“${rest}”: this number has no unit.` };
        if (/^[\d.,]/.test(rest)) return { error: `“${t}” is not a number.` };
        return { error: `“${rest}” is not a unit of ${KIND_WORDS[kind].replace(/^an? /, '')} (${unitChoices(kind)}).` };
      }
    }
    let si = value;
    if (unit in TO_SI) si = value * TO_SI[unit];
    if (unit === '°C' && !difference) si = value + 273.15;
    const text = num + (unit ? (unit.startsWith('1/') ? ' ' : '') + unit : '');
    return { text, value, unit, unitGiven, si, number: m[0] };
  }

  // What no state of a gas can be, refused in the page's words, and what
  // looks like a slip the tool's own checks leave alone (a temperature
  // given in kelvin below 150 K), warned.  The other slips (a pressure
  // below 2000 Pa, a humidity above 1.5 as a fraction, rh beyond 0 to
  // 100 %, 200 °C or more) are the tool's.
  function checkState(q, kind, r) {
    const shown = r.number + (r.unit ? ' ' + r.unit : '');
    if (kind === 'pressure' && q !== 'dp' && r.si < 0) return { error: `An absolute pressure is 0 or more: ${shown} is not one.` };
    if (kind === 'temperature' && r.si <= 0) {
      return { error: `${shown} is ${r.si === 0 ? 'at' : 'below'} absolute zero (0 K = −273.15 °C): no gas is.` };
    }
    if (kind === 'temperature' && r.unit === 'K' && r.value < 150) {
      const c = Number((r.value - 273.15).toPrecision(10));
      return { warning: `${shown} is ${String(c).replace('-', '−')} °C, colder than air stays a gas: was it in °C? Computed as given.` };
    }
    if (kind === 'flow' && r.si < 0) return { error: `A nozzle constant is 0 or more: ${shown} is not one.` };
    if ((kind === 'fraction' || kind === 'ratio') && r.si < 0) {
      return { error: `${KIND_WORDS[kind].replace(/^a/, 'A')} is 0 or more: ${shown} is not one.` };
    }
    return {};
  }

  // --- The forms. ----------------------------------------------------------
  const Q = {
    p: ['pressure', 'Pressure p', 'pressure of the gas'],
    T: ['temperature', 'Temperature T', 'temperature of the gas'],
    rh: ['humidity', 'Relative humidity rh', 'of the gas'],
    ph: ['pressure', 'Pressure ph', 'where the humidity was measured'],
    Th: ['temperature', 'Temperature Th', 'where the humidity was measured'],
    rhh: ['humidity', 'Relative humidity rhh', 'measured at ph, Th'],
    pn: ['pressure', 'Normal pressure pn', 'of the normal state'],
    Tn: ['temperature', 'Normal temperature Tn', 'of the normal state'],
    rhn: ['humidity', 'Normal humidity rhn', 'of the normal state'],
    Td: ['temperature', 'Dew point Td', 'over water, read at p (or ph)'],
    Tf: ['temperature', 'Frost point Tf', 'over ice, read at p (or ph)'],
    ppmv: ['fraction', 'Water vapour ppmv', 'its mole fraction in the gas'],
    w: ['ratio', 'Mixing ratio w', 'water vapour per dry air'],
    co2: ['fraction', 'CO2 fraction xCO2', 'optional; empty: 400 ppm, the equations\'', true],
    K: ['flow', 'Nozzle constant K', 'its unit is that of Qv and Qn'],
    k: ['coefficient', 'Pressure coefficient k', 'of the nozzle'],
    dp: ['pressure', 'Differential pressure dp', 'across the element'],
    mode: ['mode', 'Calibration mode', '0 volume flow, 1 dimensionless'],
    s: ['number', 'Argument scale s', 'of the polynomial'],
    d: ['number', 'Result divisor d', 'of the polynomial'],
    c0: ['number', 'Coefficient c0', 'constant'],
    c1: ['number', 'Coefficient c1', 'linear'],
    c2: ['number', 'Coefficient c2', 'quadratic'],
    c3: ['number', 'Coefficient c3', 'cubic'],
  };
  // Each computation: the tool's subcommand, its quantities with the values
  // the form starts with, its variants (which quantities each gives the
  // tool, and so which export computes), and whether a plot over
  // temperature helps.
  const FORMS = {
    density: { title: 'Density of moist air (CIPM-81, CIPM-81/91, CIPM-2007)', plot: 'rho', humidity: true,
      fields: [['p', '1013.25', 'hPa'], ['T', '20', '°C'], ['rh', '50', '%'], ['rhh', '50', '%'], ['ph', '1013.25', 'hPa'],
        ['Th', '20', '°C'], ['Td', '9.27', '°C'], ['Tf', '-20', '°C'], ['ppmv', '10000', 'ppm'], ['w', '7.29', 'g/kg'],
        ['co2', '', 'ppm']],
      variants: [['state', 'this state (p, T)', ['p', 'T', 'rh']],
        ['h', 'another state (ph, Th)', ['p', 'T', 'rhh', 'ph', 'Th']]] },
    viscosity: { title: 'Dynamic viscosity of air', plot: 'eta',
      fields: [['p', '1013.25', 'hPa'], ['T', '20', '°C'], ['rh', '50', '%'], ['rhh', '50', '%'], ['Th', '20', '°C']],
      variants: [['humid', 'humid air (ViscosityHumAirKW)', ['p', 'T', 'rh']],
        ['dry', 'dry air (ViscosityDryAirKW)', ['T']],
        ['h', 'humid air, the humidity measured at its own temperature Th (ViscosityHumAirKWH)', ['p', 'T', 'Th', 'rhh']]] },
    nozzle: { title: 'Flows through a critical flow nozzle', plot: null,
      fields: [['p', '2', 'bar'], ['T', '20', '°C'], ['rh', '50', '%'], ['K', '12.4983', 'm3/h'],
        ['k', '3.6e-9', '1/Pa'], ['pn', '1013.25', 'hPa'], ['Tn', '0', '°C'], ['rhn', '0', '']] },
    lfe: { title: 'Flows through a laminar flow element', plot: null,
      fields: [['dp', '250', 'Pa'], ['p', '1008.6', 'hPa'], ['T', '21.3', '°C'], ['rh', '45', '%'],
        ['mode', '1', ''], ['s', '1e-12', ''], ['d', '1', ''], ['c0', '0.0312', ''], ['c1', '119.84', ''],
        ['c2', '-2.137', ''], ['c3', '0.352', ''], ['pn', '1013.25', 'hPa'], ['Tn', '0', '°C'], ['rhn', '0', '']] },
  };
  // The units a result may be given in (the tool's --unit RESULT=UNIT);
  // '' is the tool's own choice (a flow in the unit of K).
  // The humidity as a hygrometer gives it (the tool's --rh, --Td, --Tf,
  // --ppmv, --w), where it was measured (the variant: the state of the gas
  // or another), and the edition of the density equation (--equation).
  const HUMIDITY = [['rh', 'relative humidity rh (over water)'], ['Td', 'dew point Td (over water)'],
    ['Tf', 'frost point Tf (over ice)'], ['ppmv', 'water vapour mole fraction (ppmv)'], ['w', 'mixing ratio w']];
  const MEASURED_AT = { rh: ['this state (p, T)', 'another state (ph, Th)'], Td: ['the pressure p', 'another pressure ph'],
    Tf: ['the pressure p', 'another pressure ph'] };
  const EQUATIONS = [['cipm-81', 'CIPM-81 (the exports\')'], ['cipm-81/91', 'CIPM-81/91 (ITS-90, Davis 1992)'],
    ['cipm-2007', 'CIPM-2007 (Picard et al. 2008)']];
  const FLOW_UNITS = [['', 'as K'], ['m3/h', 'm³/h'], ['m3/min', 'm³/min'], ['m3/s', 'm³/s'], ['l/min', 'l/min'], ['l/h', 'l/h'], ['l/s', 'l/s']];
  const RESULT_UNITS = {
    density: [['rho', [['', 'kg/m³'], ['g/l', 'g/l'], ['g/cm3', 'g/cm³']]]],
    viscosity: [['eta', [['', 'Pa s'], ['mPa s', 'mPa s'], ['uPa s', 'µPa s']]]],
    nozzle: [['Qv', FLOW_UNITS], ['Qm', [['', 'as K (kg per its time)'], ['kg/h', 'kg/h'], ['kg/min', 'kg/min'], ['kg/s', 'kg/s'], ['g/min', 'g/min'], ['g/s', 'g/s'], ['g/h', 'g/h']]], ['Qn', FLOW_UNITS]],
    lfe: [['Qv', FLOW_UNITS.slice(1).map((u, i) => (i === 2 ? ['', u[1]] : u))],
      ['Qm', [['kg/h', 'kg/h'], ['kg/min', 'kg/min'], ['', 'kg/s'], ['g/min', 'g/min'], ['g/s', 'g/s'], ['g/h', 'g/h']]],
      ['Qn', FLOW_UNITS.slice(1).map((u, i) => (i === 2 ? ['', u[1]] : u))]],
  };

  // The form's numbers as first shown, in the chosen decimal mark.
  const inMark = (text, mark) => (mark === ',' ? text.replace('.', ',') : text);

  function option(select, value, text) {
    const o = document.createElement('option');
    o.value = value;
    o.textContent = text;
    select.appendChild(o);
    return o;
  }

  function buildForm(name) {
    const formDef = FORMS[name];
    const panel = document.createElement('div');
    panel.className = 'panel';
    panel.id = 'panel-' + name;
    panel.setAttribute('role', 'tabpanel');
    panel.setAttribute('aria-labelledby', 'tab-' + name);
    const form = document.createElement('form');
    form.id = 'form-' + name;
    form.noValidate = true;
    const h = document.createElement('h2');
    h.textContent = formDef.title;
    form.appendChild(h);
    const markHint = document.createElement('p');
    markHint.className = 'mark-hint';
    markHint.id = `${name}-mark`;
    form.appendChild(markHint);
    const choiceRow = (id, labelText, choices) => {
      const row = document.createElement('div');
      row.className = 'row variant';
      const lab = document.createElement('label');
      lab.htmlFor = id;
      lab.textContent = labelText;
      const sel = document.createElement('select');
      sel.id = id;
      for (const [v, t] of choices) option(sel, v, t);
      row.append(lab, sel);
      form.appendChild(row);
      return [row, sel];
    };
    let humidity = null, variant = null, variantRow = null, supercooled = null, supercooledRow = null, equation = null;
    if (formDef.humidity) [, humidity] = choiceRow(`${name}-humidity`, 'Humidity given as', HUMIDITY);
    if (formDef.variants) {
      [variantRow, variant] = choiceRow(`${name}-variant`, name === 'viscosity' ? 'Air' : 'Measured at',
        formDef.variants.map((v) => [v[0], v[1]]));
    }
    if (formDef.humidity) {
      // Below 0 °C a mirror holds dew or frost: the user names the phase
      // (the tool's --supercooled), the page never guesses it.
      supercooledRow = document.createElement('div');
      supercooledRow.className = 'row variant check';
      supercooled = document.createElement('input');
      supercooled.type = 'checkbox';
      supercooled.id = `${name}-supercooled`;
      const lab = document.createElement('label');
      lab.htmlFor = supercooled.id;
      lab.textContent = 'A dew point below 0 °C is over supercooled water (dew, not frost)';
      supercooledRow.append(supercooled, lab);
      form.appendChild(supercooledRow);
      [, equation] = choiceRow(`${name}-equation`, 'Equation', EQUATIONS);
    }
    const head = document.createElement('div');
    head.className = 'row heading';
    head.setAttribute('aria-hidden', 'true');
    for (const t of ['Quantity', 'Value', 'Unit', 'Uncertainty', 'Its unit', 'Distribution', 'dof', ''])
      head.appendChild(document.createElement('span')).textContent = t;
    form.appendChild(head);
    const rows = [];
    for (const [q, value, unit] of formDef.fields) {
      const [kind, label, meaning] = Q[q];
      const row = $('quantity-row').content.firstElementChild.cloneNode(true);
      const [lab, input, select, span] = [row.querySelector('label'), row.querySelector('input'),
        row.querySelector('select'), row.querySelector('.meaning')];
      let [uInput, uSelect, dist, dof] = [row.querySelector('input.u'), row.querySelector('select.u-unit'),
        row.querySelector('select.dist'), row.querySelector('input.dof')];
      row.id = `${name}-row-${q}`;
      input.id = `${name}-${q}`;
      input.name = q;
      input.value = value;
      input.dataset.start = value;
      if (Q[q][3]) input.placeholder = '400 ppm';
      lab.htmlFor = input.id;
      lab.textContent = label;
      select.id = `${name}-${q}-unit`;
      select.setAttribute('aria-label', 'unit of ' + label);
      for (const [v, t] of UNITS[kind]) option(select, v, t);
      select.value = unit;
      if (UNITS[kind].length === 1) select.disabled = true;
      const msg = document.createElement('p');
      msg.className = 'field-msg';
      msg.id = `${name}-${q}-msg`;
      msg.hidden = true;
      if (kind === 'mode') {
        // The mode chooses a formula: it has no uncertainty.
        for (const e of [uInput, uSelect, dist, dof]) e.replaceWith(document.createElement('span'));
        uInput = uSelect = dist = dof = null;
      } else {
        // The uncertainty of the input: a difference in a unit of its kind
        // (0.05 °C is 0.05 K), the standard uncertainty, or with a
        // distribution other than normal the half-width of its interval;
        // its degrees of freedom (empty: infinite).
        uInput.id = `${name}-u-${q}`;
        uInput.name = 'u-' + q;
        uInput.setAttribute('aria-label', 'uncertainty of ' + label + ' (empty: exact)');
        uSelect.id = `${name}-u-${q}-unit`;
        uSelect.setAttribute('aria-label', 'unit of the uncertainty of ' + label);
        for (const [v, t] of UNITS[kind]) option(uSelect, v, t);
        uSelect.value = unit;
        if (UNITS[kind].length === 1) uSelect.disabled = true;
        dist.id = `${name}-dist-${q}`;
        dist.setAttribute('aria-label', 'distribution of ' + label);
        dof.id = `${name}-dof-${q}`;
        dof.setAttribute('aria-label', 'degrees of freedom of the uncertainty of ' + label + ' (empty: infinite)');
        // The unit of the uncertainty follows that of the value until it
        // is chosen itself.
        select.addEventListener('change', () => { if (!uSelect.dataset.chosen) uSelect.value = select.value; });
        uSelect.addEventListener('change', () => { uSelect.dataset.chosen = '1'; });
      }
      span.textContent = meaning;
      form.appendChild(row);
      form.appendChild(msg);
      rows.push({ q, kind, label, row, msg, input, select, uInput, uSelect, dist, dof });
    }
    // The units of the results.
    const resultUnits = {};
    const ru = document.createElement('div');
    ru.className = 'row wide result-units';
    const ruLabel = document.createElement('span');
    ruLabel.className = 'label';
    ruLabel.id = `${name}-result-units`;
    ruLabel.textContent = 'Results in';
    const ruBox = document.createElement('span');
    ruBox.className = 'unit-choices';
    for (const [res, units] of RESULT_UNITS[name]) {
      const sel = document.createElement('select');
      sel.id = `${name}-unit-${res}`;
      sel.setAttribute('aria-label', `unit of the result ${res}`);
      for (const [v, t] of units) option(sel, v, `${res} in ${t}`);
      sel.value = '';
      resultUnits[res] = sel;
      ruBox.appendChild(sel);
    }
    ru.append(ruLabel, ruBox);
    form.appendChild(ru);
    // The options of the uncertainty: the coverage, correlations and
    // Monte Carlo, as the tool's --coverage, --coverage-factor, --corr, --mc.
    const opts = document.createElement('fieldset');
    opts.className = 'unc-options';
    opts.innerHTML = `<legend>Uncertainty: coverage, correlations, Monte Carlo</legend>
      <div class="row wide"><label for="${name}-coverage">Coverage</label>
        <select id="${name}-coverage"><option value="p:0.95">95 % (k from Student's t)</option>
          <option value="p:0.99">99 % (k from Student's t)</option><option value="p:0.6827">68.27 % (k from Student's t)</option>
          <option value="k:2">k = 2 (fixed)</option><option value="k:3">k = 3 (fixed)</option></select></div>
      <div class="row wide"><label for="${name}-corr">Correlations</label>
        <input id="${name}-corr" type="text" spellcheck="false" autocomplete="off" placeholder="none (e.g. T,Tn=1)" aria-describedby="${name}-corr-msg"></div>
      <p class="field-msg" id="${name}-corr-msg" hidden></p>
      <div class="row wide"><label for="${name}-mc">Monte Carlo draws</label>
        <input id="${name}-mc" type="text" inputmode="numeric" spellcheck="false" autocomplete="off" placeholder="none (0: adaptive)" aria-describedby="${name}-mc-msg"></div>
      <p class="field-msg" id="${name}-mc-msg" hidden></p>`;
    form.appendChild(opts);
    const actions = document.createElement('div');
    actions.className = 'actions';
    const go = document.createElement('button');
    go.type = 'submit';
    go.className = 'primary';
    go.id = `${name}-compute`;
    go.textContent = 'Compute';
    actions.appendChild(go);
    form.appendChild(actions);
    const results = document.createElement('div');
    results.className = 'results';
    results.id = `${name}-results`;
    results.setAttribute('aria-live', 'polite');
    const warnings = document.createElement('div');
    warnings.className = 'warnings';
    warnings.id = `${name}-warnings`;
    warnings.setAttribute('role', 'alert');
    panel.appendChild(form);
    panel.appendChild(warnings);
    panel.appendChild(results);
    const side = document.createElement('figure');
    side.className = 'plot';
    side.id = `${name}-plot`;
    if (formDef.plot) panel.appendChild(side);
    else results.classList.add('wide');
    const budget = document.createElement('div');
    budget.className = 'budget';
    budget.id = `${name}-budget`;
    budget.setAttribute('aria-live', 'polite');
    panel.appendChild(budget);
    const f = { name, rows, variant, humidity, supercooled, equation, results, warnings, plotBox: side, budgetBox: budget,
      coverage: opts.querySelector(`#${name}-coverage`), corr: opts.querySelector(`#${name}-corr`),
      mc: opts.querySelector(`#${name}-mc`), corrMsg: opts.querySelector(`#${name}-corr-msg`),
      mcMsg: opts.querySelector(`#${name}-mc-msg`), markHint, resultUnits };
    const showVariant = () => {
      if (humidity) {
        // Where the reading was taken, in its own words; an amount fraction
        // or a mixing ratio needs no state.
        const at = MEASURED_AT[humidity.value];
        variantRow.hidden = !at;
        if (at) Array.from(variant.options).forEach((o, i) => { o.textContent = at[i]; });
        supercooledRow.hidden = humidity.value !== 'Td';
      }
      const used = activeQuantities(f);
      for (const r of rows) {
        r.row.hidden = !used.includes(r.q);
        if (r.row.hidden) r.msg.hidden = true;
      }
    };
    if (variant) variant.addEventListener('change', showVariant);
    if (humidity) humidity.addEventListener('change', showVariant);
    showVariant();
    form.addEventListener('submit', (ev) => {
      ev.preventDefault();
      compute(f);
    });
    forms[name] = f;
    return panel;
  }
  const forms = {};

  function activeQuantities(f) {
    const def = FORMS[f.name];
    if (f.humidity) {
      const h = f.humidity.value, elsewhere = f.variant.value === 'h';
      const reading = h === 'rh' ? (elsewhere ? ['rhh', 'ph', 'Th'] : ['rh'])
        : h === 'Td' || h === 'Tf' ? (elsewhere ? [h, 'ph'] : [h]) : [h];
      return ['p', 'T'].concat(reading, ['co2']);
    }
    if (!def.variants) return def.fields.map((x) => x[0]);
    return def.variants.find((v) => v[0] === f.variant.value)[2];
  }

  function showMarkHints() {
    const mark = decimalMark();
    const choice = $('decimal-mark').value;
    $('decimal-mark-now').textContent = choice === 'auto'
      ? `now the ${markName(mark)} (from ${navigator.language})` : '';
    for (const f of Object.values(forms)) {
      f.markHint.textContent = `Numbers with a decimal ${markName(mark)}: ${inMark('1013.25', mark)}, ${inMark('3.6e-9', mark)}; ` +
        'a unit may be typed with the value (hPa, mbar, °C, %rh …).';
    }
  }

  // The messages of one field (or of an option): beside it, tied to it by
  // aria-describedby, an error marking the input aria-invalid.
  function setMessage(msg, inputs, level, text) {
    if (!text) {
      msg.hidden = true;
      msg.textContent = '';
      msg.className = 'field-msg';
      for (const i of inputs) if (i) i.removeAttribute('aria-invalid');
      return;
    }
    const p = document.createElement('span');
    p.textContent = text;
    if (msg.hidden) msg.textContent = '';
    else msg.appendChild(document.createElement('br'));
    msg.appendChild(p);
    msg.hidden = false;
    msg.className = 'field-msg ' + (msg.classList.contains('error') || level === 'error' ? 'error' : 'warning');
  }
  function markInvalid(input, msg) {
    input.setAttribute('aria-invalid', 'true');
    const ids = (input.getAttribute('aria-describedby') || '').split(' ').filter(Boolean);
    if (!ids.includes(msg.id)) input.setAttribute('aria-describedby', ids.concat(msg.id).join(' '));
  }

  // The tool's messages in the page's words: without the "kavlon X:
  // warning:" in front, the option named by its quantity, the advice given
  // for the command line given for the form.
  function pageWords(line) {
    let text = line.replace(/^kavlon( \w+)?: (warning|error): /, '');
    text = text.replace(/ \(give the unit: [^)]*\)/, ' (choose its unit in the list or type it)');
    text = text.replace(/ \(kavlon \w+ --help lists the options\)/, '');
    text = text.replace(/^--u-\w+ = /, 'The uncertainty ').replace(/^--u-(\w+)/, 'The uncertainty of $1');
    text = text.replace(/^--(\w+)( = |: )/, '');
    text = text.replace(/--u-(\w+)/g, 'the uncertainty of $1').replace(/--(\w+)/g, '$1');
    text = text.replace(/; computed anyway$/, '. Computed anyway.');
    return text.charAt(0).toUpperCase() + text.slice(1);
  }
  function isErrorLine(line) {
    return /: error: /.test(line) || / returned Status\w+ \(-?\d+\)/.test(line);
  }

  function showMessages(box, lines) {
    box.textContent = '';
    for (const line of lines) {
      if (!line.trim()) continue;
      const p = document.createElement('p');
      p.textContent = line;
      if (isErrorLine(line)) p.className = 'error';
      box.appendChild(p);
    }
  }

  // The numbers of the tool's JSON row, as the texts it wrote.
  function rowTexts(out) {
    const line = out.find((l) => l.trim().startsWith('{"') && !l.startsWith('{"units"') && !l.startsWith('"meta"'));
    const texts = {};
    if (!line) return texts;
    const re = /"([^"]+)": ("(?:[^"\\]|\\.)*"|[^,}]+)/g;
    let m;
    while ((m = re.exec(line)) !== null) texts[m[1]] = m[2].trim().replace(/^"|"$/g, '');
    return texts;
  }

  async function copyText(text, button) {
    try {
      await navigator.clipboard.writeText(text);
    } catch (e) {
      const t = document.createElement('textarea');
      t.value = text;
      document.body.appendChild(t);
      t.select();
      document.execCommand('copy');
      t.remove();
    }
    button.textContent = 'Copied';
    setTimeout(() => { button.textContent = 'Copy'; }, 1500);
  }

  // The tool's JSON with every number kept as the text it wrote (the
  // budget's numbers are shown as written, not as JavaScript would).
  function parseKeepingNumbers(text) {
    let i = 0;
    const ws = () => { while (/\s/.test(text[i])) ++i; };
    const value = () => {
      ws();
      const c = text[i];
      if (c === '{') {
        const o = {};
        ++i; ws();
        if (text[i] === '}') { ++i; return o; }
        for (;;) {
          ws();
          const k = value();
          ws(); ++i; // ':'
          o[k] = value();
          ws();
          if (text[i++] === '}') return o;
        }
      }
      if (c === '[') {
        const a = [];
        ++i; ws();
        if (text[i] === ']') { ++i; return a; }
        for (;;) {
          a.push(value());
          ws();
          if (text[i++] === ']') return a;
        }
      }
      if (c === '"') {
        const m = /^"(?:[^"\\]|\\.)*"/.exec(text.slice(i, i + 100000));
        i += m[0].length;
        return JSON.parse(m[0]);
      }
      const m = /^(-?[\d.eE+-]+|true|false|null)/.exec(text.slice(i, i + 64));
      i += m[0].length;
      return m[0] === 'null' ? null : m[0] === 'true' ? true : m[0] === 'false' ? false : m[0];
    };
    return value();
  }

  // A result that is no finite number, as a person reads it.
  const NONFINITE = { nan: 'not a number', inf: '∞', '-inf': '−∞' };

  // Reads the form: the tool's arguments, or the errors beside the fields.
  function formArguments(f) {
    const mark = decimalMark();
    const used = activeQuantities(f);
    const args = [f.name];
    let errors = 0;
    const uncertain = [];
    for (const r of f.rows) {
      setMessage(r.msg, [r.input, r.uInput, r.dof], null, '');
      if (!used.includes(r.q)) continue;
      // An optional input left empty: the tool's default (CO2: 400 ppm).
      if (Q[r.q][3] && r.input.value.trim() === '' && (!r.uInput || r.uInput.value.trim() === '')) continue;
      const v = readField(r.input.value, r.kind, r.select.value, mark, false);
      const check = v.error ? v : checkState(r.q, r.kind, v);
      if (check.error) {
        setMessage(r.msg, [], 'error', check.error);
        markInvalid(r.input, r.msg);
        ++errors;
      } else if (check.warning) {
        setMessage(r.msg, [], 'warning', check.warning);
        r.input.setAttribute('aria-describedby', r.msg.id);
      }
      if (!v.error) args.push('--' + r.q, v.text);
      if (r.uInput && r.uInput.value.trim() !== '') {
        const u = readField(r.uInput.value, r.kind, r.uSelect.value, mark, true);
        const bad = u.error ? 'Uncertainty: ' + u.error
          : u.value < 0 ? `An uncertainty is 0 or more: ${r.uInput.value.trim()} is not one.` : '';
        if (bad) {
          setMessage(r.msg, [], 'error', bad);
          markInvalid(r.uInput, r.msg);
          ++errors;
        } else {
          // A humidity's uncertainty in % below 0.1 % is rare; a fraction
          // typed with % chosen (0.02 for 2 %) is not.
          if (r.kind === 'humidity' && u.unit === '%' && u.value > 0 && u.value < 0.1) {
            setMessage(r.msg, [], 'warning', `The uncertainty ${u.number} % is ${u.value / 100} as a fraction: was it the fraction ` +
              `${u.number} (${Number((u.value * 100).toPrecision(12))} %)? Choose “fraction” beside it if so. Computed as given.`);
            r.uInput.setAttribute('aria-describedby', r.msg.id);
          }
          uncertain.push(r.q);
          args.push('--u-' + r.q, u.text);
          if (r.dist.value !== 'normal') args.push('--dist-' + r.q, r.dist.value);
        }
        const dof = r.dof.value.trim();
        if (dof !== '') {
          if (!/^\+?\d+$/.test(dof) || Number(dof) < 1) {
            setMessage(r.msg, [], 'error', `Degrees of freedom are a whole number, 1 or more (empty: infinite): “${dof}” is not one.`);
            markInvalid(r.dof, r.msg);
            ++errors;
          } else args.push('--dof-' + r.q, dof);
        }
      } else if (r.dof && r.dof.value.trim() !== '') {
        setMessage(r.msg, [], 'error', 'Degrees of freedom belong to an uncertainty: give the uncertainty too, or leave them empty.');
        markInvalid(r.dof, r.msg);
        ++errors;
      }
    }
    if (f.humidity) {
      if (f.humidity.value === 'Td' && f.supercooled.checked) args.push('--supercooled');
      if (f.equation.value !== 'cipm-81') args.push('--equation', f.equation.value);
    }
    setMessage(f.corrMsg, [f.corr], null, '');
    setMessage(f.mcMsg, [f.mc], null, '');
    const budget = uncertain.length > 0;
    if (budget) {
      const [how, value] = f.coverage.value.split(':');
      if (how === 'p' && value !== '0.95') args.push('--coverage', value);
      if (how === 'k') args.push('--coverage-factor', value);
      for (const c of f.corr.value.split(';').map((x) => x.trim()).filter(Boolean)) {
        const cm = /^(\w+)\s*,\s*(\w+)\s*=\s*([-+\u2212]?[\d.,]+)$/.exec(c.replace(/\u2212/g, '-'));
        const r = cm && readField(cm[3], 'number', '', mark, true);
        if (!cm || r.error) {
          setMessage(f.corrMsg, [], 'error', `“${c}”: give two inputs and their correlation coefficient, T,Tn=1 (several: separated by ;).`);
          markInvalid(f.corr, f.corrMsg);
          ++errors;
        } else args.push('--corr', `${cm[1]},${cm[2]}=${r.text}`);
      }
      const mc = f.mc.value.trim();
      if (mc !== '') {
        if (!/^\d+$/.test(mc)) {
          setMessage(f.mcMsg, [], 'error', `The number of draws is a whole number (0: adaptive): “${mc}” is not one.`);
          markInvalid(f.mc, f.mcMsg);
          ++errors;
        } else args.push('--mc', mc);
      }
      args.push('--budget');
    }
    for (const [res, sel] of Object.entries(f.resultUnits)) if (sel.value) args.push('--unit', `${res}=${sel.value}`);
    args.push('--json');
    return { args, errors, budget };
  }

  function clearOutput(f) {
    f.results.textContent = '';
    f.budgetBox.textContent = '';
    f.plotBox.textContent = '';
  }

  // The tool's messages beside the fields they name; the others in the
  // form's box.  An error's field is marked and gets the focus.
  // The range of an equation that a state left (the tool's warning "1 of 1
  // state outside the range of ...; computed anyway"): the note shown
  // beside the result, in the page's words.
  function validityWords(line) {
    const m = /\d+ of \d+ states? outside the range of the (.*?): (.*); computed anyway$/.exec(line);
    if (!m) return null;
    const range = m[2].replace(/degC/g, '°C').replace(/<=/g, '≤').replace(/\.\./g, '…').replace(/(^|[\s…(])-(?=\d)/g, '$1−');
    return `Outside the range of the ${m[1]} (${range}): computed anyway, the formula extrapolated.`;
  }

  function placeToolMessages(f, lines) {
    const general = [];
    let first = null;
    f.validity = [];
    for (const line of lines) {
      if (!line.trim()) continue;
      const level = isErrorLine(line) ? 'error' : 'warning';
      const note = validityWords(line);
      if (note) {
        f.validity.push(note);
        continue;
      }
      const td = f.rows.find((x) => x.q === 'Td' && !x.row.hidden);
      if (td && /: dew or frost point\? /.test(line)) {
        // The tool never takes a reading below 0 °C for dew or frost by
        // itself; nor does the page.
        setMessage(td.msg, [], 'error', 'Dew or frost point? Below 0 °C the mirror may hold supercooled water (dew) or ice ' +
          '(frost), which give different humidities: choose “frost point Tf” under “Humidity given as” if it was ice, or tick ' +
          '“over supercooled water” if it was dew.');
        markInvalid(td.input, td.msg);
        first = first || td.input;
        continue;
      }
      const m = /--(u-|dist-|dof-)?(\w+)/.exec(line.replace(/^kavlon \w+: \w+: /, ''));
      const r = m && f.rows.find((x) => x.q === m[2] && !x.row.hidden);
      if (r) {
        setMessage(r.msg, [], level, pageWords(line));
        const input = m[1] === 'u-' ? r.uInput : m[1] === 'dof-' ? r.dof : m[1] === 'dist-' ? r.dist : r.input;
        if (level === 'error') {
          markInvalid(input, r.msg);
          first = first || input;
        } else input.setAttribute('aria-describedby', r.msg.id);
      } else if (/--corr/.test(line)) {
        setMessage(f.corrMsg, [], level, pageWords(line));
        if (level === 'error') { markInvalid(f.corr, f.corrMsg); first = first || f.corr; }
      } else if (/--(mc|seed)/.test(line)) {
        setMessage(f.mcMsg, [], level, pageWords(line));
        if (level === 'error') { markInvalid(f.mc, f.mcMsg); first = first || f.mc; }
      } else general.push(line);
    }
    showMessages(f.warnings, general.map((l) => (isErrorLine(l) ? l.replace(/^kavlon \w+: (error: )?/, 'Error: ') : pageWords(l))));
    return first;
  }

  // --- The state of a form: in the address (a link reproduces it) and
  // remembered in this browser (localStorage; nothing is sent anywhere). ---
  const STATE_KEY = 'kavlon.inputs.';
  function formState(f) {
    const p = new URLSearchParams();
    p.set('form', f.name);
    if (f.humidity) p.set('humidity', f.humidity.value);
    if (f.variant) p.set('variant', f.variant.value);
    if (f.humidity && f.humidity.value === 'Td' && f.supercooled.checked) p.set('supercooled', '1');
    if (f.equation && f.equation.value !== 'cipm-81') p.set('equation', f.equation.value);
    p.set('mark', decimalMark());
    for (const r of f.rows) {
      if (r.row.hidden) continue;
      p.set(r.q, r.input.value);
      if (!r.select.disabled) p.set(r.q + '.unit', r.select.value);
      if (r.uInput && r.uInput.value.trim() !== '') {
        p.set('u.' + r.q, r.uInput.value);
        if (!r.uSelect.disabled) p.set('u.' + r.q + '.unit', r.uSelect.value);
        if (r.dist.value !== 'normal') p.set('dist.' + r.q, r.dist.value);
        if (r.dof.value.trim() !== '') p.set('dof.' + r.q, r.dof.value);
      }
    }
    if (f.coverage.value !== 'p:0.95') p.set('coverage', f.coverage.value);
    if (f.corr.value.trim()) p.set('corr', f.corr.value);
    if (f.mc.value.trim()) p.set('mc', f.mc.value);
    for (const [res, sel] of Object.entries(f.resultUnits)) if (sel.value) p.set('unit.' + res, sel.value);
    return p;
  }
  function applyState(f, p) {
    const from = p.get('mark'), to = decimalMark();
    const num = (t) => (from && from !== to && t.includes(from) && !t.includes(to) ? t.split(from).join(to) : t);
    const set = (el, v, isNumber) => {
      if (!el || v === null) return;
      if (el.tagName === 'SELECT' && !Array.from(el.options).some((o) => o.value === v)) return;
      el.value = isNumber ? num(v) : v;
    };
    if (f.humidity) {
      set(f.humidity, p.get('humidity') || 'rh');
      f.supercooled.checked = p.get('supercooled') === '1';
      set(f.equation, p.get('equation') || 'cipm-81');
    }
    if (f.variant) set(f.variant, p.get('variant'));
    if (f.variant) f.variant.dispatchEvent(new Event('change'));
    for (const r of f.rows) {
      set(r.input, p.get(r.q), true);
      set(r.select, p.get(r.q + '.unit'));
      if (r.uInput) {
        set(r.uInput, p.get('u.' + r.q) || '', true);
        set(r.uSelect, p.get('u.' + r.q + '.unit'));
        if (p.get('u.' + r.q + '.unit') !== null) r.uSelect.dataset.chosen = '1';
        set(r.dist, p.get('dist.' + r.q) || 'normal');
        set(r.dof, p.get('dof.' + r.q) || '');
      }
    }
    set(f.coverage, p.get('coverage') || 'p:0.95');
    set(f.corr, p.get('corr') || '');
    set(f.mc, p.get('mc') || '');
    for (const [res, sel] of Object.entries(f.resultUnits)) set(sel, p.get('unit.' + res) || '');
  }
  function keepState(f) {
    const p = formState(f);
    try { localStorage.setItem(STATE_KEY + f.name, p.toString()); } catch (e) { /* not remembered */ }
    if (!$('panel-' + f.name).hidden) history.replaceState(null, '', '#' + p.toString());
  }
  // The state of the address, else the inputs last computed in each form.
  function restoreStates() {
    const fromLink = new URLSearchParams(location.hash.slice(1));
    const name = fromLink.get('form');
    for (const f of Object.values(forms)) {
      let saved = null;
      try { saved = localStorage.getItem(STATE_KEY + f.name); } catch (e) { /* none */ }
      if (f.name === name) applyState(f, fromLink);
      else if (saved) applyState(f, new URLSearchParams(saved));
    }
    return forms[name] ? name : null;
  }

  // All results of a form as a table for a spreadsheet: one per line, name,
  // value and unit separated by tabs, the value in the chosen decimal mark
  // (a German Excel reads 1,1992636962428962 as a number).  A density after
  // an edition names it and the humidity it came from, and the ranges the
  // state left, each on a line of its own.
  function resultsAsTable(f) {
    const mark = decimalMark();
    const lines = Array.from(f.results.querySelectorAll('tbody tr'), (tr) => {
      const [n, v, u] = Array.from(tr.cells, (c) => c.textContent);
      return [n, mark === ',' ? v.replace('.', ',') : v, u].join('\t');
    });
    if (f.edition) lines.push(['equation', f.edition].join('\t'));
    for (const v of f.validity || []) lines.push(['note', v].join('\t'));
    return lines.join('\r\n') + '\r\n';
  }

  async function compute(f) {
    const { name, rows, results, warnings, plotBox, budgetBox } = f;
    warnings.textContent = '';
    const { args, errors, budget: unc } = formArguments(f);
    if (errors) {
      clearOutput(f);
      const bad = rows.flatMap((r) => [r.input, r.uInput, r.dof]).concat([f.corr, f.mc])
        .find((i) => i && i.getAttribute('aria-invalid') === 'true');
      if (bad) bad.focus();
      return;
    }
    let run;
    if (args.includes('--mc') && typeof Worker === 'function' && !workerBusy()) {
      // Monte Carlo takes its time: in the worker, the page answering.
      clearOutput(f);
      const note = document.createElement('p');
      note.className = 'mc-running';
      note.textContent = 'Monte Carlo: drawing… ';
      const bar = document.createElement('progress');
      bar.setAttribute('aria-label', 'Monte Carlo draws');
      note.appendChild(bar);
      f.results.appendChild(note);
      const go = $(`${name}-compute`);
      go.disabled = true;
      try {
        run = await toolInWorker(args);
      } catch (e) {
        run = tool(args);
      }
      go.disabled = false;
      f.results.textContent = '';
    } else run = tool(args);
    const focus = placeToolMessages(f, run.err);
    if (run.status !== 0) {
      clearOutput(f);
      if (focus) focus.focus();
      return;
    }
    results.textContent = '';
    budgetBox.textContent = '';
    const text = run.out.join('\n');
    const meta = JSON.parse(text).meta;
    // An edition of the density equation computed (not one of the exports).
    f.edition = /^CIPM-/.test(meta.export) ? meta.export : '';
    const texts = rowTexts(run.out);
    // JSON writes a result that is no finite number as null: the tool's
    // CSV names it (nan, inf, -inf).
    if (Object.values(texts).includes('null')) {
      const plain = args.filter((a, i) => a !== '--json' && a !== '--budget' && a !== '--mc' && args[i - 1] !== '--mc');
      const csv = tool(plain.concat(['--csv']));
      const lines = csv.out.filter((l) => l.length);
      if (csv.status === 0 && lines.length >= 2) {
        const head = lines[0].split(','), cells = lines[1].split(',');
        head.forEach((h, i) => {
          const key = h.replace(/\[.*$/, '');
          if (texts[key] === 'null') texts[key] = cells[i];
        });
      }
    }
    // u(X), U(X) and k(X) come beside X, not as results of their own.
    const isUnc = (n) => /^[uUk]\(.*\)$/.test(n);
    const table = document.createElement('table');
    const head = table.createTHead().insertRow();
    for (const t of ['Result', 'Value', 'Unit', 'Copy']) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = t;
      if (t === 'Copy') th.className = 'visually-hidden-text';
      head.appendChild(th);
    }
    const body = table.createTBody();
    // Each result, and beneath it (as in the tool's table) its standard
    // uncertainty u, its expanded uncertainty U and the coverage factor k.
    const line = (label, raw, unit, id, cls) => {
      const text = raw === undefined ? '' : NONFINITE[raw] || raw;
      const tr = body.insertRow();
      if (cls) tr.className = cls;
      tr.insertCell().textContent = label;
      const v = tr.insertCell();
      v.className = 'value' + (NONFINITE[raw] ? ' nonfinite' : '');
      v.id = id;
      v.textContent = text;
      tr.insertCell().textContent = unit;
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'copy';
      b.textContent = 'Copy';
      b.setAttribute('aria-label', `copy ${label}`);
      b.addEventListener('click', () => copyText(text, b));
      tr.insertCell().appendChild(b);
    };
    for (const r of meta.results.filter((x) => !isUnc(x.name))) {
      line(r.name, texts[r.name], r.unit, `${name}-result-${r.name}`, '');
      if (!unc) continue;
      for (const w of ['u', 'U', 'k']) {
        const n = `${w}(${r.name})`;
        const m = meta.results.find((x) => x.name === n);
        line(n, texts[n], m ? m.unit : '', `${name}-result-${w}-${r.name}`, w === 'k' ? 'unc k' : 'unc');
      }
    }
    const wrap = document.createElement('div');
    wrap.className = 'table-wrap results-table';
    wrap.appendChild(table);
    results.appendChild(wrap);
    const all = document.createElement('button');
    all.type = 'button';
    all.className = 'copy';
    all.id = `${name}-copy-all`;
    all.textContent = 'Copy all results as a table';
    all.addEventListener('click', () => copyText(resultsAsTable(f), all).then(() => {
      setTimeout(() => { all.textContent = 'Copy all results as a table'; }, 1500);
    }));
    results.appendChild(all);
    const nonfinite = meta.results.filter((r) => NONFINITE[texts[r.name]]);
    if (nonfinite.length) {
      const p = document.createElement('p');
      p.className = 'note';
      p.textContent = nonfinite.map((r) => `${r.name} is ${NONFINITE[texts[r.name]]}`).join(', ') +
        (texts.status !== undefined ? ` (status ${texts.status})` : '') +
        ': the library has no finite value for this state.';
      results.appendChild(p);
    }
    // The ranges of the equations this state left, beside the result.
    if (f.validity.length) {
      const v = document.createElement('p');
      v.className = 'validity';
      v.id = `${name}-validity`;
      for (const [i, t] of f.validity.entries()) {
        if (i) v.appendChild(document.createElement('br'));
        v.appendChild(document.createTextNode(t));
      }
      results.appendChild(v);
    }
    const p = document.createElement('p');
    p.className = 'export';
    p.textContent = `Computed by ${meta.export} (Kavlon ${identity.version}); the tool's command: kavlon ` +
      meta.arguments.filter((a) => a !== '--json').map(shellWord).join(' ');
    results.appendChild(p);
    plotBox.textContent = '';
    if (FORMS[name].plot && meta.options.rh && meta.options.p) plot(f, meta, texts, plotBox);
    if (unc) showBudgets(name, parseKeepingNumbers(text).budgets[0], meta, budgetBox);
    $('id-printed').textContent = new Date().toLocaleString();
    keepState(f);
  }

  // The budget of each result (GUM 8): per input its estimate and standard
  // uncertainty in SI units, the distribution, the sensitivity coefficient
  // c_i, the contribution u_i(y) = c_i u(x_i), its share of u_c(y)^2 and the
  // degrees of freedom; then u_c, nu_eff, k and U.  The numbers as the tool
  // wrote them.
  function showBudgets(name, budgets, meta, box) {
    const h = document.createElement('h3');
    h.textContent = 'Uncertainty budget';
    box.appendChild(h);
    const results = budgets.filter((b) => b.result !== undefined);
    for (const b of results) {
      const sec = document.createElement('section');
      sec.className = 'budget-of';
      sec.id = `${name}-budget-${b.result}`;
      const t = document.createElement('h4');
      t.id = `${name}-budget-${b.result}-title`;
      t.textContent = `Budget of ${b.result} (${meta.export}), in ${b.unit}`;
      sec.setAttribute('aria-labelledby', t.id);
      sec.appendChild(t);
      const wrap = document.createElement('div');
      wrap.className = 'table-wrap budget-table';
      // A table wider than the screen scrolls in its box, reached by Tab.
      wrap.tabIndex = 0;
      wrap.setAttribute('role', 'region');
      wrap.setAttribute('aria-label', `budget of ${b.result}`);
      const table = document.createElement('table');
      const cap = table.createCaption();
      cap.textContent = `Budget of ${b.result}: inputs in SI units, c_i and u_i(y) in ${b.unit}`;
      const hr = table.createTHead().insertRow();
      for (const c of ['Input', 'Unit', 'Estimate x_i', 'u(x_i)', 'Distribution', 'c_i', 'u_i(y) = c_i u(x_i)', 'Share of u_c²', 'dof']) {
        const th = document.createElement('th');
        th.scope = 'col';
        th.textContent = c;
        hr.appendChild(th);
      }
      const body = table.createTBody();
      for (const r of b.inputs) {
        const tr = body.insertRow();
        const th = document.createElement('th');
        th.scope = 'row';
        th.textContent = r.quantity;
        tr.appendChild(th);
        const cells = [r.unit === undefined ? '' : r.unit, r.value, r.u, r.distribution, r.sensitivity, r.contribution,
          r.share, r.dof === null ? 'inf' : r.dof];
        cells.forEach((v, i) => {
          const c = tr.insertCell();
          c.textContent = v;
          if (i !== 0 && i !== 3) c.className = 'value';
        });
        tr.cells[7].title = `${(100 * Number(r.share)).toFixed(1)} % of u_c(y)²`;
        // An exact input (u = 0) contributes nothing: left off the printed sheet.
        if (Number(r.u) === 0) tr.className = 'exact';
      }
      const foot = table.createTFoot();
      const sums = [['y', b.value], ['u_c(y)', b.u], ['nu_eff', b.dof === null ? 'inf' : b.dof], ['k', b.k],
        ['U = k u_c(y)', b.U]];
      if (b.p !== undefined) sums.push(['p', b.p]);
      if (b.correlation_share !== undefined) sums.push(['share of the correlations', b.correlation_share]);
      for (const [k, v] of sums) {
        const tr = foot.insertRow();
        const th = document.createElement('th');
        th.scope = 'row';
        th.textContent = k;
        tr.appendChild(th);
        const c = tr.insertCell();
        c.className = 'value';
        c.colSpan = 8;
        c.textContent = v;
      }
      wrap.appendChild(table);
      sec.appendChild(wrap);
      const fig = document.createElement('figure');
      fig.className = 'bars';
      fig.appendChild(svgBars(b));
      const fc = document.createElement('figcaption');
      fc.textContent = `The contributions u_i(y) = c_i u(x_i) to u_c(${b.result}) in ${b.unit}, signed; ` +
        'beside each bar its share of u_c². Tab to a bar to hear its values.';
      fig.appendChild(fc);
      sec.appendChild(fig);
      if (b.monte_carlo) sec.appendChild(monteCarloTable(name, b));
      box.appendChild(sec);
    }
    // The flows of one call share every input: their correlation
    // coefficients (JCGM 102).
    const corr = budgets.find((b) => b.correlation !== undefined);
    if (corr) {
      const wrap = document.createElement('div');
      wrap.className = 'table-wrap budget-table';
      wrap.tabIndex = 0;
      wrap.setAttribute('role', 'region');
      wrap.setAttribute('aria-label', 'correlation coefficients of the results');
      const table = document.createElement('table');
      table.id = `${name}-correlation`;
      table.createCaption().textContent = 'Correlation coefficients of the results';
      const hr = table.createTHead().insertRow();
      const corner = document.createElement('td');
      corner.setAttribute('aria-hidden', 'true');
      hr.appendChild(corner);
      for (const b of results) {
        const th = document.createElement('th');
        th.scope = 'col';
        th.textContent = b.result;
        hr.appendChild(th);
      }
      const body = table.createTBody();
      corr.correlation.forEach((line, i) => {
        const tr = body.insertRow();
        const th = document.createElement('th');
        th.scope = 'row';
        th.textContent = results[i].result;
        tr.appendChild(th);
        for (const v of line) {
          const c = tr.insertCell();
          c.className = 'value';
          c.textContent = v;
        }
      });
      wrap.appendChild(table);
      box.appendChild(wrap);
    }
  }

  // The Monte Carlo run of a result (JCGM 101): its draws, estimate,
  // standard uncertainty and coverage intervals, and whether it validates
  // the budget's U (JCGM 101, 8).
  function monteCarloTable(name, b) {
    const mc = b.monte_carlo;
    const wrap = document.createElement('div');
    wrap.className = 'table-wrap budget-table';
    wrap.tabIndex = 0;
    wrap.setAttribute('role', 'region');
    wrap.setAttribute('aria-label', `Monte Carlo of ${b.result}`);
    const table = document.createElement('table');
    table.id = `${name}-mc-${b.result}`;
    table.createCaption().textContent = `Monte Carlo (JCGM 101) of ${b.result}, in ${b.unit}`;
    const body = table.createTBody();
    const rows = [['draws', mc.draws + (mc.adaptive ? ` (adaptive, ${mc.converged ? 'converged' : 'not converged'})` : '')],
      ['y', mc.value], ['u(y)', mc.u],
      [`${Math.round(100 * Number(mc.p) * 100) / 100} % interval, probabilistically symmetric`, mc.symmetric ? mc.symmetric.join(' … ') : ''],
      ['shortest interval', mc.shortest ? mc.shortest.join(' … ') : ''],
      ['the budget\'s U validated (JCGM 101, 8)', mc.validated === undefined ? '' : mc.validated ? 'yes' : 'no'],
      ['d_low, d_high, tolerance', [mc.d_low, mc.d_high, mc.tolerance].join(', ')]];
    for (const [k, v] of rows) {
      const tr = body.insertRow();
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = k;
      tr.appendChild(th);
      const c = tr.insertCell();
      c.className = 'value';
      c.textContent = v;
    }
    wrap.appendChild(table);
    return wrap;
  }

  // The contributions as horizontal bars from a zero line, one per input,
  // each focusable with its values as its accessible name.
  function svgBars(b) {
    const NS = 'http://www.w3.org/2000/svg';
    // The labels' column as wide as the longest name ("formula u_r (CIPM-2007)").
    const L = Math.max(110, 16 + 7 * Math.max(...b.inputs.map((r) => r.quantity.length)));
    const n = b.inputs.length, rowH = 26, R = 70, Tp = 10, B = 36, W = 600;
    const H = Tp + B + n * rowH;
    const values = b.inputs.map((r) => Number(r.contribution));
    const big = Math.max(...values.map(Math.abs)) || 1;
    const neg = values.some((v) => v < 0), pos = values.some((v) => v > 0);
    const lo = neg ? -big : 0, hi = pos || !neg ? big : 0;
    const X = (v) => L + (v - lo) / (hi - lo) * (W - L - R);
    const el = (tag, attrs, text) => {
      const e = document.createElementNS(NS, tag);
      for (const k in attrs) e.setAttribute(k, attrs[k]);
      if (text !== undefined) e.textContent = text;
      return e;
    };
    const svg = el('svg', { viewBox: `0 0 ${W} ${H}`, role: 'group', class: 'bar-chart',
      'aria-label': `contributions to the uncertainty of ${b.result} in ${b.unit}` });
    svg.appendChild(el('title', {}, `Contributions to u_c(${b.result})`));
    for (const t of niceTicks(lo, hi, 6)) {
      svg.appendChild(el('line', { x1: X(t), x2: X(t), y1: Tp, y2: H - B, stroke: '#eaeef2' }));
      svg.appendChild(el('text', { x: X(t), y: H - B + 16, 'text-anchor': 'middle', 'font-size': 11, fill: '#57606a' },
        t === 0 ? '0' : t.toExponential(1)));
    }
    b.inputs.forEach((r, i) => {
      const v = values[i], y = Tp + i * rowH;
      const pc = `${(100 * Number(r.share)).toFixed(1)} %`;
      const g = el('g', { class: 'bar', tabindex: 0, role: 'img', 'data-quantity': r.quantity,
        'aria-label': `${r.quantity}: contribution ${r.contribution} ${b.unit}, ${pc} of u_c squared` });
      g.appendChild(el('title', {}, `${r.quantity}: u_i(y) = ${r.contribution} ${b.unit} (${pc})`));
      g.appendChild(el('text', { x: L - 8, y: y + rowH / 2 + 4, 'text-anchor': 'end', 'font-size': 12 }, r.quantity));
      const x0 = X(Math.min(0, v)), x1 = X(Math.max(0, v));
      g.appendChild(el('rect', { x: x0, y: y + 4, width: Math.max(x1 - x0, v !== 0 ? 1 : 0), height: rowH - 8,
        fill: v < 0 ? '#b35c00' : '#0b5cad' }));
      g.appendChild(el('text', { x: W - R + 6, y: y + rowH / 2 + 4, 'font-size': 11, fill: '#57606a' }, pc));
      svg.appendChild(g);
    });
    svg.appendChild(el('line', { x1: X(0), x2: X(0), y1: Tp, y2: H - B, stroke: '#1b1f23' }));
    svg.appendChild(el('text', { x: (L + W - R) / 2, y: H - 6, 'text-anchor': 'middle', 'font-size': 12 },
      `u_i(y) in ${b.unit}`));
    return svg;
  }

  // A word of the command line shown: bare when every shell takes it so,
  // else in double quotes, which Windows' cmd, PowerShell and a POSIX
  // shell all read (a double quote inside is doubled for cmd; the page's
  // words hold none but in a file name).
  function shellWord(a) {
    return /^[\w.,%°/+:=@-]+$/.test(a) ? a : '"' + a.replace(/"/g, '""') + '"';
  }

  // --- The plot: the result against temperature for a few humidities at
  // the form's pressure, computed by the tool over a small file. ----------
  function plot(f, meta, texts, box) {
    const name = f.name;
    const result = FORMS[name].plot;
    const T = meta.options.T;
    const tNow = T.unit === 'K' ? T.value - 273.15 : T.value;
    const rh = meta.options.rh;
    const rhNow = rh.unit === '%' ? rh.value : rh.value * 100;
    const t0 = Math.min(-20, Math.floor(tNow / 10) * 10), t1 = Math.max(60, Math.ceil(tNow / 10) * 10);
    const humidities = [0, 25, 50, 75, 100];
    let csv = 'T[C],rh[%]\n';
    const steps = 60;
    for (const h of humidities)
      for (let i = 0; i <= steps; ++i) csv += `${(t0 + (t1 - t0) * i / steps).toFixed(3)},${h}\n`;
    M.FS.writeFile('/work/.plot.csv', csv);
    // The curves in the results' units, as the state.
    const units = Object.entries(f.resultUnits).filter(([, sel]) => sel.value).flatMap(([res, sel]) => ['--unit', `${res}=${sel.value}`]);
    // The curves after the edition and with the CO2 fraction of the state.
    const edition = f.equation && f.equation.value !== 'cipm-81' ? ['--equation', f.equation.value] : [];
    if (meta.options.co2) edition.push('--co2', meta.options.co2.given);
    const run = tool([name, '--input', '.plot.csv', '--p', meta.options.p.given, ...edition, ...units, '--csv', '--no-meta']);
    M.FS.unlink('/work/.plot.csv');
    if (run.status !== 0) { box.textContent = ''; return; }
    const lines = run.out.filter((l) => l.length);
    const col = lines[0].split(',').findIndex((h) => h.startsWith(result));
    const series = humidities.map(() => []);
    lines.slice(1).forEach((l, i) => {
      const c = l.split(',');
      series[Math.floor(i / (steps + 1))].push([Number(c[0]), Number(c[col])]);
    });
    const unit = meta.results[0].unit;
    const yNow = Number(texts[result]);
    box.textContent = '';
    box.appendChild(svgPlot(series, humidities, [tNow, yNow], result, unit, meta.options.p.given));
    const cap = document.createElement('figcaption');
    cap.textContent = `${result}${f.edition ? ` (${f.edition.replace(/ from .*/, '')})` : ''} against temperature at p = ${meta.options.p.given}, for relative humidities ` +
      `0 … 100 %; the point: this state (${T.given}, ${rh.given}; ${rhNow.toFixed(1)} %).`;
    box.appendChild(cap);
  }

  function niceTicks(lo, hi, n) {
    const span = hi - lo;
    const step0 = Math.pow(10, Math.floor(Math.log10(span / n)));
    const step = [1, 2, 5, 10].map((f) => f * step0).find((s) => span / s <= n) || step0 * 10;
    const ticks = [];
    // Each tick a whole multiple of the step (a sum of steps would carry its
    // rounding, and zero would read -1.4e-20).
    for (let i = Math.ceil(lo / step - 1e-9); i * step <= hi + step * 1e-9; ++i) ticks.push(Number((i * step).toPrecision(12)));
    return ticks;
  }

  function svgPlot(series, humidities, point, result, unit, pText) {
    const NS = 'http://www.w3.org/2000/svg';
    const W = 560, H = 380, L = 78, R = 92, Tp = 16, B = 44;
    const all = series.flat().concat([point]);
    const xs = all.map((p) => p[0]), ys = all.map((p) => p[1]).filter(Number.isFinite);
    const x0 = Math.min(...xs), x1 = Math.max(...xs);
    let y0 = Math.min(...ys), y1 = Math.max(...ys);
    const pad = (y1 - y0) * 0.05 || Math.abs(y0) * 0.01 || 1;
    y0 -= pad; y1 += pad;
    const X = (x) => L + (x - x0) / (x1 - x0) * (W - L - R);
    const Y = (y) => H - B - (y - y0) / (y1 - y0) * (H - Tp - B);
    const el = (tag, attrs, text) => {
      const e = document.createElementNS(NS, tag);
      for (const k in attrs) e.setAttribute(k, attrs[k]);
      if (text !== undefined) e.textContent = text;
      return e;
    };
    const svg = el('svg', { viewBox: `0 0 ${W} ${H}`, role: 'img', 'aria-label':
      `${result} in ${unit} against temperature in degrees Celsius at ${pText}` });
    svg.appendChild(el('title', {}, `${result} against temperature`));
    const yt = niceTicks(y0, y1, 6), xt = niceTicks(x0, x1, 8);
    for (const t of yt) {
      svg.appendChild(el('line', { x1: L, x2: W - R, y1: Y(t), y2: Y(t), stroke: '#eaeef2' }));
      svg.appendChild(el('text', { x: L - 6, y: Y(t) + 4, 'text-anchor': 'end', 'font-size': 11, fill: '#57606a' },
        Math.abs(t) < 1e-3 && t !== 0 ? t.toExponential(2) : String(t)));
    }
    for (const t of xt) {
      svg.appendChild(el('line', { x1: X(t), x2: X(t), y1: Tp, y2: H - B, stroke: '#eaeef2' }));
      svg.appendChild(el('text', { x: X(t), y: H - B + 16, 'text-anchor': 'middle', 'font-size': 11, fill: '#57606a' }, String(t)));
    }
    svg.appendChild(el('rect', { x: L, y: Tp, width: W - L - R, height: H - Tp - B, fill: 'none', stroke: '#8c959f' }));
    svg.appendChild(el('text', { x: (L + W - R) / 2, y: H - 8, 'text-anchor': 'middle', 'font-size': 12 }, 'T in °C'));
    svg.appendChild(el('text', { x: 14, y: (Tp + H - B) / 2, 'text-anchor': 'middle', 'font-size': 12,
      transform: `rotate(-90 14 ${(Tp + H - B) / 2})` }, `${result} in ${unit}`));
    const colours = ['#0b5cad', '#2e8540', '#b35c00', '#8e2c8e', '#a40e26'];
    series.forEach((s, i) => {
      const d = s.filter((p) => Number.isFinite(p[1])).map((p, j) => `${j ? 'L' : 'M'}${X(p[0]).toFixed(1)},${Y(p[1]).toFixed(1)}`).join('');
      svg.appendChild(el('path', { d, fill: 'none', stroke: colours[i], 'stroke-width': 1.6 }));
      const last = s[s.length - 1];
      svg.appendChild(el('text', { x: W - R + 6, y: Y(last[1]) + 4, 'font-size': 11, fill: colours[i] }, `rh ${humidities[i]} %`));
    });
    if (Number.isFinite(point[1])) {
      const c = el('circle', { cx: X(point[0]), cy: Y(point[1]), r: 5, fill: '#f0b400', stroke: '#1b1f23', 'stroke-width': 1.5 });
      c.appendChild(el('title', {}, `this state: ${point[1]} ${unit}`));
      svg.appendChild(c);
    }
    return svg;
  }

  // --- The file of states. -------------------------------------------------
  const BATCH_OPTIONS = {
    density: '--pass-all',
    viscosity: '--pass-all',
    nozzle: '--pass-all --K 12.4983m3/h --k 3.6e-9 --pn 1013.25hPa --Tn 0C --rhn 0',
    lfe: '--pass-all --mode 1 --s 1e-12 --d 1 --c0 0.0312 --c1 119.84 --c2 -2.137 --c3 0.352 --pn 1013.25hPa --Tn 0C --rhn 0',
  };

  // Words as a shell splits them (quotes '' and "" group).
  function words(text) {
    const out = [];
    const re = /"((?:[^"\\]|\\.)*)"|'([^']*)'|(\S+)/g;
    let m, cur = null, last = -1;
    while ((m = re.exec(text)) !== null) {
      const w = m[1] !== undefined ? m[1].replace(/\\(.)/g, '$1') : m[2] !== undefined ? m[2] : m[3];
      if (cur !== null && m.index === last) cur += w; else { if (cur !== null) out.push(cur); cur = w; }
      last = re.lastIndex;
    }
    if (cur !== null) out.push(cur);
    return out;
  }

  const urls = [];
  function download(id, name, bytes, type) {
    const a = $(id);
    const url = URL.createObjectURL(bytes instanceof Blob ? new Blob([bytes], { type }) : new Blob([bytes], { type }));
    urls.push(url);
    a.href = url;
    a.download = name;
  }

  function csvCells(line, sep) {
    const cells = [];
    let cur = '', quoted = false;
    for (let i = 0; i < line.length; ++i) {
      const c = line[i];
      if (quoted) {
        if (c === '"' && line[i + 1] === '"') { cur += '"'; ++i; } else if (c === '"') quoted = false; else cur += c;
      } else if (c === '"') quoted = true;
      else if (c === sep) { cells.push(cur); cur = ''; } else cur += c;
    }
    cells.push(cur);
    return cells;
  }

  // The separator of a CSV text's header line, as the tool finds it: the
  // most frequent of ';', tab and ',' outside quotes.
  function separatorOf(line) {
    let quoted = false;
    const n = { ';': 0, '\t': 0, ',': 0 };
    for (const c of line) {
      if (c === '"') quoted = !quoted;
      else if (!quoted && c in n) ++n[c];
    }
    return Object.keys(n).reduce((a, b) => (n[b] > n[a] ? b : a), ',');
  }

  // The file's name as given, but for what names a folder or cannot be in
  // a name ("Messung (1).csv" stays so); '-' in front would read as an
  // option, so the tool is given --input=NAME.
  function fileBase(fileName) {
    return fileName.replace(/^.*[\\/]/, '').replace(/[\u0000-\u001f]/g, '_') || 'input.csv';
  }

  // The runs of a file: the results with their record, then the file for
  // Excel, as the tool's command lines.
  function batchPlan(fileName) {
    const base = fileBase(fileName);
    const stem = base.replace(/\.[^.]*$/, '');
    const sub = $('batch-sub').value;
    const common = words($('batch-options').value);
    const outName = stem + '-kavlon.csv', excelName = stem + '-kavlon-excel.csv';
    const named = (opt, file) => (file.startsWith('-') ? [opt + '=' + file] : [opt, file]);
    return {
      base, outName, excelName,
      runs: [[sub, ...named('--input', base)].concat(common, named('--output', outName)),
        [sub, ...named('--input', base)].concat(common, ['--excel', ...named('--output', excelName), '--no-meta'])],
    };
  }

  // Both runs in this thread, on the file's bytes (where no worker can be
  // started): { status, err, files, ms }.
  function batchHere(plan, bytes) {
    for (const f of M.FS.readdir('/work')) if (f !== '.' && f !== '..') M.FS.unlink('/work/' + f);
    M.FS.writeFile('/work/' + plan.base, bytes);
    const t = performance.now();
    const run = tool(plan.runs[0]);
    // Status 3: a row the library refused, written with empty results and
    // its status, as the tool writes it; the other rows are computed.
    if (run.status !== 0 && run.status !== 3) return { status: run.status, err: run.err };
    const excel = tool(plan.runs[1]);
    const ms = performance.now() - t;
    if (excel.status !== 0 && excel.status !== 3) return { status: excel.status, err: run.err.concat(excel.err) };
    const files = {};
    for (const n of [plan.outName, plan.excelName, plan.outName + '.meta.json']) files[n] = M.FS.readFile('/work/' + n);
    return { status: run.status, err: run.err, files, ms };
  }

  function batchShow(plan, r) {
    const box = $('batch-messages');
    showMessages(box, r.err);
    $('batch-summary').textContent = '';
    if (r.status !== 0 && r.status !== 3) return;
    const out = r.files[plan.outName];
    download('dl-csv', plan.outName, out, 'text/csv');
    download('dl-excel', plan.excelName, r.files[plan.excelName], 'text/csv');
    download('dl-meta', plan.outName + '.meta.json', r.files[plan.outName + '.meta.json'], 'application/json');
    let rows = -1;
    const head0 = r.heads && r.heads[plan.outName] ? r.heads[plan.outName] : out.subarray(0, Math.min(out.length, 1 << 16));
    if (r.lines && r.lines[plan.outName] !== undefined) rows = r.lines[plan.outName] - 1;
    else for (let i = out.indexOf(10); i >= 0; i = out.indexOf(10, i + 1)) ++rows;
    // The preview: the first rows only, read with the file's own separator.
    const text = new TextDecoder().decode(head0);
    const lines = text.split('\n').slice(0, 51).filter((l) => l.length);
    const sep = separatorOf(lines[0] || '');
    const head = csvCells(lines[0] || '', sep);
    const statusCol = head.indexOf('status');
    const failed = r.err.filter((l) => / returned Status\w+ \(-?\d+\)/.test(l)).length;
    $('batch-summary').textContent = `${plan.base}: ${rows} rows computed in ${(r.ms / 1000).toFixed(2)} s` +
      (failed ? `, ${failed} of them refused by the library (results empty, the status in the last column)` : '') +
      ` (kavlon ${plan.runs[0].map(shellWord).join(' ')}).`;
    const table = $('batch-preview');
    table.textContent = '';
    lines.forEach((l, i) => {
      const tr = i === 0 ? table.createTHead().insertRow() : (table.tBodies[0] || table.createTBody()).insertRow();
      csvCells(l.replace(/\r$/, ''), sep).forEach((c, k) => {
        const cell = document.createElement(i === 0 ? 'th' : 'td');
        if (i === 0) cell.scope = 'col';
        cell.textContent = c;
        if (i > 0 && k === statusCol && c !== '0' && c !== '') tr.className = 'failed';
        tr.appendChild(cell);
      });
    });
    $('batch-result').hidden = false;
  }

  function batch(fileName, bytes) {
    $('batch-result').hidden = true;
    while (urls.length) URL.revokeObjectURL(urls.pop());
    const plan = batchPlan(fileName);
    batchShow(plan, batchHere(plan, bytes));
  }

  // --- The file in workers: the page stays responsive, shows the progress
  // (how far the tool has read the file) and can cancel.  Two workers, each
  // with its own instance of the module compiled once here, run the file's
  // two command lines side by side (the results with their record, the file
  // for Excel), each reading the file from the disk as the tool reads it
  // (WORKERFS: never copied whole into a module); a results file comes to
  // the page in blocks as it is written and goes on into a Blob, so that
  // neither a worker, nor its module, nor the page holds it whole. -------------
  const WORKER_MAIN = String.raw`
    'use strict';
    let M = null, out = [], err = [], input = null, last = 0, sinks = [], post = null;
    function progress(done) {
      const now = Date.now();
      if (now - last < 100) return;
      last = now;
      postMessage({ type: 'progress', done, size: input.size });
    }
    function run(args) {
      out = []; err = [];
      const all = ['kavlon'].concat(args);
      const ptrs = all.map((a) => M.allocateUTF8(String(a)));
      const argv = M._malloc(4 * ptrs.length);
      ptrs.forEach((p, i) => { M.HEAP32[(argv >> 2) + i] = p; });
      let st;
      try { st = M._kavlon_web_tool(all.length, argv); } catch (x) { err.push('kavlon: error: the module failed: ' + x); st = 70; }
      ptrs.forEach((p) => M._free(p));
      M._free(argv);
      return st;
    }
    onmessage = async (e) => {
      const m = e.data;
      if (m.type === 'init') {
        const options = { print: (s) => out.push(s), printErr: (s) => err.push(s) };
        // The module compiled by the page (one compilation for all), else its bytes.
        if (m.module) {
          options.instantiateWasm = (imports, ok) => {
            WebAssembly.instantiate(m.module, imports).then((inst) => ok(inst, m.module));
            return {};
          };
        } else options.wasmBinary = m.wasm;
        M = await KavlonModule(options);
        const MEMFS = M.FS.filesystems.MEMFS;
        MEMFS.expandFileStorage = function (node, capacity) {
          const prev = node.contents ? node.contents.length : 0;
          if (prev >= capacity) return;
          capacity = Math.max(capacity, prev * 2, 256);
          const old = node.contents;
          node.contents = new Uint8Array(capacity);
          if (node.usedBytes > 0) node.contents.set(old.subarray(0, node.usedBytes), 0);
        };
        // The input read in blocks of 4 MiB (one FileReaderSync call each,
        // not one per buffer of the C library), each read reported.
        const W = M.FS.filesystems.WORKERFS, reader = new FileReaderSync();
        W.stream_ops.read = function (stream, buffer, offset, length, position) {
          const node = stream.node;
          if (position >= node.size) return 0;
          const n = Math.min(length, node.size - position);
          let c = node.cache;
          if (!c || position < c.start || position + n > c.start + c.bytes.length) {
            node.cache = null;
            const end = Math.min(node.size, position + Math.max(n, 4 << 20));
            c = node.cache = { start: position, bytes: new Uint8Array(reader.readAsArrayBuffer(node.contents.slice(position, end))) };
          }
          buffer.set(c.bytes.subarray(position - c.start, position - c.start + n), offset);
          progress(position + n);
          return n;
        };
        // A file written from its start to its end that grows beyond SINK_AT
        // (a results file) goes to the page as it is written: each BLOCK of
        // bytes copied into a Blob of its own (the browser keeps a Blob's
        // bytes outside the page's memory) and the block's buffer used
        // again, so that neither the worker, nor the module, nor the page
        // holds the file whole.  Small blocks keep what a worker holds of a
        // file small beside its module (the renderer's peak at 10^6 rows
        // 20 MB lower than with 8 and 4 MiB).  Such a file cannot be read back (the tool
        // does not, but for --in-place, whose copy then fails with an error).
        const F = M.FS.filesystems.MEMFS.ops_table.file.stream, write = F.write, read = F.read;
        const SINK_AT = 2 << 20, BLOCK = 1 << 20;
        post = (node) => {
          const k = node.sink;
          if (!k.fill) return;
          const b = k.buf.subarray(0, k.fill);
          let lines = 0;
          for (let i = b.indexOf(10); i >= 0; i = b.indexOf(10, i + 1)) ++lines;
          postMessage({ type: 'block', id: k.id, blob: new Blob([b]), size: k.fill, lines,
            head: k.posted ? null : b.slice(0, 1 << 16) });
          k.posted = true;
          k.fill = 0;
        };
        const append = (node, bytes) => {
          const k = node.sink;
          for (let at = 0; at < bytes.length;) {
            const n = Math.min(BLOCK - k.fill, bytes.length - at);
            k.buf.set(bytes.subarray(at, at + n), k.fill);
            k.fill += n;
            at += n;
            if (k.fill === BLOCK) post(node);
          }
          node.usedBytes += bytes.length;
        };
        F.write = function (stream, buffer, offset, length, position, canOwn) {
          const node = stream.node;
          if (node.sink) {
            if (position !== node.usedBytes) throw new M.FS.ErrnoError(29);
            append(node, buffer.subarray(offset, offset + length));
            node.timestamp = Date.now();
            return length;
          }
          node.sequential = node.sequential !== false && position === node.usedBytes;
          const n = write.call(this, stream, buffer, offset, length, position, canOwn);
          if (node.sequential && node.usedBytes >= SINK_AT) {
            const held = node.contents.subarray(0, node.usedBytes);
            node.sink = { id: sinks.length, buf: new Uint8Array(BLOCK), fill: 0, posted: false };
            node.usedBytes = 0;
            node.contents = new Uint8Array(0);
            sinks.push(node);
            append(node, held);
          }
          return n;
        };
        F.read = function (stream) {
          if (stream.node.sink) throw new M.FS.ErrnoError(29);
          return read.apply(this, arguments);
        };
        M.FS.mkdir('/in');
        M.FS.mkdir('/work');
        M.FS.chdir('/work');
        postMessage({ type: 'ready', heap: M.HEAPU8.length });
        return;
      }
      if (m.type === 'tool') {
        // One command of a form (a Monte Carlo run): its messages and status.
        const st = run(m.args);
        postMessage({ type: 'tool', status: st, out, err, heap: M.HEAPU8.length });
        return;
      }
      // m.type === 'run': one command line on the file, mounted at /in and
      // linked into /work under its name.
      input = m.file;
      M.FS.mount(M.FS.filesystems.WORKERFS, { files: [new File([input], 'input')] }, '/in');
      M.FS.symlink('/in/input', '/work/' + m.base);
      const status = run(m.args);
      for (const node of sinks) post(node);
      // Each file by its name: its bytes, or the blocks it went to the page in.
      const files = {}, blocks = {}, transfer = [];
      if (status === 0 || status === 3) {
        for (const n of m.outputs) {
          const node = M.FS.lookupPath('/work/' + n).node;
          if (node.sink) blocks[n] = node.sink.id;
          else {
            const b = M.FS.readFile('/work/' + n);
            files[n] = b;
            transfer.push(b.buffer);
          }
        }
      }
      for (const f of M.FS.readdir('/work')) if (f !== '.' && f !== '..') M.FS.unlink('/work/' + f);
      sinks = [];
      M.FS.unmount('/in');
      postMessage({ type: 'done', status, err, files, blocks, heap: M.HEAPU8.length }, transfer);
    };`;

  // The module compiled once, for every worker (a compiled module passes
  // to a worker whole; where it cannot, the worker is given the bytes).
  let compiled = null;
  function compiledModule() {
    if (!compiled) compiled = WebAssembly.compile(moduleBytes);
    return compiled;
  }

  // The workers: slot 0 runs the results (and a form's Monte Carlo), slot 1
  // the file for Excel.  Each { w, ready, busy, heap: its module's memory
  // once started }.
  const workers = [null, null];
  // What the last file left: the largest output the page received as bytes
  // (the others came as Blobs), the most Blobs one output was made of, and
  // each worker's module memory before and after (for the tests: memory
  // flat with the row count).
  let batchStats = null;
  function startWorker(slot) {
    const src = $('kavlon-module-js').textContent + '\n' + WORKER_MAIN;
    const url = URL.createObjectURL(new Blob([src], { type: 'text/javascript' }));
    const w = new Worker(url);
    URL.revokeObjectURL(url);
    const entry = { w, busy: false, heap: 0 };
    entry.ready = new Promise((resolve, reject) => {
      w.onmessage = (e) => { if (e.data.type === 'ready') { entry.heap = e.data.heap; resolve(entry); } };
      w.onerror = (e) => reject(e);
    }).catch((e) => { if (workers[slot] === entry) workers[slot] = null; throw e; });
    workers[slot] = entry;
    compiledModule().then((module) => {
      try {
        w.postMessage({ type: 'init', module });
        return;
      } catch (e) { /* not passed to a worker here: the bytes */ }
      w.postMessage({ type: 'init', wasm: moduleBytes.slice() });
    }, () => w.postMessage({ type: 'init', wasm: moduleBytes.slice() }));
    return entry.ready;
  }
  const worker = (slot) => (workers[slot] ? workers[slot].ready : startWorker(slot));
  // A module's memory grows where a run needs it (a Monte Carlo of 10^7
  // draws holds 80 MB of them) and is never given back: a worker whose
  // module grew past its first size is ended after the run, and the next
  // run starts a fresh one (from the compiled module, in milliseconds).
  function giveBack(x, heap) {
    if (heap <= x.heap) return;
    const slot = workers.indexOf(x);
    if (slot >= 0) workers[slot] = null;
    x.w.terminate();
  }
  const workerBusy = () => workers.some((x) => x && x.busy);

  // One command of a form in the worker: { status, out, err }.
  async function toolInWorker(args) {
    const x = await worker(0);
    x.busy = true;
    try {
      return await new Promise((resolve) => {
        x.w.onmessage = (e) => { if (e.data.type === 'tool') resolve(e.data); };
        x.w.postMessage({ type: 'tool', args });
      }).then((r) => { giveBack(x, r.heap); return r; });
    } finally {
      x.busy = false;
    }
  }

  function showProgress(on, text, value) {
    $('batch-progress').hidden = !on;
    if (text !== undefined) $('batch-progress-text').textContent = text;
    const bar = $('batch-bar');
    if (value === undefined) bar.removeAttribute('value'); else bar.value = value;
  }

  // One command line of a file in a worker: resolves to the worker's
  // 'done' message, its large files as Blobs (each made of the worker's
  // Blobs of its blocks, with its first 64 KiB and its number of lines), or
  // to null when cancelled.
  function runInWorker(x, file, base, args, outputs, onProgress, stats) {
    const sinks = [];
    return new Promise((resolve) => {
      x.cancelled = () => resolve(null);
      x.w.onmessage = (e) => {
        const m = e.data;
        if (m.type === 'block') {
          const k = sinks[m.id] || (sinks[m.id] = { parts: [], lines: 0, head: m.head });
          k.parts.push(m.blob);
          k.lines += m.lines;
          stats.parts = Math.max(stats.parts, k.parts.length);
        } else if (m.type === 'progress') onProgress(m.done / Math.max(1, m.size));
        else if (m.type === 'done') {
          m.heads = {};
          m.lines = {};
          for (const [n, id] of Object.entries(m.blocks)) {
            const k = sinks[id];
            m.files[n] = new Blob(k.parts);
            m.heads[n] = k.head;
            m.lines[n] = k.lines;
          }
          for (const b of Object.values(m.files)) if (!(b instanceof Blob)) stats.held = Math.max(stats.held, b.length);
          resolve(m);
        }
      };
      x.w.postMessage({ type: 'run', file, base, args, outputs });
    });
  }

  async function batchInWorker(file) {
    $('batch-result').hidden = true;
    $('batch-messages').textContent = '';
    $('batch-summary').textContent = '';
    while (urls.length) URL.revokeObjectURL(urls.pop());
    const plan = batchPlan(file.name);
    // A Monte Carlo run of a form ends first.
    while (workerBusy()) await new Promise((resolve) => setTimeout(resolve, 100));
    let xs;
    try {
      xs = await Promise.all([worker(0), worker(1)]);
    } catch (e) {
      // No worker here: the file in this thread.
      showProgress(false);
      file.arrayBuffer().then((buf) => batch(file.name, new Uint8Array(buf)));
      return;
    }
    for (const x of xs) x.busy = true;
    showProgress(true, 'Reading…', 0);
    const t = performance.now();
    const read = [0, 0];
    const shown = () => showProgress(true, `Results: ${Math.round(100 * read[0])} % read, ` +
      `the file for Excel: ${Math.round(100 * read[1])} % read`, (read[0] + read[1]) / 2);
    const stats = { held: 0, parts: 0, heap: xs.map((x) => x.heap) };
    const outputs = [[plan.outName, plan.outName + '.meta.json'], [plan.excelName]];
    const done = await Promise.all(xs.map((x, i) => runInWorker(x, file, plan.base, plan.runs[i], outputs[i],
      (f) => { read[i] = f; shown(); }, stats)));
    const ms = performance.now() - t;
    for (const x of xs) x.busy = false;
    showProgress(false);
    if (done.includes(null)) {
      showMessages($('batch-messages'), [`${plan.base}: cancelled; nothing was written.`]);
      return;
    }
    stats.heapAfter = done.map((d) => d.heap);
    batchStats = stats;
    xs.forEach((x, i) => giveBack(x, done[i].heap));
    // The results' status and messages; a failed run for Excel adds its own.
    const [res, excel] = done;
    const ok = (st) => st === 0 || st === 3;
    let result;
    if (!ok(res.status)) result = { status: res.status, err: res.err };
    else if (!ok(excel.status)) result = { status: excel.status, err: res.err.concat(excel.err) };
    else {
      result = { status: res.status, err: res.err, ms, files: Object.assign({}, res.files, excel.files),
        heads: Object.assign({}, res.heads, excel.heads), lines: Object.assign({}, res.lines, excel.lines) };
    }
    batchShow(plan, result);
  }

  function cancelBatch() {
    if (!workers.some((x) => x && x.busy)) return;
    workers.forEach((x, slot) => {
      if (!x) return;
      workers[slot] = null;
      x.w.terminate();
      if (x.cancelled) x.cancelled();
    });
    // Fresh workers for the next file.
    worker(0).catch(() => {});
    worker(1).catch(() => {});
  }

  function readFile(file) {
    if (typeof Worker === 'function') {
      batchInWorker(file);
      return;
    }
    $('batch-messages').textContent = '';
    $('batch-summary').textContent = 'Computing…';
    file.arrayBuffer().then((buf) => {
      // Let the page show "Computing…" before the run takes the thread.
      setTimeout(() => batch(file.name, new Uint8Array(buf)), 0);
    });
  }

  function initBatch() {
    const sub = $('batch-sub');
    sub.value = 'nozzle';
    $('batch-options').value = BATCH_OPTIONS.nozzle;
    // The options typed for one computation are kept when another is chosen.
    const typed = Object.assign({}, BATCH_OPTIONS);
    let current = sub.value;
    sub.addEventListener('change', () => {
      typed[current] = $('batch-options').value;
      current = sub.value;
      $('batch-options').value = typed[current];
    });
    // The choice emptied once taken, so that choosing the same file again
    // (changed, or after a cancel) computes it again.
    $('batch-file').addEventListener('change', (e) => {
      if (!e.target.files.length) return;
      const file = e.target.files[0];
      e.target.value = '';
      readFile(file);
    });
    $('batch-cancel').addEventListener('click', cancelBatch);
    const drop = $('drop');
    drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (e) => {
      e.preventDefault();
      drop.classList.remove('over');
      if (e.dataTransfer.files.length) readFile(e.dataTransfer.files[0]);
    });
    // A file dropped beside the zone is not opened by the browser instead.
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => e.preventDefault());
  }

  // --- Tabs (arrow keys move between them, as in every tab list). --------
  function initTabs() {
    const tabs = Array.from(document.querySelectorAll('#tabs [role=tab]'));
    const select = (tab) => {
      for (const t of tabs) {
        const on = t === tab;
        t.setAttribute('aria-selected', String(on));
        t.tabIndex = on ? 0 : -1;
        $(t.getAttribute('aria-controls')).hidden = !on;
      }
    };
    tabs.forEach((t, i) => {
      t.addEventListener('click', () => select(t));
      t.addEventListener('keydown', (e) => {
        const k = { ArrowRight: 1, ArrowLeft: -1 }[e.key];
        if (k === undefined) return;
        const next = tabs[(i + k + tabs.length) % tabs.length];
        select(next);
        next.focus();
      });
    });
    select(tabs[0]);
  }

  async function showIdentity() {
    $('id-version').textContent = identity.version;
    $('id-commit').textContent = identity.commit;
    let check = '';
    if (window.crypto && crypto.subtle) {
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', moduleBytes));
      const hex = Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
      check = hex === identity.module_sha256 ? ' (recomputed here: the same)' : ` (recomputed here: ${hex}, NOT the same)`;
    }
    $('id-hash').textContent = identity.module_sha256 + check;
  }

  // The library's information message (the Info export), as the tool's
  // `kavlon info` shows it: its version and file, then the message itself.
  function showInfo() {
    const run = tool(['info']);
    $('info-text').textContent = run.out.concat(run.err).join('\n');
    $('info-status').textContent = run.status === 0 ? 'Info returned 0: the message was built and shown.'
      : `kavlon info ended with status ${run.status}.`;
    $('info-status').className = run.status === 0 ? '' : 'error';
  }

  function initDecimalMark() {
    const choice = $('decimal-mark');
    let stored = null;
    try { stored = localStorage.getItem(MARK_KEY); } catch (e) { /* storage off: the browser's mark */ }
    if (stored === '.' || stored === ',') choice.value = stored;
    let mark = decimalMark();
    // The starting values in the mark of the page.
    for (const f of Object.values(forms))
      for (const r of f.rows) r.input.value = inMark(r.input.dataset.start, mark);
    choice.addEventListener('change', () => {
      try { localStorage.setItem(MARK_KEY, choice.value); } catch (e) { /* not remembered */ }
      const now = decimalMark();
      // The numbers typed so far follow the new mark.
      if (now !== mark) {
        for (const f of Object.values(forms)) {
          for (const r of f.rows) {
            for (const i of [r.input, r.uInput]) {
              if (i && i.value.includes(mark) && !i.value.includes(now)) i.value = i.value.split(mark).join(now);
            }
          }
        }
      }
      mark = now;
      showMarkHints();
    });
    showMarkHints();
  }

  function init() {
    const panels = $('panels');
    for (const name of Object.keys(FORMS)) panels.insertBefore(buildForm(name), $('panel-info'));
    initDecimalMark();
    initTabs();
    initBatch();
    showIdentity();
    showInfo();
    const linked = restoreStates();
    if (linked) $('tab-' + linked).click();
    for (const name of Object.keys(FORMS)) $('form-' + name).requestSubmit();
    $('status').textContent = `Ready: Kavlon ${identity.version} in WebAssembly.`;
  }

  const ready = KavlonModule({
    wasmBinary: moduleBytes,
    print: (s) => captured.out.push(s),
    printErr: (s) => captured.err.push(s),
  }).then((mod) => {
    M = mod;
    fastGrowth(M);
    M.FS.mkdir('/work');
    M.FS.chdir('/work');
    init();
  }).catch((e) => {
    const s = $('status');
    s.textContent = 'The library could not be loaded: ' + e;
    s.className = 'bad';
    throw e;
  });

  // For the browser tests, and for anyone at the console.
  window.kavlon = { ready, tool: (args) => tool(args), states, humidityDump, identity, batch, readField,
    usesWorker: () => workers[0] !== null, cancelBatch, batchStats: () => batchStats,
    workerMemory: () => workers.map((x) => x && x.heap) };
  window.kavlonFS = () => M.FS;
})();
