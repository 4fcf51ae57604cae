// The page: it drives the program's own command line. It writes the chosen
// files into a fresh module's memory, builds the arguments a user would
// type, runs the program's main in Web Workers, and shows and offers for
// download the files the program wrote. Nothing of the readers, the model
// or the table is here; the table is parsed only to be shown.
import { csvRecords } from './csv.js';
import { $, state } from './state.js';
import { runJobs, stopWorkers } from './jobs.js';
import { renderResults, renderDesign, download } from './results.js';
import { zipStored } from './zip.js';
import { FILE_KINDS, SINGLE_KINDS, layoutFiles, studyArguments, designArguments, withOptions, pageWords, fieldOfMessage, kindOfText, joinRuns } from './arguments.js';

// Shards per worker. A study's progress moves nest by nest, so one worker
// runs it as one shard; several take many small shards, so that none waits
// long at the end for the last (a shard that reads the study again costs
// tens of milliseconds, a nest seconds). A design's progress moves a shard
// at a time.
const STUDY_SHARDS_PER_WORKER = 8;
const SHARDS_PER_WORKER = 3;

// ---- inputs to arguments -----------------------------------------------

// Reads a chosen file; a file that cannot be read ends the run naming it.
async function bytesOf(file) {
  try { return await file.arrayBuffer(); } catch (error) { throw new Error(`${file.name} cannot be read: ${error.message}`); }
}

// The files of the study under the paths the program will see.
async function studyFiles() {
  const { entries, paths, nests } = layoutFiles(state.files);
  const files = [];
  for (const entry of entries) files.push({ path: entry.path, data: await bytesOf(entry.file) });
  return { files, paths, nests };
}

function field(id) { return $(id).value.trim(); }

// The form's fields, as arguments.js takes them.
function form() {
  return {
    seed: field('seed'), tolerance: field('tolerance'), sampleSizes: field('sample-sizes'), missing: field('missing'),
    familyColumns: field('family-columns'), candidateRole: field('candidate-role'), offspringRole: field('offspring-role'),
    layout: $('layout').value, offspring: field('offspring'), loci: field('loci'), proportions: field('proportions'),
    replicates: field('replicates'), untyped: field('untyped'), 'typing-errors': field('typing-errors'),
  };
}

function workerCount(nests) {
  const typed = Number.parseInt(field('workers'), 10);
  const wanted = Number.isFinite(typed) && typed > 0 ? typed : defaultWorkers();
  return Math.max(1, Math.min(wanted, nests || 1));
}

function defaultWorkers() { return Math.max(1, (navigator.hardwareConcurrency || 2) - 1); }

// ---- runs ---------------------------------------------------------------

function say(text) {
  state.messages.push(pageWords(text));
  renderMessages();
}

// A usage error points at its field.
function markField(text) {
  const id = fieldOfMessage(text);
  if (!id || !$(id)) return;
  $(id).setAttribute('aria-invalid', 'true');
  $(id).focus();
}

const shownLines = new Set();
// A program's line, once: every shard prints the study's own warnings.
function programLine(stream, text) {
  if (shownLines.has(text)) return;
  shownLines.add(text);
  say(text);
}

// What the page shows of a run's results, all dropped: on a new run or
// check, any change of a file or a field, a failure and a cancel, so that
// nothing on screen or offered for download belongs to other inputs.
function clearResults() {
  Object.assign(state, { table: null, posterior: null, plots: [], nestPlots: new Map(), records: null, selected: null,
    design: null });
}

// Ends a run's work when the user cancelled it (or started another) while
// it waited: `run` is the run's number.
function stillWanted(run) {
  if (run !== state.run) throw new Error('cancelled');
}

// The time left moves on between nests too.
let ticker = null;

function startRun(label) {
  state.run += 1;
  clearInterval(ticker);
  ticker = setInterval(renderProgress, 1000);
  clearResults();
  for (const element of document.querySelectorAll('[aria-invalid=true]')) element.removeAttribute('aria-invalid');
  state.phase = 'running';
  state.status = label;
  state.messages = [];
  shownLines.clear();
  state.progress = { done: 0, total: 0, start: performance.now() };
  render();
}

function finish(phase, status) {
  stopWorkers();
  clearInterval(ticker);
  if (phase !== 'done') clearResults();
  if (phase !== 'done') state.progress = { done: 0, total: 0, start: 0 };
  state.phase = phase;
  state.status = status;
  render();
}

function fail(error) {
  if (error && error.message === 'cancelled') return;
  say(error.message);
  finish('failed', pageWords(error.message));
}

function needInputs(paths, nests) {
  if (paths.genotypes.length === 0 && nests.length === 0) {
    throw new Error('choose the genotype tables (and the families), or the classic nest folders, first');
  }
}

async function check() {
  startRun('Checking…');
  const run = state.run;
  try {
    const { files, paths, nests } = await studyFiles();
    stillWanted(run);
    needInputs(paths, nests);
    const [result] = await runJobs([{ args: withOptions(studyArguments(paths, nests, form()), '--check', '--no-wait'), files }], 1,
      (stream, text) => say(text));
    stillWanted(run);
    if (result.status === 2) {
      markField(state.messages.join('\n'));
      return finish('failed', 'An option is not right: see the messages.');
    }
    if ([0, 1, 3].includes(result.status) && state.messages.some((line) => line.startsWith('== '))) {
      finish('done', result.status === 0 ? 'Checked: no warnings.' : result.status === 3 ? 'Checked: see the warnings.' : 'Checked: some nests are refused.');
    } else {
      finish('failed', 'The files were not read: see the messages.');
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
  if (result.status === 2) {
    markField(lines.join('\n'));
    throw new Error('An option is not right: see the messages.');
  }
  if (!counted) throw new Error('The files were not read: see the messages.');
  return Number(counted[1]);
}

async function run() {
  startRun('Reading the files…');
  const run = state.run;
  try {
    const { files, paths, nests } = await studyFiles();
    stillWanted(run);
    needInputs(paths, nests);
    const args = studyArguments(paths, nests, form());
    const total = await countNests(args, files, nests);
    stillWanted(run);
    const count = workerCount(total);
    const shards = count === 1 ? 1 : Math.max(1, Math.min(total, count * STUDY_SHARDS_PER_WORKER));
    state.progress = { done: 0, total, start: performance.now() };
    state.status = `Running ${total} nest${total === 1 ? '' : 's'} on ${count} worker${count === 1 ? '' : 's'}…`;
    render();
    const jobs = [];
    for (let k = 1; k <= shards; k++) {
      jobs.push({ args: withOptions(args, '--shard', `${k}/${shards}`, '--no-wait', '--table', 'shard.csv',
        '--posterior', 'shard-posterior.csv', '--plots', 'plots'), files, collect: ['shard.csv', 'shard-posterior.csv', 'plots'] });
    }
    // Each nest's report starts "== NEST" on standard output as the nest
    // ends: progress within each worker's share, not a shard at a time.
    const nestLine = (stream, text) => {
      if (stream !== 'out') return programLine(stream, text);
      if (!text.startsWith('== ')) return undefined;
      state.progress.done = Math.min(total, state.progress.done + 1);
      return renderProgress();
    };
    const results = await runJobs(jobs, count, nestLine);
    stillWanted(run);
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
    stillWanted(run);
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
  const run = state.run;
  try {
    const { files, paths } = await studyFiles();
    stillWanted(run);
    const args = designArguments(paths, form());
    const count = workerCount(64);
    const shards = count * SHARDS_PER_WORKER;
    const jobs = [];
    for (let k = 1; k <= shards; k++) {
      jobs.push({ args: [...args, '--shard', `${k}/${shards}`, '--design-runs', `runs-${k}.csv`, '--quiet', '--no-wait'], files,
        collect: [`runs-${k}.csv`] });
    }
    state.progress = { done: 0, total: shards, start: performance.now() };
    const results = await runJobs(jobs, count, programLine, () => { state.progress.done += 1; renderProgress(); });
    stillWanted(run);
    const summarise = { args: ['--summarise', '--seed', field('seed'), '--table', 'design.csv', '--plots', 'plots'], files: [],
      collect: ['design.csv', 'plots'] };
    results.forEach((result, i) => {
      const runs = result.files.get(`runs-${i + 1}.csv`);
      if (!runs) throw new Error('a shard of the design wrote no runs: see the messages');
      summarise.files.push({ path: `runs-${i + 1}.csv`, data: runs.buffer });
      summarise.args.push(`runs-${i + 1}.csv`);
    });
    const [summary] = await runJobs([summarise], 1, programLine);
    stillWanted(run);
    const table = summary.files.get('design.csv');
    if (summary.status !== 0 || !table) throw new Error('the design could not be summarised: see the messages');
    // One runs file, every shard's rows under one header.
    const runs = joinRuns(summarise.files.map((f) => new TextDecoder().decode(new Uint8Array(f.data))));
    state.design = { table, files: [['design.csv', table], ['runs.csv', new TextEncoder().encode(runs)]] };
    const plot = summary.files.get('plots/design.svg');
    if (plot) state.design.files.push(['design.svg', plot]);
    finish('done', 'Planned: see the design below.');
  } catch (error) { fail(error); }
}

function cancel() {
  state.run += 1;
  finish('idle', 'Cancelled: nothing was kept.');
}

// Any change of the inputs: the results shown belong to the old ones.
function inputsChanged() {
  if (state.phase === 'running') cancel();
  if (!state.table && !state.design && !state.records) return;
  clearResults();
  state.phase = 'idle';
  state.status = 'The inputs changed: run again for results.';
  render();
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
  list.replaceChildren(...FILE_KINDS.flatMap((kind) => state.files[kind].map((file, index) => {
    const item = document.createElement('li');
    item.textContent = `${kind}: ${file.webkitRelativePath || file.name}`;
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = 'Remove';
    remove.setAttribute('aria-label', `Remove ${file.webkitRelativePath || file.name}`);
    remove.addEventListener('click', () => {
      state.files[kind] = state.files[kind].filter((_, i) => i !== index);
      inputsChanged();
      render();
    });
    item.append(remove);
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

// ---- files chosen or dropped ---------------------------------------------

function chooseFiles(kind, files) {
  const chosen = [...files];
  if (SINGLE_KINDS.has(kind) && chosen.length > 1) {
    say(`The “${$(kind).parentElement.firstChild.textContent.trim()}” field takes one file, not ${chosen.length}: choose one.`);
    $(kind).value = '';
    return render();
  }
  state.files[kind] = chosen;
  inputsChanged();
  render();
}

// The files of a dropped folder, each with its path from the dropped
// folder as the folder picker gives it.
async function folderFiles(entry, path, into) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    Object.defineProperty(file, 'webkitRelativePath', { value: `${path}${file.name}` });
    into.push(file);
  } else if (entry.isDirectory) {
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (batch.length === 0) break;
      for (const child of batch) await folderFiles(child, `${path}${entry.name}/`, into);
    }
  }
}

async function dropped(dataTransfer) {
  const entries = [...(dataTransfer.items || [])].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
  if (!entries.some((entry) => entry.isDirectory)) return dropFiles(dataTransfer.files);
  const folders = [];
  const loose = [];
  for (const entry of entries) {
    if (entry.isDirectory) await folderFiles(entry, '', folders);
    else loose.push(await new Promise((resolve, reject) => entry.file(resolve, reject)));
  }
  state.files['nest-folders'].push(...folders);
  say(`Dropped folders: ${folders.length} files for the nest folders`);
  return loose.length ? dropFiles(loose) : (inputsChanged(), render());
}

// Dropped files go where what they hold says; a second file of a kind that
// takes one is refused, naming it.
async function dropFiles(files) {
  const went = [];
  for (const file of files) {
    let text = '';
    try { text = await file.slice(0, 65536).text(); } catch { /* read again, and refused, at the run */ }
    const kind = kindOfText(file.name, text);
    if (SINGLE_KINDS.has(kind) && state.files[kind].length > 0) {
      went.push(`${file.name}: not taken, the ${kind} field already holds ${state.files[kind][0].name} (remove it first)`);
      continue;
    }
    state.files[kind].push(file);
    went.push(`${file.name} (${kind})`);
  }
  say(`Dropped: ${went.join('; ')}`);
  inputsChanged();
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
  for (const element of document.querySelectorAll('input[type=text], select')) {
    element.addEventListener('input', () => { element.removeAttribute('aria-invalid'); inputsChanged(); });
  }
  $('new-seed').addEventListener('click', () => { $('seed').value = freshSeed(); inputsChanged(); });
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
    if (event.dataTransfer) dropped(event.dataTransfer).catch(fail);
  });
  render();
}

init();
