// Speed of the WebAssembly builds against the native program, as figures
// (no test fails on them): a lab study of a few hundred offspring with the
// native program, the Node build and the page with one worker; then a study
// of 1,000 individuals at 25 loci in the page with one worker and with two;
// last, Plan a study against the native design mode, one worker against
// --jobs 1. A shared machine's speed wanders by a fifth from one minute to
// the next: each figure is the best of ROUNDS runs, the runs compared taken
// in turn so that a slow stretch falls on all of them.
// node bench.mjs [ROUNDS]   (after the release and web builds; 3 rounds)
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { EXAMPLES, WEB, native, node, scratch } from './support.mjs';

// A study drawn from a fixed generator: `nests` mothers with `brood`
// offspring each, `others` reference adults, `loci` loci of 8 alleles.
function study(folder, nests, brood, others, loci) {
  let seed = 12345;
  const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32;
  const allele = () => 100 + 4 * Math.floor(next() * 8);
  const header = ['ID', ...Array.from({ length: loci }, (_, l) => [`L${l + 1}_1`, `L${l + 1}_2`]).flat()];
  const rows = [header.join(',')];
  const families = ['Offspring,Mother'];
  for (let n = 1; n <= nests; n++) {
    const mother = Array.from({ length: loci }, () => [allele(), allele()]);
    rows.push([`M${n}`, ...mother.flat()].join(','));
    for (let s = 1; s <= brood; s++) {
      const child = mother.map(([a, b]) => [next() < 0.5 ? a : b, allele()]);
      rows.push([`M${n}-${s}`, ...child.flat()].join(','));
      families.push(`M${n}-${s},M${n}`);
    }
  }
  for (let a = 1; a <= others; a++) rows.push([`A${a}`, ...Array.from({ length: 2 * loci }, allele)].join(','));
  writeFileSync(join(folder, 'genotypes.csv'), rows.join('\n') + '\n');
  writeFileSync(join(folder, 'families.csv'), families.join('\n') + '\n');
  return rows.length - 1;
}

function seconds(action) {
  const start = process.hrtime.bigint();
  const result = action();
  return [Number(process.hrtime.bigint() - start) / 1e9, result];
}

// Seconds from a click on `button` (run or plan) to the page's end, in a
// fresh page whose fields `fill` has set.
async function pageSeconds(browser, button, fill) {
  const page = await browser.newPage();
  await page.goto(`file://${join(WEB, 'nestprop.html')}`);
  await fill(page);
  const start = Date.now();
  await page.getByTestId(button).click();
  await page.waitForFunction(() => ['done', 'failed'].includes(document.querySelector('[data-testid=state]').dataset.state),
    null, { timeout: 3600000 });
  const took = (Date.now() - start) / 1000;
  const state = await page.getByTestId('state').getAttribute('data-state');
  await page.close();
  if (state !== 'done') throw new Error(`the page's ${button} ended ${state}`);
  return took;
}

const studySeconds = (browser, folder, workers) => pageSeconds(browser, 'run', async (page) => {
  await page.getByTestId('genotypes').setInputFiles(join(folder, 'genotypes.csv'));
  await page.getByTestId('families').setInputFiles(join(folder, 'families.csv'));
  await page.getByTestId('seed').fill('1');
  await page.getByTestId('workers').fill(String(workers));
});

const planSeconds = (browser, folder, workers) => pageSeconds(browser, 'plan', async (page) => {
  await page.getByTestId('frequencies').setInputFiles(join(folder, 'frequencies.csv'));
  await page.getByTestId('sample-sizes').fill('36 36');
  await page.getByTestId('seed').fill('4');
  await page.getByTestId('offspring').fill(PLAN_OFFSPRING);
  await page.getByTestId('replicates').fill(PLAN_REPLICATES);
  await page.getByTestId('workers').fill(String(workers));
});

const PLAN_OFFSPRING = '5,10,20';
const PLAN_REPLICATES = '20';
const args = ['--genotypes', 'genotypes.csv', '--families', 'families.csv', '--seed', '1', '--jobs', '1', '--quiet',
  '--no-wait', '--table', 't.csv'];
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking'] });

const ROUNDS = Number(process.argv[2] || 3);
// The best time of each action over ROUNDS rounds, the actions taken in turn.
async function best(actions) {
  const times = actions.map(() => Infinity);
  for (let round = 0; round < ROUNDS; round++) {
    for (const [i, action] of actions.entries()) times[i] = Math.min(times[i], await action());
  }
  return times;
}
const ratio = (a, b) => `${(a / b).toFixed(2)}x`;

const small = scratch();
const individuals = study(small, 20, 15, 100, 10);
const [nativeTime, nodeTime, oneWorker] = await best([() => seconds(() => native(args, small))[0],
  () => seconds(() => node(args, small))[0], () => studySeconds(browser, small, 1)]);
console.log(`lab study, 20 nests of 15 offspring (${individuals} individuals, 10 loci), best of ${ROUNDS}:`);
console.log(`  native --jobs 1 ${nativeTime.toFixed(2)} s; node ${nodeTime.toFixed(2)} s (${ratio(nodeTime, nativeTime)});` +
  ` page, 1 worker ${oneWorker.toFixed(2)} s (${ratio(oneWorker, nativeTime)})`);

const large = scratch();
const many = study(large, 40, 15, 400, 25);
const [largeNative, one, two] = await best([() => seconds(() => native(args, large))[0],
  () => studySeconds(browser, large, 1), () => studySeconds(browser, large, 2)]);
console.log(`larger study, 40 nests of 15 offspring (${many} individuals, 25 loci), best of ${ROUNDS}:`);
console.log(`  native --jobs 1 ${largeNative.toFixed(2)} s; page, 1 worker ${one.toFixed(2)} s (${ratio(one, largeNative)});` +
  ` 2 workers ${two.toFixed(2)} s (${ratio(one, two)} faster than one)`);

const plan = scratch(join(EXAMPLES, 'lab'));
const [planNative, planOne] = await best([() => seconds(() => native(['--design', '--frequencies', 'frequencies.csv',
  '--sample-sizes', '36', '36', '--offspring', PLAN_OFFSPRING, '--replicates', PLAN_REPLICATES, '--seed', '4', '--jobs', '1',
  '--quiet', '--no-wait', '--table', 'd.csv'], plan))[0], () => planSeconds(browser, plan, 1)]);
console.log(`plan a study, nests of ${PLAN_OFFSPRING} offspring, ${PLAN_REPLICATES} replicates, the lab's 8 loci, best of ${ROUNDS}:`);
console.log(`  native --jobs 1 ${planNative.toFixed(2)} s; page, 1 worker ${planOne.toFixed(2)} s (${ratio(planOne, planNative)})`);
await browser.close();
