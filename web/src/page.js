// The viewer page: a notebook dropped or picked is read by qpwfilter.js (in
// its worker) and shown with a tab per sheet and per chart, as qpwview's
// HTML page shows it.  A sheet is a virtualised grid: only the rows (and
// columns) in view are in the document, drawn from the sheet's packed
// arrays as the view scrolls.  Notebook texts only ever reach the page as
// text (textContent, title), and a chart's SVG is parsed as XML and kept
// to the drawing elements before it is put in.
import * as qpwfilter from './qpwfilter.js';

const $ = (id) => document.getElementById(id);
const ROW_H = 20, HEAD_H = 22, OVERSCAN = 4;

const page = {
  nb: null,
  tab: null,     // { kind: 'sheet' | 'chart', index }
  grid: null,
  loadMs: 0,
  progress: [],  // the fractions the last reading reported
};
window.qpwPage = page;  // for a look from the console (and the tests)

// ---- Progress and failures ---------------------------------------------------

function showProgress(fraction, text) {
  $('progress-box').hidden = false;
  $('progress').value = fraction;
  $('progress-text').textContent = text;
}
function hideProgress() { $('progress-box').hidden = true; }

function showError(text) {
  $('error').textContent = text;
  $('error').hidden = false;
}

function progressText(p) {
  if (p.json) return 'Writing JSON: sheet ' + (p.sheet + 1) + ', row ' + p.row.toLocaleString('en');
  if (p.csv) return 'Writing CSV: row ' + p.row.toLocaleString('en');
  if (p.charts) return 'Reading the charts';
  if (p.rows !== undefined)
    return 'Reading ' + (p.sheetName || 'sheet ' + (p.sheet + 1)) + ': row ' + p.row.toLocaleString('en') + ' of ' +
           p.rows.toLocaleString('en');
  return 'Reading';
}

// ---- Opening -------------------------------------------------------------------

function closeNotebook() {
  if (page.grid) page.grid.destroy();
  page.grid = null;
  if (page.nb) page.nb.close();
  page.nb = null;
  page.tab = null;
  $('tabs').replaceChildren();
  $('view').replaceChildren();
  $('toolbar').hidden = true;
  $('find-bar').hidden = true;
  $('error').hidden = true;
  $('salvaged').hidden = true;
}

// A salvaged notebook's notice, as qpwview's page words it.
function showSalvaged(salvaged) {
  $('salvaged').replaceChildren();
  const lead = document.createElement('strong');
  lead.textContent = 'Salvaged:';
  $('salvaged').append(lead, ' ' + salvaged.notice);
  $('salvaged').hidden = false;
}

async function load(file) {
  closeNotebook();
  document.body.dataset.state = 'reading';
  page.progress = [];
  const started = performance.now();
  showProgress(0, 'Reading ' + file.name);
  try {
    const nb = await qpwfilter.open(file, {
      name: file.name,
      salvage: $('salvage').checked,
      onProgress: (p) => {
        if (p.done !== undefined && page.progress.length < 1000) page.progress.push(p.done);
        showProgress(p.done ?? $('progress').value, progressText(p));
      },
    });
    page.nb = nb;
    page.loadMs = Math.round(performance.now() - started);
    hideProgress();
    if (nb.salvaged) showSalvaged(nb.salvaged);
    buildTabs();
    document.title = file.name + ' – Quattro Pro notebook viewer';
    document.body.dataset.state = 'ready';
    document.body.dataset.loadMs = String(page.loadMs);
  } catch (e) {
    hideProgress();
    showError(e && e.message ? e.message : String(e));
    document.body.dataset.state = 'failed';
  }
}

$('pick').addEventListener('change', () => {
  const f = $('pick').files[0];
  if (f) load(f);
  $('pick').value = '';
});

let dragDepth = 0;
window.addEventListener('dragenter', (e) => {
  if (!e.dataTransfer || ![...e.dataTransfer.types].includes('Files')) return;
  e.preventDefault();
  ++dragDepth;
  $('drop-veil').hidden = false;
});
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('dragleave', () => {
  if (--dragDepth <= 0) { dragDepth = 0; $('drop-veil').hidden = true; }
});
window.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  $('drop-veil').hidden = true;
  const f = e.dataTransfer && e.dataTransfer.files[0];
  if (f) load(f);
});

// ---- Tabs ----------------------------------------------------------------------

function buildTabs() {
  const nav = $('tabs');
  const tabs = [];
  page.nb.sheets.forEach((s, i) => tabs.push({ kind: 'sheet', index: i, label: s.name || 'Sheet ' + (i + 1) }));
  page.nb.charts.forEach((c, i) => tabs.push({ kind: 'chart', index: i, label: c.name || 'Chart ' + (i + 1) }));
  for (const t of tabs) {
    const b = document.createElement('button');
    b.type = 'button';
    b.setAttribute('role', 'tab');
    b.textContent = t.label;
    b.dataset.kind = t.kind;
    b.dataset.index = String(t.index);
    if (t.kind === 'chart') b.className = 'chart-tab';
    b.addEventListener('click', () => showTab(t));
    nav.append(b);
  }
  $('toolbar').hidden = false;
  if (tabs.length) showTab(tabs[0]);
}

function showTab(t) {
  page.tab = t;
  for (const b of $('tabs').children) {
    const on = b.dataset.kind === t.kind && Number(b.dataset.index) === t.index;
    b.setAttribute('aria-selected', on ? 'true' : 'false');
  }
  if (page.grid) page.grid.destroy();
  page.grid = null;
  $('view').replaceChildren();
  $('save-csv').disabled = t.kind !== 'sheet';
  $('save-svg').disabled = t.kind !== 'chart';
  $('cell-status').textContent = '';
  if (t.kind === 'sheet') {
    page.grid = new Grid($('view'), page.nb.sheets[t.index]);
    page.grid.focus();
  } else {
    $('find-bar').hidden = true;
    showChart(page.nb.charts[t.index]);
  }
}

// ---- Charts --------------------------------------------------------------------

const SVG_NS = 'http://www.w3.org/2000/svg';
const SVG_ELEMENTS = new Set(['svg', 'g', 'defs', 'pattern', 'clipPath', 'path', 'rect', 'circle', 'ellipse', 'line',
  'polyline', 'polygon', 'text', 'tspan', 'title', 'desc']);

// The chart's SVG as an element of this page: parsed as XML, with every
// element that is not a drawing element, every event handler, and every
// reference out of the picture left out.
function safeSvg(text) {
  const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
  const root = doc.documentElement;
  if (!root || root.namespaceURI !== SVG_NS || root.localName !== 'svg' || doc.getElementsByTagName('parsererror').length)
    return null;
  const clean = (el) => {
    for (const a of [...el.attributes]) {
      const name = a.name.toLowerCase();
      const outside = /url\(\s*(?!['"]?#)/i.test(a.value) || /javascript:/i.test(a.value);
      if (name.startsWith('on') || ((name === 'href' || name.endsWith(':href')) && !a.value.startsWith('#')) || outside)
        el.removeAttribute(a.name);
    }
    for (const child of [...el.children]) {
      if (child.namespaceURI !== SVG_NS || !SVG_ELEMENTS.has(child.localName)) child.remove();
      else clean(child);
    }
  };
  clean(root);
  return document.importNode(root, true);
}

function showChart(chart) {
  const view = document.createElement('div');
  view.className = 'chart-view';
  const svg = safeSvg(chart.inlineSvg());
  if (svg) view.append(svg);
  else view.textContent = 'This chart could not be shown.';
  $('view').append(view);
}

// ---- The grid ------------------------------------------------------------------

function measureCh() {
  const probe = document.createElement('span');
  probe.className = 'grid';
  probe.style.cssText = 'position:absolute;visibility:hidden;inset:auto;overflow:visible;white-space:pre';
  probe.textContent = '0'.repeat(100);
  document.body.append(probe);
  const w = probe.getBoundingClientRect().width / 100;
  probe.remove();
  return w || 7;
}

class Grid {
  constructor(parent, sheet) {
    this.sheet = sheet;
    this.ch = measureCh();
    const widths = sheet.columns.map((c) => (c.width === 0 ? 0 : Math.round(c.width * this.ch + 9)));
    this.colLeft = [0];
    for (const w of widths) this.colLeft.push(this.colLeft[this.colLeft.length - 1] + w);
    this.numW = Math.round(Math.max(5, String(sheet.rowCount).length + 1) * this.ch + 9);
    this.width = this.numW + this.colLeft[this.colLeft.length - 1];
    this.height = HEAD_H + sheet.rowCount * ROW_H;
    this.sel = { row: 0, col: 0 };
    this.found = false;

    const el = (this.el = document.createElement('div'));
    el.className = 'grid';
    el.tabIndex = 0;
    el.setAttribute('role', 'grid');
    el.setAttribute('aria-rowcount', String(sheet.rowCount));
    el.setAttribute('aria-colcount', String(sheet.columns.length));
    const canvas = document.createElement('div');
    canvas.className = 'canvas';
    canvas.style.width = this.width + 'px';
    canvas.style.height = this.height + 'px';
    const head = document.createElement('div');
    head.className = 'colhead';
    head.style.width = this.width + 'px';
    const corner = document.createElement('div');
    corner.className = 'corner';
    corner.style.width = this.numW + 'px';
    head.append(corner);
    sheet.columns.forEach((c, i) => {
      const h = document.createElement('div');
      h.textContent = c.letters;
      h.style.left = this.numW + this.colLeft[i] + 'px';
      h.style.width = this.colLeft[i + 1] - this.colLeft[i] + 'px';
      head.append(h);
    });
    // Column lines, drawn once; the row lines are the canvas's background.
    for (let i = 1; i < this.colLeft.length; ++i) {
      const line = document.createElement('div');
      line.className = 'vline';
      line.style.left = this.numW + this.colLeft[i] - 1 + 'px';
      canvas.append(line);
    }
    this.rowsLayer = document.createElement('div');
    this.selBox = document.createElement('div');
    this.selBox.className = 'sel';
    canvas.append(head, this.rowsLayer, this.selBox);
    el.append(canvas);
    parent.append(el);

    this.frame = 0;
    this.onScroll = () => {
      if (!this.frame) this.frame = requestAnimationFrame(() => { this.frame = 0; this.render(); });
    };
    el.addEventListener('scroll', this.onScroll, { passive: true });
    el.addEventListener('keydown', (e) => this.onKey(e));
    el.addEventListener('mousedown', (e) => this.onClick(e));
    this.resize = new ResizeObserver(() => this.render());
    this.resize.observe(el);
    this.render();
    this.showSelection();
  }

  destroy() {
    this.resize.disconnect();
    if (this.frame) cancelAnimationFrame(this.frame);
    this.el.remove();
  }

  focus() { this.el.focus({ preventScroll: true }); }

  // The column whose span holds x (pixels right of the row numbers).
  columnAt(x) {
    const L = this.colLeft;
    let lo = 0, hi = L.length - 2;
    if (hi < 0) return 0;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (L[mid] <= x) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  render() {
    const sheet = this.sheet, el = this.el, cols = sheet.columns;
    const top = el.scrollTop, h = el.clientHeight || 600;
    const r0 = Math.max(0, Math.floor((top - HEAD_H) / ROW_H) - OVERSCAN);
    const r1 = Math.min(sheet.rowCount, Math.ceil((top + h) / ROW_H) + OVERSCAN);
    const x0 = el.scrollLeft, x1 = x0 + (el.clientWidth || 1000);
    const c0 = this.columnAt(x0), c1 = this.columnAt(x1);
    const frag = document.createDocumentFragment();
    for (let r = r0; r < r1; ++r) {
      const row = document.createElement('div');
      row.className = 'row';
      row.dataset.row = String(r + 1);
      row.style.top = HEAD_H + r * ROW_H + 'px';
      row.style.width = this.width + 'px';
      const num = document.createElement('div');
      num.className = 'num';
      num.style.width = this.numW + 'px';
      num.textContent = String(r + 1);
      row.append(num);
      const [a, b] = sheet.cellRange(r);
      for (let i = a; i < b; ++i) {
        const c = sheet.cellColumn(i), s = sheet.cellStyle(i);
        // A label wider than its column runs on over the empty cells to
        // its right (not a right-aligned one), as qpwview's page shows it.
        let last = c;
        if (s & 64 && (s & 3) !== 1) {
          const len = sheet.cellTextBytes(i);
          let width = cols[c] ? cols[c].width : len;
          const next = i + 1 < b ? sheet.cellColumn(i + 1) : cols.length;
          while (width < len && last + 1 < next && last + 1 < cols.length) width += cols[++last].width;
        }
        if (last < c0 || c > c1) continue;
        const cell = document.createElement('div');
        let cls = 'c' + ((s & 3) === 1 ? ' r' : (s & 3) === 2 ? ' m' : '');
        if (s & 4) cls += ' b';
        if (s & 8) cls += ' i';
        if (s & 16) cls += ' u';
        if (s & 32) cls += ' s';
        cell.className = cls;
        cell.dataset.col = cols[c] ? cols[c].letters : String(c);
        cell.style.left = this.numW + this.colLeft[c] + 'px';
        cell.style.width = this.colLeft[last + 1] - this.colLeft[c] + 'px';
        const text = sheet.cellText(i);
        cell.textContent = text;
        if (text.length > 8 && text.length * this.ch > this.colLeft[last + 1] - this.colLeft[c] - 8) cell.title = text;
        row.append(cell);
      }
      frag.append(row);
    }
    this.rowsLayer.replaceChildren(frag);
    this.drawn = [r0, r1];
  }

  // ---- Selection and keys ----

  showSelection() {
    const { row, col } = this.sel;
    const box = this.selBox;
    box.classList.toggle('found', this.found);
    box.style.top = HEAD_H + row * ROW_H + 'px';
    box.style.left = this.numW + (this.colLeft[col] || 0) + 'px';
    box.style.width = Math.max(4, (this.colLeft[col + 1] || 0) - (this.colLeft[col] || 0)) + 'px';
    box.style.height = ROW_H + 'px';
    const letters = this.sheet.columns[col] ? this.sheet.columns[col].letters : '';
    $('cell-status').textContent = letters + (row + 1) + (this.textAt(row, col) ? ': ' + this.textAt(row, col) : '');
  }

  textAt(row, col) {
    const [a, b] = this.sheet.cellRange(row);
    for (let i = a; i < b; ++i) if (this.sheet.cellColumn(i) === col) return this.sheet.cellText(i);
    return '';
  }

  select(row, col, found = false) {
    const rows = this.sheet.rowCount, cols = this.sheet.columns.length;
    this.sel = { row: Math.max(0, Math.min(rows - 1, row)), col: Math.max(0, Math.min(cols - 1, col)) };
    this.found = found;
    this.scrollTo(this.sel.row, this.sel.col);
    this.showSelection();
  }

  scrollTo(row, col) {
    const el = this.el;
    const y = HEAD_H + row * ROW_H;
    if (y - HEAD_H < el.scrollTop) el.scrollTop = y - HEAD_H;
    else if (y + ROW_H > el.scrollTop + el.clientHeight) el.scrollTop = y + ROW_H - el.clientHeight;
    const left = this.colLeft[col] || 0, right = this.colLeft[col + 1] || left;
    const room = el.clientWidth - this.numW;
    if (left < el.scrollLeft) el.scrollLeft = left;
    else if (right > el.scrollLeft + room) el.scrollLeft = Math.min(left, right - room);
    this.render();
  }

  onKey(e) {
    const page = Math.max(1, Math.floor((this.el.clientHeight - HEAD_H) / ROW_H) - 1);
    const { row, col } = this.sel;
    const ctrl = e.ctrlKey || e.metaKey;
    const moves = {
      ArrowUp: [row - 1, col], ArrowDown: [row + 1, col], ArrowLeft: [row, col - 1], ArrowRight: [row, col + 1],
      PageUp: [row - page, col], PageDown: [row + page, col],
      Home: ctrl ? [0, 0] : [row, 0], End: ctrl ? [this.sheet.rowCount - 1, col] : [row, this.sheet.columns.length - 1],
    };
    const to = moves[e.key];
    if (!to) return;
    e.preventDefault();
    this.select(to[0], to[1]);
  }

  onClick(e) {
    const rect = this.el.getBoundingClientRect();
    const x = e.clientX - rect.left + this.el.scrollLeft - this.numW, y = e.clientY - rect.top + this.el.scrollTop - HEAD_H;
    if (x < 0 || y < 0 || e.clientX - rect.left < this.numW || e.clientY - rect.top < HEAD_H) return;
    this.select(Math.floor(y / ROW_H), this.columnAt(x));
  }
}

// ---- Find ----------------------------------------------------------------------

function openFind() {
  $('find-bar').hidden = false;
  $('find-text').focus();
  $('find-text').select();
}

function closeFind() {
  $('find-bar').hidden = true;
  $('find-status').textContent = '';
  if (page.grid) page.grid.focus();
}

function findNext(backwards) {
  const g = page.grid, q = $('find-text').value;
  if (!g || !q) return;
  const { row, col } = g.sel;
  const hit = backwards ? g.sheet.find(q, row, col, true) : g.sheet.find(q, row, col + 1);
  if (!hit) {
    $('find-status').textContent = 'not found';
    return;
  }
  g.select(hit.row, hit.col, true);
  $('find-status').textContent = (g.sheet.columns[hit.col] ? g.sheet.columns[hit.col].letters : '') + (hit.row + 1);
}

window.addEventListener('keydown', (e) => {
  if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 'f' || e.key === 'F')) {
    if (page.tab && page.tab.kind === 'sheet') {
      e.preventDefault();
      openFind();
    }
  }
});
$('find-text').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    findNext(e.shiftKey);
  } else if (e.key === 'Escape') {
    e.preventDefault();
    closeFind();
  }
});
$('find-next').addEventListener('click', () => findNext(false));
$('find-prev').addEventListener('click', () => findNext(true));
$('find-close').addEventListener('click', closeFind);

// ---- Downloads -----------------------------------------------------------------

function save(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// A download written by qpwview's writers in the reader: `make` gives the
// Blob; progress shows how far `rows` of `sheets` have come.
async function saveOutput(button, make, name, sheets) {
  const nb = page.nb;
  if (!nb) return;
  button.disabled = true;
  nb.onProgress = (p) => {
    const rows = nb.sheets[p.sheet] ? Math.max(1, nb.sheets[p.sheet].rowCount) : 1;
    const before = sheets.length > 1 ? p.sheet : 0;
    showProgress((before + Math.min(1, p.row / rows)) / Math.max(1, sheets.length), progressText(p));
  };
  showProgress(0, 'Writing ' + name);
  try {
    save(await make(), name);
  } catch (e) {
    showError(e && e.message ? e.message : String(e));
  } finally {
    nb.onProgress = null;
    hideProgress();
    button.disabled = false;
  }
}

$('save-csv').addEventListener('click', () => {
  if (!page.tab || page.tab.kind !== 'sheet') return;
  const s = page.nb.sheets[page.tab.index];
  saveOutput($('save-csv'), () => s.csv(), s.csvFile, [s]);
});

$('save-svg').addEventListener('click', () => {
  if (!page.tab || page.tab.kind !== 'chart') return;
  const c = page.nb.charts[page.tab.index];
  save(new Blob([c.svg()], { type: 'image/svg+xml' }), c.svgFile);
});

$('save-json').addEventListener('click', () => {
  const nb = page.nb;
  if (nb) saveOutput($('save-json'), () => nb.json(), nb.jsonFile, nb.sheets);
});
