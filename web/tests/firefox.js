// firefox.js - kavlon.html in Firefox ESR (Debian's firefox-esr), driven by
// puppeteer-core over WebDriver BiDi (no geckodriver), held against the
// native kavlon tool as the Chromium suite (test_page.py) holds the page:
// opened from file:// with the network off, the density and nozzle forms
// (the humidity quantities and editions among them) against `kavlon ...
// --json`, a German Excel file chosen with the file dialog against the
// tool's files byte for byte, the state table against the Linux library's
// and the humidity grid against every build's SHA-256, and axe-core.
//   node firefox.js    (the paths in the environment: see web/CMakeLists.txt)
// Exit 0: every check passed; 1: one failed; 77: no Firefox here (ctest
// reports the test as skipped).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');
const { spawnSync } = require('child_process');

const env = process.env;
const FIREFOX = env.KAVLON_FIREFOX || '';
if (!FIREFOX || !fs.existsSync(FIREFOX)) {
  console.log(`firefox.js: no Firefox (KAVLON_FIREFOX = "${FIREFOX}"; apt-get install firefox-esr): skipped`);
  process.exit(77);
}
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '..', '..');
const PAGE = path.resolve(env.KAVLON_PAGE || 'kavlon.html');
const KAVLON = env.KAVLON_EXE || 'kavlon';
const STATES = env.KAVLON_STATES || 'kavlon_states';
const HUMIDITY_SHA256 = env.KAVLON_HUMIDITY_SHA256 || path.join(ROOT, 'tests', 'air', 'humidity_dump.sha256');
const AXE = env.KAVLON_AXE || path.join(__dirname, 'node_modules', 'axe-core', 'axe.min.js');
const ARTIFACTS = env.KAVLON_WEB_ARTIFACTS || path.join(os.tmpdir(), 'kavlon-web-artifacts');
const GERMAN = path.join(ROOT, 'tools', 'kavlon', 'tests', 'data', 'excel-de.csv');
const NOZZLE_CAL = ['--K', '12.4983m3/h', '--k', '3.6e-9', '--pn', '1013.25hPa', '--Tn', '0C', '--rhn', '0'];

function native(args, cwd) {
  const r = spawnSync(KAVLON, args, { cwd, encoding: 'utf8' });
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

// The numbers of the tool's JSON row as the texts it wrote.
function rowTexts(json) {
  const line = json.split('\n').find((l) => l.trim().startsWith('{"') && !l.startsWith('{"units"'));
  const texts = {};
  const re = /"([^"]+)": ("(?:[^"\\]|\\.)*"|[^,}]+)/g;
  let m;
  while ((m = re.exec(line)) !== null) texts[m[1]] = m[2].trim().replace(/^"|"$/g, '');
  return texts;
}

function equal(got, want, what) {
  const g = JSON.stringify(got), w = JSON.stringify(want);
  if (g !== w) throw new Error(`${what}: ${g.slice(0, 400)} where ${w.slice(0, 400)} was expected`);
}

// The form's fields typed as a person does: [text, unit] typed into the
// field and chosen in its list; a string chosen in the list of that id; a
// bool the box of that id.  Then Compute, waited for.
async function fill(page, form, fields) {
  await page.click(`#tab-${form}`);
  for (const [q, v] of Object.entries(fields)) {
    const sel = `#${form}-${q}`;
    if (typeof v === 'string') await page.select(sel, v);
    else if (typeof v === 'boolean') {
      if ((await page.$eval(sel, (e) => e.checked)) !== v) await page.click(sel);
    } else {
      await page.$eval(sel, (e) => { e.value = ''; });
      await page.type(sel, v[0]);
      await page.select(`${sel}-unit`, v[1]);
    }
  }
  // A mark in the results, which every computation clears first.
  await page.$eval(`#${form}-results`, (e) => e.appendChild(document.createElement('i')).id = 'ff-stale');
  await page.click(`#${form}-compute`);
  await page.waitForFunction(() => !document.getElementById('ff-stale'), { timeout: 20000 });
}

async function shown(page, form) {
  return page.evaluate((form) => ({
    results: Object.fromEntries(Array.from(document.querySelectorAll(`#${form}-results td.value`), (c) => [c.id, c.textContent])),
    beside: Object.fromEntries(Array.from(document.querySelectorAll(`#form-${form} .field-msg`)).filter((p) => !p.hidden)
      .map((p) => [p.id.replace(form + '-', '').replace(/-msg$/, ''), p.textContent])),
    general: Array.from(document.querySelectorAll(`#${form}-warnings p`), (p) => p.textContent),
    validity: Array.from(document.querySelectorAll(`#${form}-validity`), (p) => p.textContent),
    export: (document.querySelector(`#${form}-results .export`) || { textContent: '' }).textContent,
    invalid: Array.from(document.querySelectorAll(`#form-${form} [aria-invalid=true]`), (e) => e.id),
    focused: document.activeElement && document.activeElement.id,
  }), form);
}

// (name, form, fields as in fill, the tool's arguments that mean the
// same or null for a refusal, the validity note or the words beside a
// field expected).
const FORM_CASES = [
  ['density-rh-typed-units', 'density', { p: ['1013.25 hPa', 'Pa'], T: ['20 °C', 'K'], rh: ['50 %', ''] },
    ['--p', '1013.25 hPa', '--T', '20 °C', '--rh', '50 %'], null],
  ['density-dew-point-at-7-bar-cipm-2007-co2', 'density',
    { humidity: 'Td', variant: 'h', equation: 'cipm-2007', p: ['1013.25', 'hPa'], T: ['20', '°C'], Td: ['5', '°C'],
      ph: ['7', 'bar'], co2: ['450', 'ppm'] },
    ['--p', '1013.25hPa', '--T', '20°C', '--Td', '5°C', '--ph', '7bar', '--co2', '450ppm', '--equation', 'cipm-2007'], null],
  // One page for every case: a field not named keeps what the case before
  // typed (the CO2 fraction emptied: 400 ppm).
  ['density-frost-point-7-bar', 'density',
    { humidity: 'Tf', equation: 'cipm-81', p: ['7', 'bar'], T: ['20', '°C'], Tf: ['-40', '°C'], co2: ['', 'ppm'] },
    ['--p', '7bar', '--T', '20°C', '--Tf', '-40°C'],
    { validity: 'Outside the range of the CIPM density equation (600 hPa ≤ p ≤ 1100 hPa): computed anyway, the formula extrapolated.' }],
  ['density-mixing-ratio', 'density', { humidity: 'w', equation: 'cipm-81/91', p: ['1013.25', 'hPa'], w: ['7.29', 'g/kg'],
    co2: ['', 'ppm'] },
    ['--p', '1013.25hPa', '--T', '20°C', '--w', '7.29g/kg', '--equation', 'cipm-81/91'], null],
  ['density-dew-point-below-0-refused', 'density', { humidity: 'Td', equation: 'cipm-81', supercooled: false, Td: ['-5', '°C'] }, null,
    { beside: { Td: 'Dew or frost point? Below 0 °C the mirror may hold supercooled water (dew) or ice (frost), which give ' +
      'different humidities: choose “frost point Tf” under “Humidity given as” if it was ice, or tick “over supercooled ' +
      'water” if it was dew.' } }],
  ['nozzle', 'nozzle', { p: ['2', 'bar'], T: ['20', '°C'], rh: ['50', '%'] },
    ['--p', '2bar', '--T', '20°C', '--rh', '50%', ...NOZZLE_CAL], null],
  ['nozzle-typed-units', 'nozzle', { p: ['2000 mbar', 'Pa'], T: ['293.15 K', '°C'], rh: ['0.5', ''], K: ['208.305 l/min', 'm3/h'] },
    ['--p', '2000mbar', '--T', '293.15K', '--rh', '0.5', '--K', '208.305l/min', '--k', '3.6e-9', '--pn', '1013.25hPa',
      '--Tn', '0C', '--rhn', '0'], null],
];

async function formCase(page, [, form, fields, args, expect]) {
  await fill(page, form, fields);
  const s = await shown(page, form);
  equal(s.general, [], 'the messages of the form');
  if (args === null) {
    const [q, words] = Object.entries(expect.beside)[0];
    equal(s.beside, expect.beside, 'the words beside the field');
    equal(s.invalid, [`${form}-${q}`], 'the field marked invalid');
    equal(s.focused, `${form}-${q}`, 'the field focused');
    equal(s.results, {}, 'the results left');
    return words;
  }
  const ref = native([form, ...args, '--json']);
  if (ref.status !== 0) throw new Error(`kavlon ${form}: ${ref.stderr}`);
  const want = rowTexts(ref.stdout), meta = JSON.parse(ref.stdout).meta;
  for (const r of meta.results) equal(s.results[`${form}-result-${r.name}`], want[r.name], r.name);
  if (!s.export.startsWith(`Computed by ${meta.export} (`)) throw new Error(`the export shown: ${s.export}`);
  equal(s.beside, {}, 'the words beside the fields');
  equal(s.validity, expect ? [expect.validity] : [], 'the note beside the result');
  return Object.values(s.results)[0];
}

// The bytes of a download link clicked, as Firefox saved them.
async function downloaded(page, dir, id) {
  const name = await page.$eval(`#${id}`, (a) => a.download);
  const target = path.join(dir, name);
  fs.rmSync(target, { force: true });
  await page.click(`#${id}`);
  for (const t = Date.now(); Date.now() - t < 20000;) {
    if (fs.existsSync(target) && !fs.existsSync(target + '.part')) {
      await new Promise((r) => setTimeout(r, 50));
      return fs.readFileSync(target);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${name} was not downloaded`);
}

async function germanExcelChosen(page, work) {
  const tool = path.join(work, 'tool');
  fs.mkdirSync(tool);
  fs.copyFileSync(GERMAN, path.join(tool, 'messung.csv'));
  const chosen = path.join(work, 'chosen', 'messung.csv');
  fs.mkdirSync(path.dirname(chosen));
  fs.copyFileSync(GERMAN, chosen);
  await page.select('#batch-sub', 'nozzle');
  const input = await page.$('#batch-file');
  await input.uploadFile(chosen);
  await page.waitForFunction(() => !document.getElementById('batch-result').hidden
    || document.querySelector('#batch-messages p.error'), { timeout: 30000 });
  const base = ['nozzle', '--input', 'messung.csv', '--pass-all', ...NOZZLE_CAL];
  const r = native([...base, '--output', 'messung-kavlon.csv'], tool);
  if (r.status !== 0) throw new Error(r.stderr);
  equal(await page.$$eval('#batch-messages p', (ps) => ps.map((p) => p.textContent)), r.stderr.split('\n').filter(Boolean),
    'the messages of the file');
  const x = native([...base, '--excel', '--output', 'messung-kavlon-excel.csv', '--no-meta'], tool);
  if (x.status !== 0) throw new Error(x.stderr);
  const dl = path.join(work, 'downloads');
  const csv = await downloaded(page, dl, 'dl-csv'), excel = await downloaded(page, dl, 'dl-excel');
  const meta = await downloaded(page, dl, 'dl-meta');
  if (!csv.equals(fs.readFileSync(path.join(tool, 'messung-kavlon.csv')))) throw new Error('the results file differs from the tool\'s');
  if (!excel.equals(fs.readFileSync(path.join(tool, 'messung-kavlon-excel.csv')))) throw new Error('the Excel file differs from the tool\'s');
  // The record: the tool's but for the time, the seal and the library's file.
  const mine = JSON.parse(meta), theirs = JSON.parse(fs.readFileSync(path.join(tool, 'messung-kavlon.csv.meta.json'), 'utf8'));
  for (const rec of [mine, theirs]) {
    delete rec.created;
    delete rec.seal;
    delete rec.library.file;
  }
  equal(mine, theirs, 'the record');
  return `${csv.length} + ${excel.length} bytes as the tool's`;
}

async function stateTable(page, work) {
  const wasm = await page.evaluate(() => window.kavlon.states(20000));
  const r = spawnSync(STATES, ['20000'], { encoding: 'utf8', maxBuffer: 1 << 28 });
  if (r.status !== 0) throw new Error(`kavlon_states: status ${r.status}`);
  if (wasm !== r.stdout) {
    fs.writeFileSync(path.join(ARTIFACTS, 'states-firefox.txt'), wasm);
    const a = wasm.split('\n'), b = r.stdout.split('\n');
    const i = a.findIndex((l, k) => l !== b[k]);
    throw new Error(`line ${i + 1}: ${a[i]} where Linux has ${b[i]}`);
  }
  return `${r.stdout.split('\n').length - 1} lines as the Linux library's`;
}

async function humidityGrid(page) {
  const text = await page.evaluate(() => window.kavlon.humidityDump());
  const got = crypto.createHash('sha256').update(text).digest('hex');
  equal(got, fs.readFileSync(HUMIDITY_SHA256, 'utf8').trim(), 'the SHA-256 of the humidity grid');
  return `${text.split('\n').length - 1} lines, SHA-256 as every build's`;
}

async function noNetwork(page) {
  equal(await page.evaluate(() => performance.getEntriesByType('resource').length), 0, 'resources loaded');
  const refs = await page.evaluate(() => Array.from(document.querySelectorAll('[src],[href]'),
    (e) => e.getAttribute('src') || e.getAttribute('href')));
  const outside = refs.filter((r) => !r.startsWith('blob:') && !r.startsWith('#'));
  equal(outside, [], 'addresses outside the page');
  return 'nothing loaded';
}

async function axeClean(page) {
  await page.evaluate(fs.readFileSync(AXE, 'utf8'));
  const found = [];
  for (const tab of ['density', 'nozzle', 'lfe', 'info']) {
    await page.click(`#tab-${tab}`);
    const v = await page.evaluate(() => axe.run(document, { resultTypes: ['violations'] })
      .then((r) => r.violations.map((x) => `${x.id} (${x.impact}): ${x.nodes.map((n) => n.target.join(' ')).join(', ')}`)));
    for (const x of v) if (!found.includes(x)) found.push(x);
  }
  equal(found, [], 'axe-core violations');
  return 'no violation in any tab';
}

(async () => {
  const started = Date.now();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kavlon-firefox-'));
  fs.mkdirSync(path.join(work, 'downloads'));
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  let passed = 0, failed = 0, browser = null;
  const check = async (name, fn) => {
    const t = Date.now();
    try {
      const what = await fn();
      ++passed;
      console.log(`ok - ${name} (${Date.now() - t} ms)${what ? ': ' + what : ''}`);
    } catch (e) {
      ++failed;
      console.log(`not ok - ${name}: ${e && e.message}`);
    }
  };
  try {
    // A fresh profile (puppeteer's), downloads into the test's folder
    // without asking, and then the network off before the page is opened.
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: FIREFOX, headless: true,
      extraPrefsFirefox: {
        'browser.download.dir': path.join(work, 'downloads'), 'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true, 'browser.download.always_ask_before_handling_new_types': false,
        'browser.helperApps.neverAsk.saveToDisk': 'text/csv,application/json',
      },
    });
    console.log(`# ${await browser.version()} (${FIREFOX}), puppeteer-core ${require('puppeteer-core/package.json').version}`);
    const page = await browser.newPage();
    await page.setOfflineMode(true);
    await page.setViewport({ width: 1280, height: 1000 });
    await page.goto(new URL(`file://${PAGE}`).href);
    await page.evaluate(() => window.kavlon.ready);
    await check('no network: the page loads nothing', () => noNetwork(page));
    for (const c of FORM_CASES) await check(`form ${c[0]}`, () => formCase(page, c));
    await check('German Excel file chosen: the tool\'s files', () => germanExcelChosen(page, work));
    await check('state table: the Linux library\'s, bit for bit', () => stateTable(page, work));
    await check('humidity grid: every build\'s SHA-256', () => humidityGrid(page));
    await check('axe-core', () => axeClean(page));
    await page.screenshot({ path: path.join(ARTIFACTS, 'firefox.png') });
  } catch (e) {
    ++failed;
    console.log(`not ok - Firefox could not be driven: ${e && e.stack}`);
  } finally {
    if (browser) await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`# ${((Date.now() - started) / 1000).toFixed(1)} s`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
