// The page in Debian's Chromium, driven by Playwright: opened from disk in
// a folder whose name has a space, and served from 127.0.0.1. A study run
// with one worker and with two gives the native program's table and
// posterior byte for byte; a refused file is named with its line; a
// spreadsheet fails naming the file; Cancel returns to idle; no request
// leaves the page's origin and no console error appears.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { EXAMPLES, SOURCE, WEB, native, scratch } from './support.mjs';

const LAB = join(EXAMPLES, 'lab');
let browser;
let folder;
let server;
let served;

before(async () => {
  folder = join(scratch(), 'page folder with spaces');
  mkdirSync(folder);
  copyFileSync(join(WEB, 'nestprop.html'), join(folder, 'nestprop.html'));
  const html = readFileSync(join(WEB, 'nestprop.html'));
  server = createServer((request, response) => {
    if (request.url === '/' || request.url === '/nestprop.html') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(html);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  served = `http://127.0.0.1:${server.address().port}/nestprop.html`;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A page with its requests and console watched: anything that leaves the
// page's own origin, and every console error, fail the test at its end.
async function openPage(url, viewport = { width: 1280, height: 800 }) {
  const context = await browser.newContext({ acceptDownloads: true, viewport });
  const page = await context.newPage();
  const origin = new URL(url).protocol === 'file:' ? 'file:' : new URL(url).origin;
  const strays = [];
  const errors = [];
  page.on('request', (request) => {
    const target = request.url();
    const local = target.startsWith('blob:') || target.startsWith('data:') ||
      (origin === 'file:' ? target === url : target.startsWith(origin));
    if (!local) strays.push(target);
  });
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  return {
    page,
    async close() {
      await context.close();
      assert.deepEqual(strays, [], 'requests beyond the page');
      assert.deepEqual(errors, [], 'console errors');
    },
  };
}

async function waitForState(page, wanted, timeout = 120000) {
  await page.waitForFunction((states) => states.includes(document.querySelector('[data-testid=state]').dataset.state),
    wanted, { timeout });
  return page.getByTestId('state').getAttribute('data-state');
}

async function downloaded(page, testId) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId(testId).click()]);
  return readFileSync(await download.path());
}

async function runLabStudy(page, workers) {
  await page.getByTestId('genotypes').setInputFiles(join(LAB, 'genotypes.csv'));
  await page.getByTestId('families').setInputFiles(join(LAB, 'families.csv'));
  await page.getByTestId('seed').fill('7');
  await page.getByTestId('workers').fill(String(workers));
  await page.getByTestId('run').click();
  assert.equal(await waitForState(page, ['done', 'failed']), 'done', await page.getByTestId('messages').textContent());
}

function nativeFiles() {
  const work = scratch(LAB);
  const result = native(['--genotypes', 'genotypes.csv', '--families', 'families.csv', '--seed', '7', '--jobs', '1',
    '--table', 't.csv', '--posterior', 'p.csv', '--quiet'], work);
  assert.equal(result.status, 0, result.stderr.toString());
  return { table: readFileSync(join(work, 't.csv')), posterior: readFileSync(join(work, 'p.csv')) };
}

test('from disk, in a folder with spaces: one and two workers give the native bytes', async () => {
  const expected = nativeFiles();
  for (const workers of [1, 2]) {
    const { page, close } = await openPage(pathToFileURL(join(folder, 'nestprop.html')).href);
    await runLabStudy(page, workers);
    assert.deepEqual(await downloaded(page, 'download-table'), expected.table, `${workers} workers: the table`);
    assert.deepEqual(await downloaded(page, 'download-posterior'), expected.posterior, `${workers} workers: the posterior`);
    assert.equal(await page.locator('[data-testid=results] tbody tr').count(), 3);
    await close();
  }
});

test('served from 127.0.0.1: the study, a nest chosen, and the page as a picture', async () => {
  const expected = nativeFiles();
  const { page, close } = await openPage(served);
  await runLabStudy(page, 2);
  assert.deepEqual(await downloaded(page, 'download-table'), expected.table);
  await page.locator('[data-testid=results] tbody tr').first().click();
  await page.locator('#nest-figure:not([hidden])').waitFor();
  assert.ok(await page.locator('#overview-figure:not([hidden])').isVisible());
  const picture = await page.screenshot({ fullPage: true });
  writeFileSync(join(WEB, 'nestprop-page.png'), picture);
  if (process.env.NESTPROP_UPDATE_DOCS) writeFileSync(join(SOURCE, 'docs/nestprop-page.png'), picture);
  await close();
});

test('a refused table is named with its line; a spreadsheet fails naming the file; Check reports', async () => {
  const work = scratch(LAB);
  const rows = readFileSync(join(LAB, 'genotypes.csv'), 'utf8').split('\n');
  rows[5] = rows[3].replace(/,1\d\d,/, ',999,'); // row 6 repeats row 4's ID with another genotype
  writeFileSync(join(work, 'duplicated.csv'), rows.join('\n'));
  writeFileSync(join(work, 'sheet.xlsx'), Buffer.from('PK\x03\x04\x14\x00\x06\x00\x08\x00', 'latin1'));
  const { page, close } = await openPage(served);
  await page.getByTestId('genotypes').setInputFiles(join(work, 'duplicated.csv'));
  await page.getByTestId('families').setInputFiles(join(LAB, 'families.csv'));
  await page.getByTestId('run').click();
  assert.equal(await waitForState(page, ['done', 'failed']), 'failed');
  assert.match(await page.getByTestId('messages').textContent(), /duplicated\.csv:4 and duplicated\.csv:6/);

  await page.getByTestId('families').setInputFiles(join(work, 'sheet.xlsx'));
  await page.getByTestId('genotypes').setInputFiles(join(LAB, 'genotypes.csv'));
  await page.getByTestId('run').click();
  assert.equal(await waitForState(page, ['done', 'failed']), 'failed');
  assert.match(await page.getByTestId('messages').textContent(), /sheet\.xlsx:1:1: the file is not text but a spreadsheet/);

  await page.getByTestId('families').setInputFiles(join(LAB, 'families.csv'));
  await page.getByTestId('check').click();
  assert.equal(await waitForState(page, ['done', 'failed']), 'done');
  assert.match(await page.getByTestId('messages').textContent(), /Nests: 3[\s\S]*Locus +Alleles/);
  await close();
});

test('Cancel stops the workers and returns to idle with nothing shown as done; nothing animates meanwhile', async () => {
  const { page, close } = await openPage(served, { width: 420, height: 800 });
  await page.getByTestId('genotypes').setInputFiles(join(LAB, 'genotypes.csv'));
  await page.getByTestId('families').setInputFiles(join(LAB, 'families.csv'));
  await page.getByTestId('workers').fill('1');
  await page.getByTestId('run').click();
  assert.equal(await page.getByTestId('state').getAttribute('data-state'), 'running');
  // Nothing on the page moves while it runs: a redrawn animation takes the
  // workers' processor time.
  assert.deepEqual(await page.evaluate(() => document.getAnimations().map((a) => a.animationName || String(a))), []);
  await page.getByTestId('cancel').click();
  assert.equal(await page.getByTestId('state').getAttribute('data-state'), 'idle');
  await page.waitForTimeout(3000); // long enough for the run to have ended, had it gone on
  assert.equal(await page.getByTestId('state').getAttribute('data-state'), 'idle');
  assert.equal(await page.locator('[data-testid=results] tbody tr').count(), 0);
  assert.ok(await page.getByTestId('download-table').isDisabled());
  // Keyboard only: the run button is reached and started with the keyboard.
  await page.getByTestId('run').focus();
  await page.keyboard.press('Enter');
  assert.equal(await waitForState(page, ['done', 'failed']), 'done');
  await close();
});

test('two classic nest folders, picked as one folder, give the native table', async () => {
  const work = scratch();
  for (const [nest, sizes] of [['N1', null], ['N2', '20 20']]) {
    mkdirSync(join(work, 'study', nest), { recursive: true });
    for (const name of ['alledata.txt', 'genedata.txt', 'priordis.txt']) {
      let text = readFileSync(join(EXAMPLES, name), 'utf8');
      if (sizes && name === 'genedata.txt') text = text.replace(/^\s*\d+\s+\d+/, sizes);
      writeFileSync(join(work, 'study', nest, name), text);
    }
  }
  const result = native(['--seed', '7', '--jobs', '1', '--quiet', '--no-wait', '--table', '../t.csv', 'N1', 'N2'], join(work, 'study'));
  assert.equal(result.status, 0, result.stderr.toString());
  const { page, close } = await openPage(served);
  await page.getByTestId('nest-folders').setInputFiles(join(work, 'study'));
  await page.getByTestId('seed').fill('7');
  await page.getByTestId('workers').fill('2');
  await page.getByTestId('run').click();
  assert.equal(await waitForState(page, ['done', 'failed']), 'done', await page.getByTestId('messages').textContent());
  assert.deepEqual(await downloaded(page, 'download-table'), readFileSync(join(work, 't.csv')));
  await close();
});

test('results belong to the inputs: cleared by a failed run, a change and a cancel at once', async () => {
  const work = scratch(LAB);
  writeFileSync(join(work, 'empty.csv'), 'Seed,Mother\n');
  const { page, close } = await openPage(served);
  const shown = () => page.locator('[data-testid=results] tbody tr').count();
  await runLabStudy(page, 2);
  assert.equal(await shown(), 3);
  // A failed run: nothing of the last one is left, nor offered.
  await page.getByTestId('families').setInputFiles(join(work, 'empty.csv'));
  assert.equal(await shown(), 0, 'a changed file clears the results');
  await page.getByTestId('run').click();
  assert.equal(await waitForState(page, ['done', 'failed']), 'failed');
  assert.equal(await shown(), 0);
  for (const id of ['download-table', 'download-posterior', 'download-plots']) assert.ok(await page.getByTestId(id).isDisabled(), id);
  assert.doesNotMatch(await page.getByTestId('messages').textContent(), /--[a-z]/);
  // A run, then the seed changed: cleared. Then Cancel in the same instant as Run.
  await page.getByTestId('families').setInputFiles(join(LAB, 'families.csv'));
  await page.getByTestId('run').click();
  assert.equal(await waitForState(page, ['done', 'failed']), 'done');
  await page.getByTestId('seed').fill('8');
  assert.equal(await shown(), 0, 'a changed field clears the results');
  assert.ok(await page.getByTestId('download-table').isDisabled());
  await page.evaluate(() => { document.querySelector('[data-testid=run]').click(); document.querySelector('[data-testid=cancel]').click(); });
  await page.waitForTimeout(3000);
  assert.equal(await page.getByTestId('state').getAttribute('data-state'), 'idle');
  assert.equal(await shown(), 0);
  assert.equal(await page.locator('#progress').evaluate((bar) => bar.value), 0);
  await close();
});

test('two families files are both used; a second frequency file is refused naming the field', async () => {
  const work = scratch(LAB);
  const families = readFileSync(join(LAB, 'families.csv'), 'utf8');
  const split = families.indexOf('F008');
  writeFileSync(join(work, 'season1.csv'), families.slice(0, split));
  writeFileSync(join(work, 'season2.csv'), families.slice(0, families.indexOf('\n') + 1) + families.slice(split));
  const expected = nativeFiles();
  const { page, close } = await openPage(served);
  await page.getByTestId('genotypes').setInputFiles(join(LAB, 'genotypes.csv'));
  await page.getByTestId('families').setInputFiles([join(work, 'season1.csv'), join(work, 'season2.csv')]);
  await page.getByTestId('seed').fill('7');
  await page.getByTestId('run').click();
  assert.equal(await waitForState(page, ['done', 'failed']), 'done', await page.getByTestId('messages').textContent());
  assert.deepEqual(await downloaded(page, 'download-table'), expected.table);
  await page.getByTestId('frequencies').setInputFiles([join(LAB, 'frequencies.csv'), join(work, 'season1.csv')]);
  assert.match(await page.getByTestId('messages').textContent(), /takes one file, not 2/);
  assert.equal(await page.getByTestId('chosen').getByText('frequencies:').count(), 0);
  await close();
});

test('a table that reads at a glance: four digits, one-line rows, focus kept and the posterior in view', async () => {
  const { page, close } = await openPage(served, { width: 1000, height: 700 });
  await runLabStudy(page, 2);
  const cells = await page.locator('[data-testid=results] tbody tr').evaluateAll((rows) => rows.map((row) => ({
    height: row.getBoundingClientRect().height,
    line: parseFloat(getComputedStyle(row.cells[0]).lineHeight) || 20,
    numbers: [...row.cells].map((cell) => cell.textContent).filter((text) => /^-?[\d.]+(e-?\d+)?$/.test(text)),
  })));
  for (const { height, line, numbers } of cells) {
    assert.ok(height <= 3 * line + 12, `a row ${height} px tall`);
    for (const text of numbers) {
      const digits = text.replace(/^-?0*\.?0*/, '').replace('.', '').replace(/e.*/, '');
      assert.ok(digits.length <= 4 || Number.isInteger(Number(text)), `${text} shows more than 4 digits`);
    }
  }
  await page.getByTestId('results').locator('tbody tr').first().focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  const focused = await page.evaluate(() => document.activeElement.closest('[data-testid=results] tr')?.dataset.nest);
  assert.equal(focused, 'F008');
  await page.locator('#nest-figure:not([hidden])').waitFor();
  assert.ok(await page.locator('#nest-figure').evaluate((figure) => {
    const box = figure.getBoundingClientRect();
    return box.top < window.innerHeight && box.bottom > 0;
  }), 'the posterior is in view');
  await close();
});

test('Plan a study: the design\'s table and files, as the native design writes them', async () => {
  const work = scratch(LAB);
  const result = native(['--design', '--frequencies', 'frequencies.csv', '--sample-sizes', '36', '36', '--offspring', '5,10',
    '--replicates', '6', '--seed', '4', '--table', 'design.csv', '--quiet', '--no-wait'], work);
  assert.equal(result.status, 0, result.stderr.toString());
  const { page, close } = await openPage(served);
  await page.getByTestId('frequencies').setInputFiles(join(LAB, 'frequencies.csv'));
  await page.getByTestId('sample-sizes').fill('36 36');
  await page.getByTestId('seed').fill('4');
  await page.getByTestId('offspring').fill('5,10');
  await page.getByTestId('replicates').fill('6');
  await page.getByTestId('workers').fill('2');
  await page.getByTestId('plan').click();
  assert.equal(await waitForState(page, ['done', 'failed']), 'done', await page.getByTestId('messages').textContent());
  assert.equal(await page.locator('[data-testid=design-results] tbody tr').count(), 2);
  const archive = await downloaded(page, 'download-design');
  // The archive stores its files as they are: the table's bytes are in it.
  assert.ok(archive.includes(readFileSync(join(work, 'design.csv'))), 'the design table in the archive');
  await close();
});
