
// ---- qpwfilter: the JavaScript API -------------------------------------------
//
// Appended to the WebAssembly module's loader, so that the loader, the API
// and the reader's worker are one ES module, qpwfilter.js, beside
// qpwfilter.wasm:
//
//   import * as qpwfilter from './qpwfilter.js';
//   const nb = await qpwfilter.open(bytes, { name: 'book.wb2', onProgress });
//   nb.sheets[0].rows(0, 50);  nb.charts[0].svg();  await nb.json();
//
// open() starts a Web Worker running this same file, which reads the whole
// notebook with the module: each sheet comes back packed (the cells that
// show a text: column, style byte and displayed text in typed arrays, never
// an object a cell) and each chart as SVG text.  Where no worker can be
// started (some browsers for pages opened from file://) the reading is done
// in the calling thread instead.  The worker stays until close(): it keeps
// the notebook open for json().

const READER_NAME = 'qpwfilter-reader';
const MODULE_URL = import.meta.url;
// qpwview draws each chart once, at its --png-width (1200 by default): the
// SVG file is that picture and its HTML page holds the same one inline,
// without the XML declaration; ids start with "chart-N-" in both.
const SVG_FILE_WIDTH = 1200;
const XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>\n';

/** A notebook that could not be read: `message` is qpwview's one line "FILE: REASON". */
export class QpwError extends Error {
  constructor(message, status, exitCode) {
    super(message);
    this.name = 'QpwError';
    this.status = status;      // 'truncated', 'not-notebook', ... (qpw_status_name)
    this.exitCode = exitCode;  // qpwview's exit code for it
  }
}

// ---- The reader: the module's side, in the worker or in this thread ----------

let modulePromise = null;

function readUrlBytes(url) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', url);
    xhr.responseType = 'arraybuffer';
    xhr.onload = () => (xhr.response ? resolve(xhr.response) : reject(new Error('cannot read ' + url)));
    xhr.onerror = () => reject(new Error('cannot read ' + url));
    xhr.send();
  });
}

function loadModule() {
  if (!modulePromise) {
    modulePromise = (async () => {
      const options = {};
      // fetch() does not read file: URLs; where the browser lets a page read
      // its folder at all, XMLHttpRequest does.
      if (MODULE_URL.startsWith('file:')) options.wasmBinary = await readUrlBytes(new URL('qpwfilter.wasm', MODULE_URL).href);
      return createReaderModule(options);
    })();
  }
  return modulePromise;
}

function cString(m, text) {
  const size = m.lengthBytesUTF8(text) + 1;
  const p = m._malloc(size);
  m.stringToUTF8(text, p, size);
  return p;
}

function failureOf(m, nb, status) {
  return { message: m.UTF8ToString(m._qpw_message(nb)), status: m.UTF8ToString(m._qpw_status_name(status)),
           exitCode: m._qpw_exit_code(status) };
}

// One open notebook inside the module.  `emit(message, transfer)` receives
// what the reading gives: progress, each sheet, the charts.
class Reader {
  constructor(m) {
    this.m = m;
    this.nb = 0;
    this.name = 'notebook';
  }

  // Reads the whole notebook; returns a failure or null.
  read(bytes, name, emit) {
    const m = this.m;
    this.name = name;
    const data = new Uint8Array(bytes);
    const words = m._malloc(32);
    const buf = m._malloc(Math.max(1, data.length));
    m.HEAPU8.set(data, buf);
    const namePtr = cString(m, name);
    this.nb = m._qpwweb_open(buf, data.length, namePtr, words);
    let status = m.HEAP32[words >> 2];
    m._free(buf);  // the C API keeps its own copy
    m._free(namePtr);
    try {
      if (status !== 0) return failureOf(m, this.nb, status);
      emit({ op: 'opened', fileType: m._qpw_file_type(this.nb) });
      if ((status = m._qpw_sheet_count(this.nb, words)) !== 0) return failureOf(m, this.nb, status);
      const sheets = m.HEAP32[words >> 2];
      const steps = sheets + 1;  // the charts are the last step
      const info = m._malloc(32);
      try {
        for (let i = 0; i < sheets; ++i) {
          if ((status = m._qpw_sheet_info(this.nb, i, info)) !== 0) return failureOf(m, this.nb, status);
          const sheet = this.sheetInfo(info);
          emit({ op: 'progress', done: i / steps, sheet: i, sheetName: sheet.name, row: 0, rows: sheet.rowCount });
          m.qpwProgress = (s, row) =>
            emit({ op: 'progress', done: (i + Math.min(1, row / Math.max(1, sheet.rowCount))) / steps, sheet: i,
                   sheetName: sheet.name, row, rows: sheet.rowCount });
          const r = m._qpwweb_pack(this.nb, i) >> 2;
          m.qpwProgress = null;
          const w = m.HEAPU32.slice(r, r + 9);
          if (w[0] !== 0) {
            m._qpwweb_pack_free();
            return failureOf(m, this.nb, w[0]);
          }
          const rows = w[1], cells = w[2], textBytes = w[3];
          const pack = {
            rowStart: new Uint32Array(m.HEAPU8.buffer, w[4], rows + 1).slice(),
            col: m.HEAPU8.slice(w[5], w[5] + cells),
            style: m.HEAPU8.slice(w[6], w[6] + cells),
            textEnd: new Uint32Array(m.HEAPU8.buffer, w[7], cells).slice(),
            text: m.HEAPU8.slice(w[8], w[8] + textBytes),
          };
          m._qpwweb_pack_free();
          sheet.rows = rows;
          emit({ op: 'sheet', sheet, pack },
               [pack.rowStart.buffer, pack.col.buffer, pack.style.buffer, pack.textEnd.buffer, pack.text.buffer]);
        }
      } finally {
        m._free(info);
      }
      emit({ op: 'progress', done: sheets / steps, charts: true });
      if ((status = m._qpw_chart_count(this.nb, words)) !== 0) return failureOf(m, this.nb, status);
      const count = m.HEAP32[words >> 2];
      const charts = [];
      for (let i = 0; i < count; ++i) {
        if ((status = m._qpw_chart_name(this.nb, i, words)) !== 0) return failureOf(m, this.nb, status);
        const chartName = m.UTF8ToString(m.HEAPU32[words >> 2]);
        const inline = this.chartSvg(i, SVG_FILE_WIDTH, 'chart-' + (i + 1) + '-');
        if (typeof inline !== 'string') return inline;
        const file = XML_DECLARATION + inline;
        charts.push({ index: i, name: chartName, svg: file, inlineSvg: inline });
      }
      emit({ op: 'charts', charts });
      emit({ op: 'progress', done: 1 });
      return null;
    } finally {
      m._free(words);
    }
  }

  sheetInfo(p) {
    const m = this.m;
    const u32 = m.HEAPU32, base = p >> 2;
    const count = u32[base + 2], widths = u32[base + 3] >> 2, letters = u32[base + 4] >> 2;
    const columns = [];
    for (let c = 0; c < count; ++c) columns.push({ letters: m.UTF8ToString(u32[letters + c]), width: u32[widths + c] });
    return { index: m.HEAP32[base], name: m.UTF8ToString(u32[base + 1]), columns, dateBase: u32[base + 5],
             rowCount: u32[base + 6] };
  }

  chartSvg(index, width, prefix) {
    const m = this.m;
    const out = m._malloc(8);
    const prefixPtr = prefix === null ? 0 : cString(m, prefix);
    try {
      const status = m._qpw_chart_svg(this.nb, index, width, prefixPtr, out, out + 4);
      if (status !== 0) return failureOf(m, this.nb, status);
      const p = m.HEAPU32[out >> 2];
      const text = m.UTF8ToString(p);
      m._qpw_free(p);
      return text;
    } finally {
      if (prefixPtr) m._free(prefixPtr);
      m._free(out);
    }
  }

  // The notebook as qpwview's JSON document, as a Blob; or a failure.
  json(emit) {
    const m = this.m;
    const parts = [];
    m.qpwEmit = (chunk) => parts.push(chunk.slice());
    m.qpwProgress = (sheet, row) => emit({ op: 'progress', sheet, row, json: true });
    const file = cString(m, this.name);
    const status = m._qpwweb_json(this.nb, file);
    m._free(file);
    m.qpwEmit = m.qpwProgress = null;
    if (status !== 0) return failureOf(m, this.nb, status);
    return new Blob(parts, { type: 'application/json' });
  }

  close() {
    if (this.nb) this.m._qpw_close(this.nb);
    this.nb = 0;
  }
}

// The worker's side: one notebook per worker.
function serveAsWorker() {
  let reader = null;
  const post = (msg, transfer) => self.postMessage(msg, transfer || []);
  self.onmessage = async (event) => {
    const msg = event.data;
    try {
      if (msg.op === 'read') {
        reader = new Reader(await loadModule());
        const failure = reader.read(msg.bytes, msg.name, post);
        post(failure ? { op: 'failed', failure } : { op: 'done' });
      } else if (msg.op === 'json') {
        const result = reader.json(post);
        post(result instanceof Blob ? { op: 'json', id: msg.id, blob: result }
                                    : { op: 'json', id: msg.id, failure: result });
      }
    } catch (e) {
      post({ op: 'failed', id: msg.id, failure: { message: msg.name + ': ' + String(e && e.message || e),
                                                  status: 'internal', exitCode: 1 } });
    }
  };
  post({ op: 'ready' });
}

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope && self.name === READER_NAME) {
  serveAsWorker();
}

// ---- The caller's side ----------------------------------------------------------

// A channel to a reader: a worker, or a Reader in this thread behind the
// same messages.
function startWorker() {
  return new Promise((resolve, reject) => {
    let worker;
    try {
      worker = new Worker(MODULE_URL, { type: 'module', name: READER_NAME });
    } catch (e) {
      reject(e);
      return;
    }
    worker.onmessage = (e) => {
      if (e.data && e.data.op === 'ready') resolve(worker);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      worker.terminate();
      reject(new Error('the reader worker did not start'));
    };
  });
}

class WorkerChannel {
  constructor(worker) {
    this.worker = worker;
    this.listener = null;
    worker.onmessage = (e) => this.listener && this.listener(e.data);
    worker.onerror = (e) => {
      e.preventDefault();
      this.listener && this.listener({ op: 'failed', failure: { message: 'the reader stopped: ' + (e.message || 'error'),
                                                                status: 'internal', exitCode: 21 } });
    };
  }
  send(msg, transfer) { this.worker.postMessage(msg, transfer || []); }
  close() { this.worker.terminate(); }
}

class LocalChannel {
  constructor(m) {
    this.reader = new Reader(m);
    this.listener = null;
  }
  send(msg) {
    // Asynchronous as a worker's answers are.
    setTimeout(() => {
      const emit = (x) => this.listener && this.listener(x);
      try {
        if (msg.op === 'read') {
          const failure = this.reader.read(msg.bytes, msg.name, emit);
          emit(failure ? { op: 'failed', failure } : { op: 'done' });
        } else if (msg.op === 'json') {
          const result = this.reader.json(emit);
          emit(result instanceof Blob ? { op: 'json', id: msg.id, blob: result } : { op: 'json', id: msg.id, failure: result });
        }
      } catch (e) {
        emit({ op: 'failed', failure: { message: msg.name + ': ' + String(e && e.message || e), status: 'internal', exitCode: 1 } });
      }
    }, 0);
  }
  close() { this.reader.close(); }
}

const decoder = new TextDecoder();

function csvField(text) {
  return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}

/** A sheet: its name and columns, and its rows in packed form. */
export class Sheet {
  constructor(info, pack) {
    this.index = info.index;
    this.name = info.name;            // "" when the sheet has none
    this.columns = info.columns;      // [{ letters, width }], width in characters
    this.dateBase = info.dateBase;
    this.rowCount = info.rows;        // rows 0 .. rowCount - 1
    this._p = pack;
    this.cellCount = pack.col.length; // cells that show a text
    this._folded = null;
  }

  /** Index range [first, end) of row `row`'s cells in the packed arrays. */
  cellRange(row) {
    if (row < 0 || row >= this.rowCount) return [0, 0];
    return [this._p.rowStart[row], this._p.rowStart[row + 1]];
  }
  cellColumn(i) { return this._p.col[i]; }
  cellStyle(i) { return this._p.style[i]; }
  cellText(i) {
    const p = this._p;
    return decoder.decode(p.text.subarray(i === 0 ? 0 : p.textEnd[i - 1], p.textEnd[i]));
  }
  cellTextBytes(i) { const p = this._p; return p.textEnd[i] - (i === 0 ? 0 : p.textEnd[i - 1]); }

  /** Rows [from, to) as { row, cells: [{ col, text, align, bold, italic, underline, strikeout, label }] };
   *  only the cells that show a text are listed. */
  rows(from = 0, to = this.rowCount) {
    const out = [];
    from = Math.max(0, from);
    to = Math.min(this.rowCount, to);
    for (let r = from; r < to; ++r) {
      const [a, b] = this.cellRange(r);
      const cells = [];
      for (let i = a; i < b; ++i) cells.push(Sheet.describe(this.cellColumn(i), this.cellText(i), this.cellStyle(i)));
      out.push({ row: r, cells });
    }
    return out;
  }

  static describe(col, text, s) {
    return { col, text, align: ['left', 'right', 'centre', 'left'][s & 3], bold: !!(s & 4), italic: !!(s & 8),
             underline: !!(s & 16), strikeout: !!(s & 32), label: !!(s & 64) };
  }

  /** The sheet as qpwview's CSV of displayed texts: RFC 4180, CRLF, up to the
   *  last row and column that show a text, every row as wide as the widest. */
  csv() {
    let last = -1, width = 0;
    for (let r = 0; r < this.rowCount; ++r) {
      const [a, b] = this.cellRange(r);
      if (b > a) {
        last = r;
        width = Math.max(width, this.cellColumn(b - 1) + 1);
      }
    }
    const parts = [];
    for (let r = 0; r <= last; ++r) {
      const fields = new Array(width).fill('');
      const [a, b] = this.cellRange(r);
      for (let i = a; i < b; ++i) fields[this.cellColumn(i)] = csvField(this.cellText(i));
      // One empty field is "": an empty line is no record to most readers.
      parts.push((width === 1 && fields[0] === '' ? '""' : fields.join(',')) + '\r\n');
    }
    return parts.join('');
  }

  /** The next cell at or after (row, col) in reading order (before it, with
   *  `backwards`) whose text holds `query`, ignoring ASCII case, wrapping
   *  around; null when none does. */
  find(query, row = 0, col = 0, backwards = false) {
    const needle = new TextEncoder().encode(query.toLowerCase());
    if (needle.length === 0 || this.cellCount === 0) return null;
    if (!this._folded) {
      const t = this._p.text, f = new Uint8Array(t.length);
      for (let i = 0; i < t.length; ++i) { const c = t[i]; f[i] = c >= 65 && c <= 90 ? c + 32 : c; }
      this._folded = f;
    }
    const hay = this._folded, ends = this._p.textEnd, n = this.cellCount;
    // The cell index where the search starts.
    let start = this.firstCellAtOrAfter(row, col);
    const matches = (i) => {
      const from = i === 0 ? 0 : ends[i - 1], to = ends[i];
      for (let s = from; s + needle.length <= to; ++s) {
        s = hay.indexOf(needle[0], s);
        if (s < 0 || s + needle.length > to) return false;
        let k = 1;
        while (k < needle.length && hay[s + k] === needle[k]) ++k;
        if (k === needle.length) return true;
      }
      return false;
    };
    for (let step = 0; step < n; ++step) {
      const i = backwards ? ((start - 1 - step) % n + n) % n : (start + step) % n;
      if (matches(i)) return { row: this.rowOfCell(i), col: this.cellColumn(i) };
    }
    return null;
  }

  firstCellAtOrAfter(row, col) {
    if (row >= this.rowCount) return this.cellCount;
    const [a, b] = this.cellRange(Math.max(0, row));
    let i = a;
    while (i < b && this.cellColumn(i) < col) ++i;
    return i;
  }

  rowOfCell(i) {
    const rs = this._p.rowStart;
    let lo = 0, hi = this.rowCount - 1;
    while (lo < hi) {  // the last row whose first cell is at or before i
      const mid = (lo + hi + 1) >> 1;
      if (rs[mid] <= i) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  /** Bytes held for the packed rows. */
  get packedBytes() {
    const p = this._p;
    return p.rowStart.byteLength + p.col.byteLength + p.style.byteLength + p.textEnd.byteLength + p.text.byteLength;
  }
}

/** A chart: its name and its picture. */
export class Chart {
  constructor(c) {
    this.index = c.index;
    this.name = c.name;
    this._svg = c.svg;
    this._inline = c.inlineSvg;
  }
  /** The standalone SVG file qpwview writes for the chart. */
  svg() { return this._svg; }
  /** The <svg> element qpwview's HTML page holds for it (ids prefixed "chart-N-"). */
  inlineSvg() { return this._inline; }
}

/** An open notebook. */
export class Notebook {
  constructor(channel, name) {
    this._channel = channel;
    this.name = name;
    this.inWorker = channel instanceof WorkerChannel;  // read in a worker, or in this thread
    this.fileType = 0;
    this.sheets = [];
    this.charts = [];
    this._jsonId = 0;
    this._jsonWaiting = new Map();
    this.onProgress = null;
  }

  /** The notebook as the JSON document qpwview writes (a Blob); the reader
   *  walks the notebook again to make it. */
  json() {
    const id = ++this._jsonId;
    return new Promise((resolve, reject) => {
      this._jsonWaiting.set(id, { resolve, reject });
      this._channel.send({ op: 'json', id, name: this.name });
    });
  }

  _answer(msg) {
    const waiting = this._jsonWaiting.get(msg.id);
    if (!waiting) return;
    this._jsonWaiting.delete(msg.id);
    if (msg.blob) waiting.resolve(msg.blob);
    else waiting.reject(new QpwError(msg.failure.message, msg.failure.status, msg.failure.exitCode));
  }

  /** Ends the reader (its worker) and lets the memory go. */
  close() {
    this._channel.close();
    for (const w of this._jsonWaiting.values()) w.reject(new QpwError(this.name + ': closed', 'closed', 1));
    this._jsonWaiting.clear();
  }
}

async function bytesOf(input) {
  if (input instanceof ArrayBuffer) return input.slice(0);
  if (ArrayBuffer.isView(input)) return input.buffer.slice(input.byteOffset, input.byteOffset + input.byteLength);
  if (typeof Blob !== 'undefined' && input instanceof Blob) return input.arrayBuffer();
  throw new TypeError('open() takes an ArrayBuffer, a typed array or a Blob');
}

/**
 * Opens a notebook from its bytes (ArrayBuffer, typed array, Blob or File)
 * and reads it whole.  Options: `name` (the file name in messages; a File's
 * own name by default), `onProgress({ done, sheet, sheetName, row, rows })`
 * with `done` from 0 to 1, and `worker: false` to read in this thread.
 * Rejects with a QpwError whose message is qpwview's one line.
 */
export async function open(input, options = {}) {
  const name = options.name || (input && typeof input.name === 'string' && input.name) || 'notebook';
  const bytes = await bytesOf(input);
  let channel = null;
  if (options.worker !== false && typeof Worker === 'function') {
    try {
      channel = new WorkerChannel(await startWorker());
    } catch (e) {
      channel = null;  // read in this thread instead
    }
  }
  if (!channel) channel = new LocalChannel(await loadModule());
  const nb = new Notebook(channel, name);
  nb.onProgress = options.onProgress || null;
  return new Promise((resolve, reject) => {
    channel.listener = (msg) => {
      switch (msg.op) {
        case 'opened': nb.fileType = msg.fileType; break;
        case 'progress': if (nb.onProgress) nb.onProgress(msg); break;
        case 'sheet': nb.sheets.push(new Sheet(msg.sheet, msg.pack)); break;
        case 'charts': nb.charts = msg.charts.map((c) => new Chart(c)); break;
        case 'done': resolve(nb); break;
        case 'json': nb._answer(msg); break;
        case 'failed':
          if (msg.id) { nb._answer({ id: msg.id, failure: msg.failure }); break; }
          channel.close();
          reject(new QpwError(msg.failure.message, msg.failure.status, msg.failure.exitCode));
          break;
      }
    };
    channel.send({ op: 'read', bytes, name }, [bytes]);
  });
}

/** What qpwview names the files it writes for a notebook `name`. */
export function fileNames(name) {
  const base = name.replace(/^.*[\\/]/, '');
  const dot = base.lastIndexOf('.');
  const stem = (dot > 0 ? base.slice(0, dot) : base) || 'notebook';
  const safe = (text) => {
    let out = '';
    for (const ch of new TextEncoder().encode(text)) {
      const c = String.fromCharCode(ch);
      const keep = /[A-Za-z0-9_-]/.test(c) || (c === '.' && out !== '');
      if (keep) out += c;
      else if (out !== '' && !out.endsWith('_')) out += '_';
      if (out.length >= 40) break;
    }
    out = out.replace(/[_.]+$/, '');
    return out || 'sheet';
  };
  return {
    stem,
    json: stem + '.json',
    csv: (index, sheetName) => stem + '-' + (index + 1) + '-' + safe(sheetName) + '.csv',
    svg: (index, chartName) => {
      const usable = /[A-Za-z0-9_-]/.test(chartName);
      return stem + '-chart-' + (index + 1) + (usable ? '-' + safe(chartName) : '') + '.svg';
    },
  };
}
