// node compare_traces.mjs NATIVE_DRIVER WASM_DRIVER.js SOURCE_DIR
// Runs the trace driver natively and, under node, as WebAssembly over the
// same notebooks and compares their digests line for line.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';

const [native, wasm, source] = process.argv.slice(2);
const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20, timeout: 240000 });
const a = run(native, [source]).split('\n').filter(Boolean);
// The old Emscripten's loader tries fetch() for the .wasm when node has
// one (node 18 on), which cannot read a path: it runs without.
const b = run(process.execPath, ['-e', 'delete globalThis.fetch; require(process.argv[1])', resolve(wasm), source])
  .split('\n').filter(Boolean);
let bad = 0;
for (let i = 0; i < Math.max(a.length, b.length); ++i) {
  if (a[i] === b[i]) continue;
  if (++bad <= 20) console.log(`line ${i + 1}:\n  native: ${a[i] ?? '(none)'}\n  wasm:   ${b[i] ?? '(none)'}`);
}
const notebooks = new Set(a.map((l) => l.split(' | ')[0])).size;
if (a.length < 100) {
  console.log(`only ${a.length} lines from the native driver: the tree's notebooks were not found`);
  process.exit(1);
}
console.log(`${a.length} traces (${notebooks} notebooks x 4 host behaviours): ${a.length - bad} passed, ${bad} failed`);
process.exit(bad ? 1 : 0);
