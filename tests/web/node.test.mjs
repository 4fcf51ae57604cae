// The program built for Node against the native program: for the same
// arguments and seed, the same bytes on standard output and standard
// error, in every file written, and the same exit status.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { EXAMPLES, SOURCE, WEB, native, node, run, scratch } from './support.mjs';

// Every file below `folder`, by its path, with its bytes.
function filesIn(folder, prefix = '') {
  const files = {};
  for (const entry of readdirSync(join(folder, prefix), { withFileTypes: true })) {
    const path = join(prefix, entry.name);
    if (entry.isDirectory()) Object.assign(files, filesIn(folder, path));
    else files[path] = readFileSync(join(folder, path));
  }
  return files;
}

// Runs both in copies of `from` and compares what each left.
function same(what, from, args) {
  const a = scratch(from), b = scratch(from);
  const ours = node(args, a), theirs = native(args, b);
  assert.equal(ours.status, theirs.status, `${what}: exit status; ${ours.stderr}`);
  assert.deepEqual(ours.stdout, theirs.stdout, `${what}: standard output`);
  assert.deepEqual(ours.stderr, theirs.stderr, `${what}: standard error`);
  assert.deepEqual(filesIn(a), filesIn(b), `${what}: files`);
}

test('the classic nest at the golden seeds', () => {
  for (const seed of ['1', '20261212', '4294967295']) {
    same(`seed ${seed}`, EXAMPLES, ['--seed', seed, '--no-wait']);
  }
});

test('a lab study: its table, posterior, plots, details, check and shards', () => {
  const lab = ['--genotypes', 'lab/genotypes.csv', '--families', 'lab/families.csv', '--seed', '7'];
  same('study', EXAMPLES, [...lab, '--table', 't.csv', '--posterior', 'p.csv', '--plots', 'plots', '--details', '--no-wait']);
  same('check', EXAMPLES, [...lab, '--check', '--no-wait']);
  same('tolerance and missing', EXAMPLES, [...lab, '--tolerance', '1', '--missing', '0', '--table', '-', '--quiet']);
  same('read frequencies', EXAMPLES, ['--genotypes', 'lab/genotypes.csv', '--families', 'lab/families.csv', '--frequencies',
    'lab/frequencies.csv', '--sample-sizes', '36', '36', '--seed', '3', '--table', '-', '--quiet']);
  same('shards and merge', EXAMPLES, [...lab, '--shard', '2/3', '--table', 't.csv', '--posterior', 'p.csv', '--quiet']);
});

test('a design, and refusals', () => {
  same('design', EXAMPLES, ['--design', '--frequencies', 'lab/frequencies.csv', '--sample-sizes', '36', '36', '--offspring',
    '5,20', '--replicates', '5', '--seed', '2', '--table', 'd.csv', '--design-runs', 'r.csv', '--plots', 'dp', '--no-wait']);
  const folder = scratch(EXAMPLES);
  writeFileSync(join(folder, 'sheet.xlsx'), Buffer.from('PK\x03\x04\x14\x00\x06\x00', 'latin1'));
  same('a spreadsheet', folder, ['--genotypes', 'lab/genotypes.csv', '--families', 'sheet.xlsx', '--quiet']);
  same('a usage error', EXAMPLES, ['--tolerance', 'x']);
  same('a missing folder', EXAMPLES, ['no such nest', '--seed', '1', '--no-wait']);
});

test('the classic run without arguments ends as with no console attached', () => {
  const a = node([], scratch(EXAMPLES)), b = native([], scratch(EXAMPLES));
  assert.equal(a.status, b.status);
  // The seed is the clock's second: the report's numbers may differ, not its shape.
  assert.equal(a.stdout.toString().split('\n').length, b.stdout.toString().split('\n').length);
});

test('every replicate implementation of the WebAssembly build gives the plain steps\' counts and states', () => {
  const result = run([process.execPath, join(WEB, 'kernel_check.js')], [], SOURCE);
  const output = result.stdout.toString();
  assert.equal(result.status, 0, output + result.stderr.toString());
  assert.match(output, /^[1-9]\d* passed, 0 failed$/m);
  for (const route of ['wasm-whole', 'wasm-windows', 'wasm', 'wasm-tolerant']) assert.match(output, new RegExp(` ${route} `));
});

// WebAssembly runs without threads: each nest must still reach standard
// output as it ends (the page counts its progress from those lines), not
// all together at the end of the run. The lab's three nests take tenths of
// a second each, so their headings come well apart.
test('without threads, each nest is printed as soon as it is done', async () => {
  const work = scratch(join(EXAMPLES, 'lab'));
  const child = spawn('setsid', ['-w', process.execPath, join(WEB, 'nestprop.js'), '--genotypes', 'genotypes.csv',
    '--families', 'families.csv', '--seed', '3', '--jobs', '1', '--no-wait'], { cwd: work });
  const headings = [];
  let text = '';
  child.stdout.on('data', (chunk) => {
    text += chunk;
    while ((text.match(/^== /gm) || []).length > headings.length) headings.push(performance.now());
  });
  const status = await new Promise((resolve) => child.on('close', resolve));
  assert.equal(status, 0);
  assert.equal(headings.length, 3, text);
  assert.ok(headings[2] - headings[0] > 100, `the nests' headings came ${(headings[2] - headings[0]).toFixed(0)} ms apart`);
});
