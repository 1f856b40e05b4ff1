// The page in a real browser: Chromium driven through puppeteer-core opens
// the built page (web/dist, from a static server on 127.0.0.1) and is given
// notebooks through its file picker; what it shows and what it downloads is
// checked against qpwview's outputs for the same notebooks.
//
// Environment (set by ctest): QPW_DIST, QPWVIEW, QPW_MKBIG,
// QPW_WEB_NOTEBOOKS, QPW_SOURCE_DIR, QPW_ARTIFACTS (screenshots);
// QPW_CHROMIUM names the browser (else chromium on PATH).  Without a
// browser the test is skipped (exit 77).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { serve } from './server.mjs';

const env = process.env;
function onPath(names) {
  for (const n of names)
    for (const dir of (env.PATH || '').split(delimiter)) if (dir && existsSync(join(dir, n))) return join(dir, n);
  return null;
}
const chromium = env.QPW_CHROMIUM || onPath(['chromium', 'chromium-browser']);
if (!chromium) {
  console.log('SKIP: no Chromium to drive (install Debian\'s chromium, or name one with QPW_CHROMIUM)');
  process.exit(77);
}
for (const v of ['QPW_DIST', 'QPWVIEW', 'QPW_MKBIG', 'QPW_WEB_NOTEBOOKS', 'QPW_SOURCE_DIR', 'QPW_ARTIFACTS'])
  if (!env[v]) throw new Error(v + ' is not set (run this test through ctest)');
for (const f of ['index.html', 'qpwfilter.js', 'qpwfilter.wasm'])
  if (!existsSync(join(env.QPW_DIST, f))) throw new Error(join(env.QPW_DIST, f) + ' is missing: run make web');
const { default: puppeteer } = await import('puppeteer-core');

const work = mkdtempSync(join(tmpdir(), 'qpw-web-test-'));
const artifacts = env.QPW_ARTIFACTS;
mkdirSync(artifacts, { recursive: true });
const example = join(env.QPW_SOURCE_DIR, 'examples', 'example.wb2');

// ---- qpwview's outputs -----------------------------------------------------------

function qpwview(args, cwd = work) {
  return spawnSync(env.QPWVIEW, ['-q', ...args], { cwd, encoding: 'utf8', timeout: 300000 });
}
function convert(file, formats) {
  const out = join(work, 'out-' + stemOf(file) + '-' + formats.replace(/,/g, '-'));
  const r = qpwview([file, '-o', out, '--format', formats]);
  assert.equal(r.status, 0, r.stderr);
  return out;
}
const stemOf = (f) => f.replace(/^.*\//, '').replace(/\.[^.]*$/, '');
const jsonOf = (file) => JSON.parse(readFileSync(join(convert(file, 'json'), stemOf(file) + '.json'), 'utf8'));

// ---- The browser -----------------------------------------------------------------

let browser, server;
const consoleErrors = [];
const foreignRequests = [];

function launch(extra = []) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + mkdtempSync(join(work, 'profile-')), ...extra];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, args, headless: true, protocolTimeout: 300000 });
}

async function newPage(url = server.url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  page.on('request', (r) => {
    const u = r.url();
    if (!u.startsWith(server.url) && !u.startsWith('blob:') && !u.startsWith('data:') && !u.startsWith('file:'))
      foreignRequests.push(u);
  });
  await page.goto(url);
  return page;
}

// Gives the page a notebook through its file picker; resolves once it is
// shown or has failed.
async function openIn(page, file) {
  await page.evaluate(() => { document.body.dataset.state = 'picking'; });
  const input = await page.$('#pick');
  await input.uploadFile(file);
  await page.waitForFunction(() => ['ready', 'failed'].includes(document.body.dataset.state), { timeout: 300000 });
  return page.evaluate(() => document.body.dataset.state);
}

async function tabs(page) {
  return page.$$eval('nav#tabs button', (bs) => bs.map((b) => ({ kind: b.dataset.kind, index: +b.dataset.index, label: b.textContent })));
}
async function showTab(page, kind, index) {
  await page.click(`nav#tabs button[data-kind="${kind}"][data-index="${index}"]`);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Every cell the grid draws, scrolled through from end to end: ref -> {text, classes}.
async function gridCells(page) {
  return page.evaluate(async () => {
    const grid = document.querySelector('.grid');
    const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const seen = {};
    for (let y = 0; ; y += Math.max(100, grid.clientHeight - 80)) {
      for (let x = 0; ; x += Math.max(100, grid.clientWidth - 200)) {
        grid.scrollTo(x, y);
        await frame();
        for (const row of grid.querySelectorAll('.row'))
          for (const c of row.querySelectorAll('.c'))
            seen[c.dataset.col + row.dataset.row] = { text: c.textContent, cls: c.className, width: c.style.width };
        if (x + grid.clientWidth >= grid.scrollWidth) break;
      }
      if (y + grid.clientHeight >= grid.scrollHeight) break;
    }
    grid.scrollTo(0, 0);
    await frame();
    return seen;
  });
}

function expectedCells(sheet) {
  const want = {};
  for (const row of sheet.rows)
    for (const c of row.cells) if (c.display !== '') want[c.ref] = c;
  return want;
}

function checkSheet(shown, sheet) {
  const want = expectedCells(sheet);
  assert.deepEqual(Object.fromEntries(Object.entries(shown).map(([k, v]) => [k, v.text])),
                   Object.fromEntries(Object.entries(want).map(([k, v]) => [k, v.display])), 'texts of ' + sheet.name);
  for (const [ref, c] of Object.entries(want)) {
    const cls = shown[ref].cls.split(' ');
    assert.equal(cls.includes('r'), c.align === 'right', ref + ' right');
    assert.equal(cls.includes('m'), c.align === 'centre', ref + ' centre');
    for (const [font, k] of [['bold', 'b'], ['italic', 'i'], ['underline', 'u'], ['strikeout', 's']])
      assert.equal(cls.includes(k), c.font.includes(font), ref + ' ' + font);
  }
}

// Column header widths follow the sheet's widths in characters.
async function checkColumnWidths(page, sheet) {
  const px = await page.$$eval('.grid .colhead > div:not(.corner)', (hs) => hs.map((h) => parseFloat(h.style.width)));
  assert.equal(px.length, sheet.columns.length);
  const w = sheet.columns.map((c) => c.width);
  for (let i = 0; i < w.length; ++i)
    for (let j = 0; j < w.length; ++j)
      if (w[i] > w[j]) assert.ok(px[i] > px[j], `column ${sheet.columns[i].letters} wider than ${sheet.columns[j].letters}`);
      else if (w[i] === w[j]) assert.equal(px[i], px[j]);
}

// The drawing objects of an SVG text or of the chart shown: element, its
// attributes (ids and references without the page's id prefix) and text.
async function svgObjects(page, html = null, chart = 0) {
  return page.evaluate((text, n) => {
    const root = text === null ? document.querySelector('.chart-view svg')
                               : new DOMParser().parseFromString(text, 'text/html').querySelector(`#chart-${n} svg`);
    const strip = (v) => v.replace(/chart-\d+-/g, '');
    const out = [];
    const walk = (el, depth) => {
      const attrs = [...el.attributes].filter((a) => depth > 0 || a.name === 'viewBox')
        .map((a) => a.name + '=' + strip(a.value)).sort();
      out.push(el.localName + ' ' + attrs.join(' ') + (el.children.length ? '' : ' "' + el.textContent + '"'));
      for (const c of el.children) walk(c, depth + 1);
    };
    walk(root, 0);
    return out;
  }, html, chart);
}

async function downloadsTo(page) {
  const dir = mkdtempSync(join(work, 'downloads-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  return dir;
}
async function downloaded(dir, name, click) {
  rmSync(join(dir, name), { force: true });
  await click();
  for (let i = 0; i < 600; ++i) {
    if (existsSync(join(dir, name)) && !readdirSync(dir).some((f) => f.endsWith('.crdownload'))) return readFileSync(join(dir, name));
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('no download ' + name + ' (have: ' + readdirSync(dir).join(', ') + ')');
}

before(async () => {
  execFileSync(env.QPW_WEB_NOTEBOOKS, [work]);
  server = await serve(env.QPW_DIST);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  rmSync(work, { recursive: true, force: true });
});

// ---- The tests -------------------------------------------------------------------

describe('sheets and charts as qpwview shows them', () => {
  for (const name of ['example', 'every-chart-family', 'markup']) {
    test(name + ': every sheet tab shows qpwview\'s texts and styles, every chart tab its SVG objects', async () => {
      const file = name === 'example' ? example : join(work, name + '.wb2');
      const json = jsonOf(file);
      const html = readFileSync(join(convert(file, 'html'), stemOf(file) + '.html'), 'utf8');
      const page = await newPage();
      assert.equal(await openIn(page, file), 'ready');
      const t = await tabs(page);
      assert.deepEqual(t.filter((x) => x.kind === 'sheet').map((x) => x.label),
                       json.sheets.map((s, i) => s.name || 'Sheet ' + (i + 1)));
      assert.equal(t.filter((x) => x.kind === 'chart').length, json.charts.length);
      for (const [i, sheet] of json.sheets.entries()) {
        await showTab(page, 'sheet', i);
        checkSheet(await gridCells(page), sheet);
        await checkColumnWidths(page, sheet);
        if (i === 0) await page.screenshot({ path: join(artifacts, `${name}-sheet-1.png`) });
      }
      // Each chart tab holds the objects of the chart's SVG in qpwview's page.
      for (let i = 0; i < json.charts.length; ++i) {
        await showTab(page, 'chart', i);
        const shown = await svgObjects(page);
        assert.ok(shown.length > 10, 'chart ' + (i + 1) + ' draws something');
        assert.deepEqual(shown, await svgObjects(page, html, i + 1), 'chart ' + (i + 1));
        await page.screenshot({ path: join(artifacts, `${name}-chart-${i + 1}.png`) });
      }
      // No notebook text became markup: nothing ran, and the page holds no
      // element the notebook named.
      assert.equal(await page.evaluate(() => document.body.dataset.injected), undefined);
      assert.equal(await page.$$eval('img, b, i, main script, nav script, [onerror], [onclick]', (e) => e.length), 0);
      await page.close();
    });
  }

  test('markup: the tab, cell and chart texts hold the markup as text', async () => {
    const file = join(work, 'markup.wb2');
    const json = jsonOf(file);
    const page = await newPage();
    assert.equal(await openIn(page, file), 'ready');
    // The notebook keeps names short: they are cut, but not unescaped.
    const labels = (await tabs(page)).map((t) => t.label);
    assert.deepEqual(labels, [json.sheets[0].name, json.charts[0].name]);
    assert.match(labels[0], /^<script>document/);
    assert.match(labels[1], /^<img src=x onerror=/);
    await showTab(page, 'chart', 0);
    const texts = await page.$$eval('.chart-view svg text', (ts) => ts.map((t) => t.textContent));
    assert.ok(texts.some((t) => t.startsWith('</svg><script>document.body')), texts.join(' | '));
    assert.ok(texts.some((t) => t.startsWith('<b onclick=')), texts.join(' | '));
    assert.equal(await page.$$eval('.chart-view svg [onclick], .chart-view svg script', (e) => e.length), 0);
    await page.close();
  });
});

describe('downloads are the files qpwview writes', () => {
  test('example: CSV of each sheet, JSON of the notebook, SVG of each chart', async () => {
    const csvDir = convert(example, 'csv');
    const svgDir = convert(example, 'svg');
    const json = jsonOf(example);
    const page = await newPage();
    const dir = await downloadsTo(page);
    assert.equal(await openIn(page, example), 'ready');
    for (const f of readdirSync(csvDir).sort()) {
      const index = parseInt(f.slice('example-'.length)) - 1;
      await showTab(page, 'sheet', index);
      assert.deepEqual(await downloaded(dir, f, () => page.click('#save-csv')), readFileSync(join(csvDir, f)), f);
    }
    for (const f of readdirSync(svgDir)) {
      const index = parseInt(f.split('-chart-')[1]) - 1;
      await showTab(page, 'chart', index);
      assert.deepEqual(await downloaded(dir, f, () => page.click('#save-svg')), readFileSync(join(svgDir, f)), f);
    }
    const got = JSON.parse(await downloaded(dir, 'example.json', () => page.click('#save-json')));
    assert.deepEqual(got, json);
    await page.close();
  });

  // markup: the CSV quotes what needs quoting; one-column: an empty field
  // alone in its record is "", so that no reader skips the record.
  for (const name of ['markup.wb2', 'one-column.wb2']) {
    test(name + ': the CSV is the one qpwview writes', async () => {
      const file = join(work, name);
      const csvDir = convert(file, 'csv');
      const page = await newPage();
      const dir = await downloadsTo(page);
      assert.equal(await openIn(page, file), 'ready');
      const [f] = readdirSync(csvDir);
      const csv = await downloaded(dir, f, () => page.click('#save-csv'));
      assert.deepEqual(csv, readFileSync(join(csvDir, f)));
      if (name === 'one-column.wb2') assert.equal(csv.toString(), '1\r\n""\r\n""\r\n4\r\n""\r\n""\r\n7\r\n');
      await page.close();
    });
  }
});

describe('a long file name', () => {
  test('is shortened with a hash as qpwview shortens it, in every download\'s name', async () => {
    const file = join(work, 'a-notebook-whose-name-runs-on-'.repeat(8) + 'end.wb2');
    writeFileSync(file, readFileSync(join(work, 'one-column.wb2')));
    const outDir = join(work, 'out-long');
    assert.equal(qpwview([file, '-o', outDir, '--format', 'csv,json']).status, 0);
    const files = readdirSync(outDir).sort();
    assert.ok(files.every((f) => f.includes('~')), files.join(' '));
    const page = await newPage();
    const dir = await downloadsTo(page);
    assert.equal(await openIn(page, file), 'ready');
    const csv = files.find((f) => f.endsWith('.csv')), json = files.find((f) => f.endsWith('.json'));
    assert.deepEqual(await downloaded(dir, csv, () => page.click('#save-csv')), readFileSync(join(outDir, csv)));
    assert.deepEqual(await downloaded(dir, json, () => page.click('#save-json')), readFileSync(join(outDir, json)));
    await page.close();
  });
});

describe('salvage', () => {
  // A notebook cut in its data sheet: refused as qpwview refuses it unless
  // salvage is chosen; then shown with qpwview's notice, and downloaded as
  // qpwview --salvage writes it.
  test('a cut notebook is refused without the choice and salvaged with it', async () => {
    const file = join(work, 'truncated.wb2');
    const out = join(work, 'out-salvaged');
    const r = qpwview(['--salvage', file, '-o', out, '--format', 'csv,json,html']);
    assert.notEqual(r.status, 0);  // a salvage still fails as the notebook would
    const json = JSON.parse(readFileSync(join(out, 'truncated.json'), 'utf8'));
    assert.equal(json.salvaged.status, 'truncated');
    const html = readFileSync(join(out, 'truncated.html'), 'utf8');
    const notice = /<div id="salvaged" role="alert">(.*?)<\/div>/.exec(html)[1].replace(/<[^>]*>/g, '');

    const page = await newPage();
    const dir = await downloadsTo(page);
    assert.equal(await page.$eval('#salvage', (e) => e.checked), false);
    assert.equal(await openIn(page, file), 'failed');
    assert.equal(await page.$eval('#salvaged', (e) => e.hidden), true);

    await page.click('#salvage');
    assert.equal(await openIn(page, file), 'ready');
    assert.equal(await page.$eval('#error', (e) => e.hidden), true);
    assert.equal(await page.$eval('#salvaged', (e) => (e.hidden ? '' : e.textContent)), notice);
    assert.equal((await tabs(page)).length, json.sheets.length + json.charts.length);
    await page.screenshot({ path: join(artifacts, 'salvaged.png') });
    assert.deepEqual(JSON.parse(await downloaded(dir, 'truncated.json', () => page.click('#save-json'))), json);
    for (const f of readdirSync(out).filter((x) => x.endsWith('.csv'))) {
      await showTab(page, 'sheet', parseInt(f.slice('truncated-'.length)) - 1);
      assert.deepEqual(await downloaded(dir, f, () => page.click('#save-csv')), readFileSync(join(out, f)), f);
    }
    // A whole notebook opened with the choice shows no notice.
    assert.equal(await openIn(page, example), 'ready');
    assert.equal(await page.$eval('#salvaged', (e) => e.hidden), true);
    await page.close();
  });
});

describe('a notebook that cannot be read shows qpwview\'s reason', () => {
  const cases = {
    'truncated.wb2': null,                                   // written by qpw_web_notebooks
    'empty.wb2': Buffer.alloc(0),
    'letter.wb2': Buffer.from('Dear reader,\nthis is no notebook.\n'),
    'later.wb2': Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, ...Array(504).fill(0)]),  // OLE2
  };
  for (const [name, bytes] of Object.entries(cases)) {
    test(name, async () => {
      if (bytes) writeFileSync(join(work, name), bytes);
      const r = qpwview([name, '-o', join(work, 'out-fail'), '--format', 'json']);
      assert.notEqual(r.status, 0);
      const line = r.stderr.trim();
      assert.match(line, /^qpwview: /);
      const page = await newPage();
      assert.equal(await openIn(page, join(work, name)), 'failed');
      assert.equal(await page.$eval('#error', (e) => (e.hidden ? '' : e.textContent)), line.slice('qpwview: '.length));
      assert.equal((await tabs(page)).length, 0);
      await page.screenshot({ path: join(artifacts, `failed-${name}.png`) });
      // The page reads on: the next notebook opens.
      assert.equal(await openIn(page, example), 'ready');
      assert.equal(await page.$eval('#error', (e) => e.hidden), true);
      await page.close();
    });
  }
});

describe('keyboard', () => {
  test('arrow keys move the selected cell; Ctrl+F finds a text', async () => {
    const page = await newPage();
    assert.equal(await openIn(page, example), 'ready');
    const status = () => page.$eval('#cell-status', (e) => e.textContent);
    assert.equal(await status(), 'A1: Quarterly stock');
    for (const k of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowRight', 'ArrowRight', 'ArrowLeft']) await page.keyboard.press(k);
    assert.equal(await status(), 'B4: 120');
    await page.keyboard.press('ArrowUp');
    assert.equal(await status(), 'B3: Count');
    await page.keyboard.down('Control');
    await page.keyboard.press('f');
    await page.keyboard.up('Control');
    assert.equal(await page.$eval('#find-bar', (e) => e.hidden), false);
    await page.keyboard.type('gizmo');
    await page.keyboard.press('Enter');
    assert.equal(await status(), 'A6: Gizmos');
    await page.keyboard.type('zzz no such text');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('#find-status', (e) => e.textContent), 'not found');
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#find-bar', (e) => e.hidden), true);
    await page.close();
  });
});

describe('dropping a file', () => {
  test('a notebook dropped on the page opens as a picked one does', async () => {
    const page = await newPage();
    const bytes = [...readFileSync(example)];
    await page.evaluate((data) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(data)], 'example.wb2'));
      window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true, cancelable: true }));
      window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, bytes);
    await page.waitForFunction(() => ['ready', 'failed'].includes(document.body.dataset.state), { timeout: 120000 });
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'ready');
    assert.equal((await tabs(page)).length, jsonOf(example).sheets.length + jsonOf(example).charts.length);
    assert.equal(await page.$eval('#drop-veil', (e) => e.hidden), true);
    await page.close();
  });
});

describe('a notebook of 1,000,000 cells', () => {
  test('opens within the page\'s memory bound and shows its last row after scrolling there', async () => {
    const big = join(work, 'big.wb2');
    execFileSync(env.QPW_MKBIG, [big]);  // 40 columns by 25,000 rows
    const csvDir = convert(big, 'csv');
    const csv = readFileSync(join(csvDir, readdirSync(csvDir)[0]), 'utf8');
    const records = parseCsv(csv);
    const page = await newPage();
    const cdp = await browser.target().createCDPSession();
    assert.equal(await openIn(page, big), 'ready');
    const loadMs = Number(await page.evaluate(() => document.body.dataset.loadMs));
    const sheet = await page.evaluate(() => ({ rows: qpwPage.nb.sheets[0].rowCount, cells: qpwPage.nb.sheets[0].cellCount,
                                                packed: qpwPage.nb.sheets[0].packedBytes, inWorker: qpwPage.nb.inWorker,
                                                progress: qpwPage.progress }));
    assert.equal(sheet.rows, 25000);
    // Read in the worker, with the bar moving forward through the rows.
    assert.equal(sheet.inWorker, true);
    const between = sheet.progress.filter((p) => p > 0 && p < 1);
    assert.ok(between.length >= 5, 'progress reported: ' + sheet.progress.join(' '));
    assert.deepEqual(sheet.progress, [...sheet.progress].sort((a, b) => a - b));
    assert.equal(sheet.progress[sheet.progress.length - 1], 1);
    // To the end with the keyboard, then with the scroll bar.
    await page.focus('.grid');
    await page.keyboard.down('Control');
    await page.keyboard.press('End');
    await page.keyboard.up('Control');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.match(await page.$eval('#cell-status', (e) => e.textContent), /^A25000/);
    await page.$eval('.grid', (g) => g.scrollTo(g.scrollWidth, g.scrollHeight));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const lastRow = await page.$$eval('.grid .row[data-row="25000"] .c', (cs) => cs.map((c) => [c.dataset.col, c.textContent]));
    assert.ok(lastRow.length > 0, 'row 25000 is drawn');
    const letters = await page.evaluate(() => qpwPage.nb.sheets[0].columns.map((c) => c.letters));
    const want = records[records.length - 1];
    for (const [col, text] of lastRow) assert.equal(text, want[letters.indexOf(col)], col + '25000');
    const shownCols = new Set(lastRow.map(([c]) => c));
    want.forEach((text, i) => { if (text !== '' && i >= letters.indexOf(lastRow[0][0])) assert.ok(shownCols.has(letters[i]), letters[i]); });
    await page.screenshot({ path: join(artifacts, 'big-last-row.png') });

    // The bound: the document holds the rows in view only, the script's
    // heap no object per cell, the renderer process a few times the file.
    const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
    const heap = (await page.metrics()).JSHeapUsedSize;
    const rss = await rendererRss(cdp);
    console.log(`1,000,000 cells (${sheet.cells} shown): loaded in ${loadMs} ms; ${nodes} elements; ` +
                `script heap ${(heap / 1048576).toFixed(1)} MiB; packed rows ${(sheet.packed / 1048576).toFixed(1)} MiB; ` +
                `renderer ${rss ? (rss / 1048576).toFixed(0) + ' MiB' : 'not measured'}`);
    assert.ok(nodes < 4000, nodes + ' elements');
    assert.ok(heap < 48 * 1048576, heap + ' bytes of script heap');
    assert.ok(sheet.packed < 32 * 1048576, sheet.packed + ' bytes packed');
    if (rss) assert.ok(rss < 600 * 1048576, rss + ' bytes resident');
    await page.close();
  });
});

describe('the JavaScript API on its own', () => {
  test('open(), sheets, rows(), charts, svg() and failures, in a worker and in the page\'s thread', async () => {
    const page = await newPage();
    const bytes = [...readFileSync(example)];
    const json = jsonOf(example);
    const r = await page.evaluate(async (data) => {
      const q = await import('./qpwfilter.js');
      const out = {};
      for (const worker of [true, false]) {
        const nb = await q.open(new Uint8Array(data), { name: 'example.wb2', worker });
        out[worker] = {
          sheets: nb.sheets.map((s) => [s.name, s.columns.length, s.rowCount]),
          rows: nb.sheets[0].rows(2, 5).map((r) => [r.row, r.cells.map((c) => [c.col, c.text, c.align, c.bold])]),
          charts: nb.charts.map((c) => [c.name, c.svg().slice(0, 5)]),
          csv: await (await nb.sheets[0].csv()).text(),
          names: [nb.jsonFile, nb.sheets[0].csvFile, nb.charts[0].svgFile],
          salvaged: nb.salvaged,
        };
        nb.close();
      }
      const failures = [];
      for (const bad of [new Uint8Array(0), new Uint8Array([1, 2, 3, 4, 5, 6])]) {
        try {
          await q.open(bad, { name: 'bad.wb2' });
          failures.push('opened');
        } catch (e) {
          failures.push([e.name, e.message, e.status, e.exitCode]);
        }
      }
      out.failures = failures;
      return out;
    }, bytes);
    assert.deepEqual(r.true, r.false);
    assert.equal(r.true.csv, readFileSync(join(convert(example, 'csv'), r.true.names[1]), 'utf8'));
    assert.deepEqual(r.true.names.slice(0, 2), ['example.json', readdirSync(convert(example, 'csv')).sort()[0]]);
    assert.ok(existsSync(join(convert(example, 'svg'), r.true.names[2])), r.true.names[2]);
    assert.equal(r.true.salvaged, null);
    assert.deepEqual(r.true.sheets.map((s) => s[0]), json.sheets.map((s) => s.name));
    assert.deepEqual(r.true.charts.map((c) => c[0]), json.charts.map((c) => c.name));
    assert.ok(r.true.charts.every((c) => c[1] === '<?xml' || c[1] === '<svg '), JSON.stringify(r.true.charts));
    const row4 = json.sheets[0].rows.find((x) => x.row === 4);
    assert.deepEqual(r.true.rows[1], [3, row4.cells.map((c) => [c.ref.charCodeAt(0) - 65, c.display, c.align, c.font.includes('bold')])]);
    assert.deepEqual(r.failures, [['QpwError', 'bad.wb2: is empty', 'empty', 6],
                                  ['QpwError', r.failures[1][1], 'not-notebook', 7]]);
    assert.match(r.failures[1][1], /^bad\.wb2: /);
    await page.close();
  });
});

describe('nothing is fetched but the page\'s own files', () => {
  test('every request went to the page\'s server for its three files, and no script error was seen', () => {
    assert.deepEqual(foreignRequests, []);
    assert.deepEqual([...new Set(server.requests)].sort(), ['/', '/qpwfilter.js', '/qpwfilter.wasm']);
    assert.deepEqual(consoleErrors, []);
  });
});

describe('opened from file://', () => {
  test('where the browser lets a page read its folder, the page reads a notebook', async () => {
    const b = await launch(['--allow-file-access-from-files']);
    try {
      const page = await b.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(pathToFileURL(join(env.QPW_DIST, 'index.html')).href);
      const input = await page.$('#pick');
      await input.uploadFile(example);
      await page.waitForFunction(() => ['ready', 'failed'].includes(document.body.dataset.state), { timeout: 120000 });
      assert.equal(await page.evaluate(() => document.body.dataset.state), 'ready', errors.join('\n'));
      assert.equal(await page.$eval('#cell-status', (e) => e.textContent), 'A1: Quarterly stock');
    } finally {
      await b.close();
    }
  });
});

async function rendererRss(cdp) {
  try {
    const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
    let total = 0;
    for (const p of processInfo.filter((x) => x.type === 'renderer')) {
      const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${p.id}/status`, 'utf8'));
      if (m) total = Math.max(total, Number(m[1]) * 1024);
    }
    return total;
  } catch {
    return 0;
  }
}

// RFC 4180 records (CRLF), quoted fields with doubled quotes.
function parseCsv(text) {
  const records = [];
  let fields = [], field = '', quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; } else if (c === '"') quoted = false; else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { fields.push(field); field = ''; }
    else if (c === '\r' && text[i + 1] === '\n') { fields.push(field); records.push(fields); fields = []; field = ''; ++i; }
    else field += c;
  }
  return records;
}
