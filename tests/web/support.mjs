// Paths and helpers shared by the page's and the Node build's tests.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const SOURCE = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const WEB = resolve(process.env.NESTPROP_WEB_DIR || join(SOURCE, 'build/web'));
export const NATIVE = resolve(process.env.NESTPROP_NATIVE || join(SOURCE, 'build/release/nestprop'));
export const EXAMPLES = join(SOURCE, 'examples');

// A scratch folder with the files of `from` copied in.
export function scratch(from) {
  const folder = mkdtempSync(join(tmpdir(), 'nestprop web '));
  if (from) cpSync(from, folder, { recursive: true });
  return folder;
}

// Runs a program detached from any terminal (setsid), so that a key wait
// returns at once; its exit status, standard output and standard error.
export function run(command, args, cwd) {
  const result = spawnSync('setsid', ['-w', ...command, ...args], { cwd, encoding: 'buffer', maxBuffer: 1 << 28 });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

export const native = (args, cwd) => run([NATIVE], args, cwd);
export const node = (args, cwd) => run([process.execPath, join(WEB, 'nestprop.js')], args, cwd);
