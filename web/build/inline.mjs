// Makes the page one self-contained file: the styles, the ES modules (their
// imports and exports taken out, in dependency order), the worker's script
// with the module's factory, and the module's WebAssembly in base 64.
// node inline.mjs WEB_DIR FACTORY_JS WASM VERSION OUT_HTML
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [webDir, factoryPath, wasmPath, version, outPath] = process.argv.slice(2);
const read = (name) => readFileSync(join(webDir, name), 'utf8');

// The modules the page is made of, each after those it imports.
const MODULES = ['csv.js', 'zip.js', 'arguments.js', 'state.js', 'jobs.js', 'results.js', 'app.js'];
const unmodule = (source) => source
  .replace(/^import .*;\n/gm, '')
  .replace(/^export /gm, '');

// Text placed inside a script element must not close it.
const scriptSafe = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
const jsString = (text) => JSON.stringify(text).replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');

const workerSource = `${readFileSync(factoryPath, 'utf8')}\n${read('worker.js')}`;
const wasm = readFileSync(wasmPath).toString('base64');
let script = MODULES.map((name) => `// ${name}\n${unmodule(read(name))}`).join('\n');
script = script
  .replace("'@WORKER_SOURCE@'", () => jsString(workerSource))
  .replace("'@WASM_BASE64@'", () => `'${wasm}'`);

const page = read('index.html')
  .replaceAll('@VERSION@', version)
  .replace('/*@STYLE@*/', () => read('style.css'))
  .replace('/*@SCRIPT@*/', () => scriptSafe(script));
writeFileSync(outPath, page);
