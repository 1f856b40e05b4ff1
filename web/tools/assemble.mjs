// Assembles the page: node assemble.mjs SRC_DIR MODULE_DIR DIST_DIR
// writes DIST_DIR/index.html (page.html with page.css and page.js put in,
// and a content security policy that allows the page's own script by its
// hash, the module's file and the WebAssembly compile, nothing from
// elsewhere) beside copies of MODULE_DIR's qpwfilter.js and qpwfilter.wasm.
// DIST_DIR ends up with these three files and nothing else.
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [src, moduleDir, dist] = process.argv.slice(2);
if (!dist) {
  console.error('usage: node assemble.mjs SRC_DIR MODULE_DIR DIST_DIR');
  process.exit(2);
}
const read = (name) => readFileSync(join(src, name), 'utf8');
const script = '\n' + read('page.js');
const hash = createHash('sha256').update(script, 'utf8').digest('base64');
const csp = [
  "default-src 'none'",
  `script-src 'self' 'wasm-unsafe-eval' 'sha256-${hash}'`,
  "worker-src 'self'",
  "connect-src 'self'",
  "style-src 'unsafe-inline'",
  "img-src 'self' data:",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');
let html = read('page.html');
const put = (marker, text) => {
  if (!html.includes(marker)) throw new Error('page.html has no ' + marker);
  html = html.replace(marker, () => text);
};
put('/*@csp@*/', csp);
put('/*@page.css@*/', read('page.css'));
put('\n/*@page.js@*/\n', script);
if (script.includes('</script')) throw new Error('page.js must not hold "</script"');

mkdirSync(dist, { recursive: true });
for (const f of readdirSync(dist)) rmSync(join(dist, f), { recursive: true, force: true });
writeFileSync(join(dist, 'index.html'), html);
for (const f of ['qpwfilter.js', 'qpwfilter.wasm']) copyFileSync(join(moduleDir, f), join(dist, f));
