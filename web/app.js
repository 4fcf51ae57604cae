// The page: it drives the program's own command line. It writes the chosen
// files into a fresh module's memory, builds the arguments a user would
// type, runs the program's main in Web Workers, and shows and offers for
// download the files the program wrote. Nothing of the readers, the model
// or the table is here; the table is parsed only to be shown.
import { csvRecords } from './csv.js';
import { zipStored } from './zip.js';

// Placed here by the build: the worker's script (the module's factory and
// worker.js) and the module's WebAssembly, in base 64.
const WORKER_SOURCE = '@WORKER_SOURCE@';
const WASM_BASE64 = '@WASM_BASE64@';

// Shards per worker: enough that the workers stay busy to the end and the
// progress moves, few enough that reading the study again for each is cheap.
const SHARDS_PER_WORKER = 3;
const FILE_KINDS = ['genotypes', 'families', 'frequencies', 'prior', 'nests'];
const CLASSIC_NAMES = ['alledata.txt', 'genedata.txt', 'priordis.txt'];

const $ = (id) => document.getElementById(id);

// The state of the page: everything shown is rendered from it.
const state = {
  phase: 'idle', // idle, running, done, failed
  status: 'Ready.',
  files: Object.fromEntries(FILE_KINDS.map((kind) => [kind, []])),
  messages: [],
  progress: { done: 0, total: 0, start: 0 },
  table: null, // the --table bytes
  posterior: null,
  plots: [], // [file name, bytes], the program's names
  nestPlots: new Map(), // nest -> file name
  records: null,
  sort: { column: null, descending: false },
  selected: null,
  design: null, // { table, files: [[name, bytes]] }
  run: 0, // which run the workers' answers belong to
};

// ---- the module and the workers --------------------------------------

let compiled = null;
function compiledModule() {
  if (!compiled) {
    const bytes = Uint8Array.from(atob(WASM_BASE64), (c) => c.charCodeAt(0));
    compiled = WebAssembly.compile(bytes);
  }
  return compiled;
}

let workerUrl = null;
function newWorker() {
  if (!workerUrl) workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
  return new Worker(workerUrl);
}

let workers = [];
function stopWorkers() {
  for (const worker of workers) worker.terminate();
  workers = [];
}

// Runs `jobs` on `count` workers, each job in a fresh instance; `onLine`
// gets the program's lines as they come, `onDone` each job's result.
// Resolves with the results in job order; rejects when a job fails.
async function runJobs(jobs, count, onLine, onDone) {
  const module = await compiledModule();
  const run = state.run;
  stopWorkers();
  workers = Array.from({ length: Math.max(1, Math.min(count, jobs.length)) }, newWorker);
  const results = new Array(jobs.length);
  let next = 0;
  await Promise.all(workers.map((worker) => new Promise((resolve, reject) => {
    const take = () => {
      if (run !== state.run) return reject(new Error('cancelled'));
      if (next >= jobs.length) return resolve();
      const index = next++;
      const job = jobs[index];
      worker.onmessage = (event) => {
        const message = event.data;
        if (run !== state.run) return;
        if (message.kind === 'line') onLine(message.stream, message.text);
        else if (message.kind === 'failed') reject(new Error(message.message));
        else if (message.kind === 'done') {
          results[index] = { status: message.status, files: new Map(message.files) };
          if (onDone) onDone(index, results[index]);
          take();
        }
      };
      worker.onerror = (event) => { event.preventDefault(); reject(new Error(`a worker failed: ${event.message || 'no reason given'}`)); };
      const files = job.files.map((file) => ({ path: file.path, data: file.data.slice(0) }));
      worker.postMessage({ id: index, module, args: job.args, files, collect: job.collect || [] },
        files.map((file) => file.data));
    };
    take();
  })));
  return results;
}

// ---- inputs to arguments -----------------------------------------------

// Reads a chosen file; a file that cannot be read ends the run naming it.
async function bytesOf(file) {
  try { return await file.arrayBuffer(); } catch (error) { throw new Error(`${file.name} cannot be read: ${error.message}`); }
}

// The files of the study under the paths the program will see, each kind
// with its own names; the same name twice is kept apart in a folder.
async function studyFiles() {
  const files = [];
  const paths = {};
  const used = new Set();
  for (const kind of ['genotypes', 'families', 'frequencies', 'prior']) {
    paths[kind] = [];
    for (const file of state.files[kind]) {
      let path = file.name;
      for (let n = 2; used.has(path); n++) path = `${kind}-${n}/${file.name}`;
      used.add(path);
      paths[kind].push(path);
      files.push({ path, data: await bytesOf(file) });
    }
  }
  // Classic nests: by the folder they came from, or one nest named "nest".
  const nests = [];
  for (const file of state.files.nests) {
    const relative = file.webkitRelativePath || '';
    const folder = relative.includes('/') ? relative.split('/').slice(-2, -1)[0] : 'nest';
    if (!nests.includes(folder)) nests.push(folder);
    files.push({ path: `${folder}/${file.name}`, data: await bytesOf(file) });
  }
  return { files, paths, nests };
}

function field(id) { return $(id).value.trim(); }

// The study's arguments, as a user would type them, from the form.
function studyArguments(paths, nests) {
  const args = [];
  for (const path of paths.genotypes) args.push('--genotypes', path);
  if (paths.families.length) args.push('--families', paths.families[0]);
  if (paths.frequencies.length) args.push('--frequencies', paths.frequencies[0]);
  if (paths.prior.length) args.push('--prior', paths.prior[0]);
  args.push(...commonArguments());
  if (field('family-columns')) args.push('--family-columns', field('family-columns'));
  if (field('candidate-role')) args.push('--candidate-role', field('candidate-role'));
  if ($('layout').value !== 'auto') args.push('--layout', $('layout').value);
  if (field('missing')) args.push('--missing', field('missing'));
  if (nests.length) args.push('--', ...nests);
  return args;
}

// Options that the study and the design share.
function commonArguments() {
  const args = ['--seed', field('seed')];
  if (field('tolerance')) args.push('--tolerance', field('tolerance'));
  if (field('sample-sizes')) args.push('--sample-sizes', field('sample-sizes').split(/[\s,;]+/).join(','));
  return args;
}

// Options before the nests ("--" ends the options).
function withOptions(args, ...options) {
  const end = args.indexOf('--');
  return end < 0 ? [...args, ...options] : [...args.slice(0, end), ...options, ...args.slice(end)];
}

function workerCount(nests) {
  const typed = Number.parseInt(field('workers'), 10);
  const wanted = Number.isFinite(typed) && typed > 0 ? typed : defaultWorkers();
  return Math.max(1, Math.min(wanted, nests || 1));
}

function defaultWorkers() { return Math.max(1, (navigator.hardwareConcurrency || 2) - 1); }

// ---- runs ---------------------------------------------------------------

function say(text) {
  state.messages.push(text);
  renderMessages();
}

const shownLines = new Set();
// A program's line, once: every shard prints the study's own warnings.
function programLine(stream, text) {
  if (shownLines.has(text)) return;
  shownLines.add(text);
  say(text);
}

function startRun(label) {
  state.run += 1;
  state.phase = 'running';
  state.status = label;
  state.messages = [];
  shownLines.clear();
  state.progress = { done: 0, total: 0, start: performance.now() };
  render();
}

function finish(phase, status) {
  stopWorkers();
  state.phase = phase;
  state.status = status;
  render();
}

function fail(error) {
  if (error && error.message === 'cancelled') return;
  say(error.message);
  finish('failed', error.message);
}

function needInputs(paths, nests) {
  if (paths.genotypes.length === 0 && nests.length === 0) {
    throw new Error('choose the genotype tables (and the families), or the classic nest files, first');
  }
}

async function check() {
  startRun('Checking…');
  try {
    const { files, paths, nests } = await studyFiles();
    needInputs(paths, nests);
    const [result] = await runJobs([{ args: withOptions(studyArguments(paths, nests), '--check', '--no-wait'), files }], 1,
      (stream, text) => say(text));
    if ([0, 1, 3].includes(result.status) && state.messages.some((line) => line.startsWith('== '))) {
      finish('done', result.status === 0 ? 'Checked: no warnings.' : result.status === 3 ? 'Checked: see the warnings.' : 'Checked: some nests are refused.');
    } else {
      finish('failed', 'the files were not read: see the messages');
    }
  } catch (error) { fail(error); }
}

// The number of nests: the check's count for the lab's tables, the folders
// for classic nests.
async function countNests(args, files, nests) {
  if (nests.length) return nests.length;
  const lines = [];
  const [result] = await runJobs([{ args: withOptions(args, '--check', '--no-wait'), files }], 1,
    (stream, text) => { lines.push(text); if (stream === 'err') programLine(stream, text); });
  const counted = lines.map((line) => /^Nests: (\d+)$/.exec(line)).find(Boolean);
  if (!counted || result.status === 2) throw new Error('the files were not read: see the messages');
  return Number(counted[1]);
}

async function run() {
  startRun('Reading the files…');
  try {
    const { files, paths, nests } = await studyFiles();
    needInputs(paths, nests);
    const args = studyArguments(paths, nests);
    const total = await countNests(args, files, nests);
    const count = workerCount(total);
    const shards = Math.max(1, Math.min(total, count * SHARDS_PER_WORKER));
    state.progress = { done: 0, total, start: performance.now() };
    state.status = `Running ${total} nest${total === 1 ? '' : 's'} on ${count} worker${count === 1 ? '' : 's'}…`;
    render();
    const jobs = [];
    for (let k = 1; k <= shards; k++) {
      jobs.push({ args: withOptions(args, '--shard', `${k}/${shards}`, '--quiet', '--no-wait', '--table', 'shard.csv',
        '--posterior', 'shard-posterior.csv', '--plots', 'plots'), files, collect: ['shard.csv', 'shard-posterior.csv', 'plots'] });
    }
    const results = await runJobs(jobs, count, programLine, (index, result) => {
      const table = result.files.get('shard.csv');
      if (table) state.progress.done += csvRecords(new TextDecoder().decode(table)).records.length;
      renderProgress();
    });
    const merge = { args: ['--merge', '--table', 'table.csv', '--posterior', 'posterior.csv', '--plots', 'plots'], files: [],
      collect: ['table.csv', 'posterior.csv', 'plots'] };
    results.forEach((result, i) => {
      for (const [name, file] of [['table', 'shard.csv'], ['posterior', 'shard-posterior.csv']]) {
        const data = result.files.get(file);
        if (!data) throw new Error(`shard ${i + 1} wrote no ${name}: see the messages`);
        merge.files.push({ path: `${name}-${i + 1}.csv`, data: data.buffer });
        merge.args.push(`${name}-${i + 1}.csv`);
      }
    });
    const [merged] = await runJobs([merge], 1, programLine);
    if (merged.status !== 0 || !merged.files.get('table.csv')) throw new Error('the shards could not be merged: see the messages');
    showStudy(results, merged);
    const refused = state.records.filter((record) => record.status !== 'ok').length;
    finish('done', `Done: ${state.records.length - refused} of ${state.records.length} nests ran` +
      (refused ? `, ${refused} refused (see the table)` : '') + '.');
  } catch (error) { fail(error); }
}

// The merged files, and each nest's plot by its shard: a shard writes the
// plots of its nests that ran, in their order.
function showStudy(results, merged) {
  state.table = merged.files.get('table.csv');
  state.posterior = merged.files.get('posterior.csv');
  state.records = csvRecords(new TextDecoder().decode(state.table)).records;
  state.plots = [];
  state.nestPlots = new Map();
  for (const result of results) {
    const rows = csvRecords(new TextDecoder().decode(result.files.get('shard.csv'))).records.filter((r) => r.status === 'ok');
    const plots = [...result.files.keys()].filter((path) => path.startsWith('plots/'));
    plots.forEach((path, i) => {
      const name = path.slice('plots/'.length);
      state.plots.push([name, result.files.get(path)]);
      if (rows[i]) state.nestPlots.set(rows[i].nest, name);
    });
  }
  const overview = merged.files.get('plots/study.svg');
  if (overview) state.plots.push(['study.svg', overview]);
  state.selected = null;
}

async function plan() {
  startRun('Planning…');
  try {
    const { files, paths } = await studyFiles();
    const args = ['--design'];
    if (paths.frequencies.length) args.push('--frequencies', paths.frequencies[0]);
    else if (paths.genotypes.length) args.push('--frequencies-from', paths.genotypes[0]);
    else throw new Error('choose the frequencies (with the sample sizes) or a genotype table to plan from');
    if (paths.prior.length) args.push('--prior', paths.prior[0]);
    args.push(...commonArguments());
    for (const name of ['offspring', 'loci', 'proportions', 'replicates', 'untyped', 'typing-errors']) {
      if (field(name)) args.push(`--${name}`, field(name));
    }
    const count = workerCount(64);
    const shards = count * SHARDS_PER_WORKER;
    const jobs = [];
    for (let k = 1; k <= shards; k++) {
      jobs.push({ args: [...args, '--shard', `${k}/${shards}`, '--design-runs', `runs-${k}.csv`, '--quiet', '--no-wait'], files,
        collect: [`runs-${k}.csv`] });
    }
    state.progress = { done: 0, total: shards, start: performance.now() };
    const results = await runJobs(jobs, count, programLine, () => { state.progress.done += 1; renderProgress(); });
    const summarise = { args: ['--summarise', '--seed', field('seed'), '--table', 'design.csv', '--plots', 'plots'], files: [],
      collect: ['design.csv', 'plots'] };
    results.forEach((result, i) => {
      const runs = result.files.get(`runs-${i + 1}.csv`);
      if (!runs) throw new Error('a shard of the design wrote no runs: see the messages');
      summarise.files.push({ path: `runs-${i + 1}.csv`, data: runs.buffer });
      summarise.args.push(`runs-${i + 1}.csv`);
    });
    const [summary] = await runJobs([summarise], 1, programLine);
    const table = summary.files.get('design.csv');
    if (summary.status !== 0 || !table) throw new Error('the design could not be summarised: see the messages');
    state.design = { table, files: [['design.csv', table], ...summarise.files.map((f) => [f.path, new Uint8Array(f.data)])] };
    const plot = summary.files.get('plots/design.svg');
    if (plot) state.design.files.push(['design.svg', plot]);
    finish('done', 'Planned: see the design below.');
  } catch (error) { fail(error); }
}

function cancel() {
  state.run += 1;
  finish('idle', 'Cancelled: nothing was kept.');
}

// ---- rendering ------------------------------------------------------------

function render() {
  const stateElement = $('state');
  stateElement.dataset.state = state.phase;
  stateElement.textContent = state.status;
  const running = state.phase === 'running';
  for (const id of ['run', 'check', 'plan-run']) $(id).disabled = running;
  $('cancel').disabled = !running;
  $('download-table').disabled = running || !state.table;
  $('download-posterior').disabled = running || !state.posterior;
  $('download-plots').disabled = running || state.plots.length === 0;
  $('download-design').disabled = running || !state.design;
  renderChosen();
  renderMessages();
  renderProgress();
  renderResults();
  renderDesign();
}

function renderChosen() {
  const list = $('chosen');
  list.replaceChildren(...FILE_KINDS.flatMap((kind) => state.files[kind].map((file) => {
    const item = document.createElement('li');
    item.textContent = `${kind}: ${file.webkitRelativePath || file.name}`;
    return item;
  })));
}

function renderMessages() {
  const box = $('messages');
  box.textContent = state.messages.join('\n');
  box.scrollTop = box.scrollHeight;
}

function renderProgress() {
  const { done, total, start } = state.progress;
  const bar = $('progress');
  bar.max = Math.max(total, 1);
  bar.value = state.phase === 'done' ? bar.max : Math.min(done, total);
  if (state.phase === 'running' && total > 0) {
    const elapsed = (performance.now() - start) / 1000;
    const left = done > 0 && done < total ? `, about ${Math.round((elapsed / done) * (total - done))} s left` : '';
    $('state').textContent = `${state.status} ${done} of ${total} done${left}`;
  }
}

const NUMERIC = new Set(['seed', 'loci', 'offspring', 'ngd', 'fraction', 'NGd', 'MostLike', 'Expected', 'CI_L', 'CI_H', 'warnings',
  'tolerance', 'missing', 'first_sample_size', 'second_sample_size']);

function sortedRecords() {
  const { column, descending } = state.sort;
  const records = [...state.records];
  if (!column) return records;
  const key = (record) => (NUMERIC.has(column) ? (record[column] === '' || record[column] === 'NA' ? -Infinity : Number(record[column])) : record[column]);
  records.sort((a, b) => {
    const x = key(a), y = key(b);
    const order = x < y ? -1 : x > y ? 1 : 0;
    return descending ? -order : order;
  });
  return records;
}

function renderResults() {
  const box = $('results');
  if (!state.records) { box.replaceChildren(); $('overview-figure').hidden = true; $('nest-figure').hidden = true; return; }
  const columns = Object.keys(state.records[0] || {});
  const table = document.createElement('table');
  const caption = document.createElement('caption');
  caption.textContent = 'One row per nest, as the program\'s --table. Choose a row to see its posterior; sort by a column\'s name.';
  caption.className = 'hint';
  table.append(caption);
  const head = table.createTHead().insertRow();
  for (const column of columns) {
    const th = document.createElement('th');
    th.scope = 'col';
    if (state.sort.column === column) th.setAttribute('aria-sort', state.sort.descending ? 'descending' : 'ascending');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = column;
    button.addEventListener('click', () => {
      state.sort = { column, descending: state.sort.column === column ? !state.sort.descending : false };
      renderResults();
    });
    th.append(button);
    head.append(th);
  }
  const body = table.createTBody();
  for (const record of sortedRecords()) {
    const row = body.insertRow();
    row.tabIndex = 0;
    if (record.status !== 'ok') row.className = 'refused';
    row.setAttribute('aria-selected', String(state.selected === record.nest));
    for (const column of columns) {
      const cell = row.insertCell();
      cell.textContent = record[column];
      if (column === 'message' || column === 'warning_text') cell.className = 'text';
    }
    const choose = () => { state.selected = record.nest; renderResults(); };
    row.addEventListener('click', choose);
    row.addEventListener('keydown', (event) => { if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); choose(); } });
  }
  const wrap = document.createElement('div');
  wrap.className = 'table-wrap';
  wrap.append(table);
  box.replaceChildren(wrap);
  showPlot('overview-figure', 'overview', state.plots.find(([name]) => name === 'study.svg'));
  const name = state.nestPlots.get(state.selected);
  showPlot('nest-figure', 'nest-plot', name && state.plots.find(([file]) => file === name));
  if (name) {
    $('nest-plot').alt = `The posterior of nest ${state.selected}`;
    $('nest-caption').textContent = `Nest ${state.selected}`;
  }
}

const shownUrls = new Map();
function showPlot(figureId, imageId, plot) {
  const figure = $(figureId);
  figure.hidden = !plot;
  if (shownUrls.has(imageId)) URL.revokeObjectURL(shownUrls.get(imageId));
  shownUrls.delete(imageId);
  if (!plot) return;
  const url = URL.createObjectURL(new Blob([plot[1]], { type: 'image/svg+xml' }));
  shownUrls.set(imageId, url);
  $(imageId).src = url;
}

function renderDesign() {
  const box = $('design-results');
  if (!state.design) { box.replaceChildren(); $('design-figure').hidden = true; return; }
  const { columns, records } = csvRecords(new TextDecoder().decode(state.design.table));
  const table = document.createElement('table');
  const head = table.createTHead().insertRow();
  for (const column of columns) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = column;
    head.append(th);
  }
  const body = table.createTBody();
  for (const record of records) {
    const row = body.insertRow();
    for (const column of columns) row.insertCell().textContent = record[column];
  }
  const wrap = document.createElement('div');
  wrap.className = 'table-wrap';
  wrap.append(table);
  box.replaceChildren(wrap);
  showPlot('design-figure', 'design-plot', state.design.files.find(([name]) => name === 'design.svg'));
}

function download(name, data, type) {
  const url = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// ---- files chosen or dropped ---------------------------------------------

function chooseFiles(kind, files) {
  state.files[kind] = [...files];
  render();
}

// A dropped file's kind by its name: the classic names are nests; names
// that speak of families, frequencies or a prior are those; the rest are
// genotype tables.
function kindOf(name) {
  const lower = name.toLowerCase();
  if (CLASSIC_NAMES.includes(lower)) return 'nests';
  if (/famil|pedigree|parentage|offspring|brood|nest/.test(lower)) return 'families';
  if (/freq/.test(lower)) return 'frequencies';
  if (/prior/.test(lower)) return 'prior';
  return 'genotypes';
}

function dropFiles(files) {
  for (const file of files) {
    const kind = kindOf(file.name);
    if (kind === 'families' || kind === 'frequencies' || kind === 'prior') state.files[kind] = [file];
    else state.files[kind].push(file);
  }
  say(`Added ${files.length} dropped file${files.length === 1 ? '' : 's'}: ${[...files].map((f) => `${f.name} (${kindOf(f.name)})`).join(', ')}`);
  render();
}

function freshSeed() {
  const words = new Uint32Array(1);
  crypto.getRandomValues(words);
  return String(words[0]);
}

function init() {
  $('seed').value = freshSeed();
  $('workers').value = String(defaultWorkers());
  for (const kind of FILE_KINDS) $(kind).addEventListener('change', (event) => chooseFiles(kind, event.target.files));
  $('new-seed').addEventListener('click', () => { $('seed').value = freshSeed(); });
  $('run').addEventListener('click', run);
  $('check').addEventListener('click', check);
  $('plan-run').addEventListener('click', plan);
  $('cancel').addEventListener('click', cancel);
  $('download-table').addEventListener('click', () => download('table.csv', state.table, 'text/csv'));
  $('download-posterior').addEventListener('click', () => download('posterior.csv', state.posterior, 'text/csv'));
  $('download-plots').addEventListener('click', () => download('plots.zip', zipStored(state.plots)));
  $('download-design').addEventListener('click', () => download('design.zip', zipStored(state.design.files)));
  let depth = 0;
  document.addEventListener('dragenter', (event) => { event.preventDefault(); depth++; $('drop').hidden = false; });
  document.addEventListener('dragleave', () => { if (--depth <= 0) { depth = 0; $('drop').hidden = true; } });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    depth = 0;
    $('drop').hidden = true;
    if (event.dataTransfer && event.dataTransfer.files.length) dropFiles(event.dataTransfer.files);
  });
  render();
}

init();
