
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
// an object a cell) and each chart as qpwview's SVG.  Where no worker can be
// started (some browsers for pages opened from file://) the reading is done
// in the calling thread instead.  The worker stays until close(): it keeps
// the notebook open for the downloads, a sheet's CSV and the notebook's
// JSON, which qpwview's own writers inside the module write, as they name
// them (csvFile, svgFile, jsonFile).

const READER_NAME = 'qpwfilter-reader';
const MODULE_URL = import.meta.url;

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

// The module's answer to the last call: "" for none, else a line of JSON.
function answerOf(m, pointer) {
  const text = m.UTF8ToString(pointer);
  return text ? JSON.parse(text) : null;
}

// One open notebook inside the module.  `emit(message, transfer)` receives
// what the reading gives: progress, each sheet, the charts.
class Reader {
  constructor(m) {
    this.m = m;
    this.book = 0;
  }

  // Reads the whole notebook; returns a failure or null.
  read(bytes, name, salvage, emit) {
    const m = this.m;
    const data = new Uint8Array(bytes);
    const buf = m._malloc(Math.max(1, data.length));
    m.HEAPU8.set(data, buf);
    const namePtr = cString(m, name);
    this.book = m._qpwweb_open(buf, data.length, namePtr, salvage ? 1 : 0);
    m._free(buf);  // the module keeps its own copy
    m._free(namePtr);
    const failure = answerOf(m, m._qpwweb_answer(this.book));
    if (failure) return failure;
    const sheets = m._qpwweb_sheet_count(this.book);
    if (sheets < 0) return answerOf(m, m._qpwweb_answer(this.book));
    const steps = sheets + 1;  // the charts are the last step
    let sheet = null;
    const charts = [];
    m.qpwSheetBegin = (info) => {
      sheet = info;
      emit({ op: 'progress', done: info.index / steps, sheet: info.index, sheetName: info.name, row: 0, rows: info.rowCount });
    };
    m.qpwProgress = (i, row) =>
      emit({ op: 'progress', done: (i + Math.min(1, row / Math.max(1, sheet.rowCount))) / steps, sheet: i,
             sheetName: sheet.name, row, rows: sheet.rowCount });
    m.qpwSheetPacked = (w) => {
      const rows = w[0], cells = w[1], textBytes = w[2];
      const pack = {
        rowStart: new Uint32Array(m.HEAPU8.buffer, w[3], rows + 1).slice(),
        col: m.HEAPU8.slice(w[4], w[4] + cells),
        style: m.HEAPU8.slice(w[5], w[5] + cells),
        textEnd: new Uint32Array(m.HEAPU8.buffer, w[6], cells).slice(),
        text: m.HEAPU8.slice(w[7], w[7] + textBytes),
      };
      sheet.rows = rows;
      emit({ op: 'sheet', sheet, pack },
           [pack.rowStart.buffer, pack.col.buffer, pack.style.buffer, pack.textEnd.buffer, pack.text.buffer]);
    };
    m.qpwChart = (info, svg, inlineSvg) => {
      if (charts.length === 0) emit({ op: 'progress', done: sheets / steps, charts: true });
      charts.push({ ...info, svg, inlineSvg });
    };
    try {
      const read = JSON.parse(m.UTF8ToString(m._qpwweb_read(this.book)));
      if (read.message !== undefined) return read;
      emit({ op: 'charts', charts });
      emit({ op: 'opened', fileType: read.fileType, jsonFile: read.jsonFile, salvaged: read.salvaged });
      emit({ op: 'progress', done: 1 });
      return null;
    } finally {
      m.qpwSheetBegin = m.qpwProgress = m.qpwSheetPacked = m.qpwChart = null;
    }
  }

  // A download written by qpwview's writers in the module, as a Blob: the
  // notebook's JSON, or sheet `sheet`'s CSV; or a failure.
  output(kind, sheet, emit) {
    const m = this.m;
    m.qpwOutput = { parts: [] };
    m.qpwProgress = (s, row) => emit({ op: 'progress', sheet: s, row, [kind]: true });
    try {
      const failure = answerOf(m, kind === 'csv' ? m._qpwweb_csv(this.book, sheet) : m._qpwweb_json(this.book));
      return failure || new Blob(m.qpwOutput.parts, { type: kind === 'csv' ? 'text/csv' : 'application/json' });
    } finally {
      m.qpwOutput = m.qpwProgress = null;
    }
  }

  close() {
    if (this.book) this.m._qpwweb_close(this.book);
    this.book = 0;
  }
}

// Answers one message of the caller's with `reader`; `emit` sends back.
function answer(reader, msg, emit) {
  try {
    if (msg.op === 'read') {
      const failure = reader.read(msg.bytes, msg.name, msg.salvage, emit);
      emit(failure ? { op: 'failed', failure } : { op: 'done' });
    } else if (msg.op === 'output') {
      const result = reader.output(msg.kind, msg.sheet, emit);
      emit(result instanceof Blob ? { op: 'output', id: msg.id, blob: result } : { op: 'output', id: msg.id, failure: result });
    }
  } catch (e) {
    emit({ op: 'failed', id: msg.id, failure: { message: msg.name + ': ' + String(e && e.message || e),
                                                status: 'internal', exitCode: 1 } });
  }
}

// The worker's side: one notebook per worker.
function serveAsWorker() {
  let reader = null;
  const post = (msg, transfer) => self.postMessage(msg, transfer || []);
  self.onmessage = async (event) => {
    const msg = event.data;
    if (msg.op === 'read') reader = new Reader(await loadModule());
    answer(reader, msg, post);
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
    setTimeout(() => answer(this.reader, msg, (x) => this.listener && this.listener(x)), 0);
  }
  close() { this.reader.close(); }
}

const decoder = new TextDecoder();

/** A sheet: its name and columns, and its rows in packed form. */
export class Sheet {
  constructor(info, pack, notebook) {
    this.index = info.index;
    this.name = info.name;            // "" when the sheet has none
    this.columns = info.columns;      // [{ letters, width }], width in characters
    this.dateBase = info.dateBase;
    this.rowCount = info.rows;        // rows 0 .. rowCount - 1
    this.csvFile = info.csvFile;      // the name qpwview gives its CSV
    this._nb = notebook;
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

  /** The sheet as qpwview's CSV of displayed texts (a Blob), written by
   *  qpwview's CSV writer; the reader walks the sheet again to make it. */
  csv() { return this._nb._output('csv', this.index); }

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
    this.svgFile = c.svgFile;  // the name qpwview gives its SVG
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
    this.jsonFile = '';      // the name qpwview gives its JSON
    this.salvaged = null;    // a salvaged notebook: { status, reason, notice, message } (qpwview --salvage)
    this.sheets = [];
    this.charts = [];
    this._outputId = 0;
    this._waiting = new Map();
    this.onProgress = null;
  }

  /** The notebook as the JSON document qpwview writes (a Blob), written by
   *  qpwview's JSON writer; the reader walks the notebook again to make it. */
  json() { return this._output('json', -1); }

  _output(kind, sheet) {
    const id = ++this._outputId;
    return new Promise((resolve, reject) => {
      this._waiting.set(id, { resolve, reject });
      this._channel.send({ op: 'output', id, kind, sheet, name: this.name });
    });
  }

  _answer(msg) {
    const waiting = this._waiting.get(msg.id);
    if (!waiting) return;
    this._waiting.delete(msg.id);
    if (msg.blob) waiting.resolve(msg.blob);
    else waiting.reject(new QpwError(msg.failure.message, msg.failure.status, msg.failure.exitCode));
  }

  /** Ends the reader (its worker) and lets the memory go. */
  close() {
    this._channel.close();
    for (const w of this._waiting.values()) w.reject(new QpwError(this.name + ': closed', 'closed', 1));
    this._waiting.clear();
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
 * with `done` from 0 to 1, `salvage: true` to give what a cut or damaged
 * notebook holds (qpwview --salvage; the notebook's `salvaged` then says
 * what was lost), and `worker: false` to read in this thread.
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
        case 'opened': Object.assign(nb, { fileType: msg.fileType, jsonFile: msg.jsonFile, salvaged: msg.salvaged }); break;
        case 'progress': if (nb.onProgress) nb.onProgress(msg); break;
        case 'sheet': nb.sheets.push(new Sheet(msg.sheet, msg.pack, nb)); break;
        case 'charts': nb.charts = msg.charts.map((c) => new Chart(c)); break;
        case 'done': resolve(nb); break;
        case 'output': nb._answer(msg); break;
        case 'failed':
          if (msg.id) { nb._answer({ id: msg.id, failure: msg.failure }); break; }
          channel.close();
          reject(new QpwError(msg.failure.message, msg.failure.status, msg.failure.exitCode));
          break;
      }
    };
    channel.send({ op: 'read', bytes, name, salvage: !!options.salvage }, [bytes]);
  });
}
