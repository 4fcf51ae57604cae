// The results as the page shows them: the table of nests (numbers to four
// digits, one-line rows, one Tab stop), the nest's posterior and the
// overview, the design's table, and downloads. Parsed only to be shown.
import { csvRecords } from './csv.js';
import { $, state } from './state.js';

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

// A number as shown: at most four significant digits; the exact value is
// in the cell's title and in the downloads.
const EXACT_COLUMNS = new Set(['seed', 'loci', 'offspring', 'ngd', 'warnings', 'tolerance', 'missing', 'first_sample_size',
  'second_sample_size']);
function shownNumber(column, text) {
  if (!NUMERIC.has(column) || EXACT_COLUMNS.has(column) || text === '' || text === 'NA') return text;
  const value = Number(text);
  if (!Number.isFinite(value)) return text;
  return String(Number(value.toPrecision(4)));
}

export function renderResults() {
  const box = $('results');
  if (!state.records) { box.replaceChildren(); $('overview-figure').hidden = true; $('nest-figure').hidden = true; return; }
  const focusWasInTable = box.contains(document.activeElement);
  const columns = Object.keys(state.records[0] || {});
  const table = document.createElement('table');
  const caption = document.createElement('caption');
  caption.textContent = 'One row per nest, numbers to four digits (the exact value on hover and in the downloads). ' +
    'Choose a row, or move with the arrow keys, to see its posterior; sort by a column\'s name.';
  caption.className = 'hint';
  table.append(caption);
  const head = table.createTHead().insertRow();
  for (const column of columns) {
    const th = document.createElement('th');
    th.scope = 'col';
    if (state.sort.column === column) th.setAttribute('aria-sort', state.sort.descending ? 'descending' : 'ascending');
    const button = document.createElement('button');
    button.type = 'button';
    button.tabIndex = -1;
    button.textContent = column;
    button.addEventListener('click', () => {
      state.sort = { column, descending: state.sort.column === column ? !state.sort.descending : false };
      renderResults();
    });
    th.append(button);
    head.append(th);
  }
  const body = table.createTBody();
  const records = sortedRecords();
  const current = Math.max(0, records.findIndex((record) => record.nest === state.selected));
  const rows = [];
  records.forEach((record, index) => {
    const row = body.insertRow();
    rows.push(row);
    // One Tab stop for the whole table: the chosen row (or the first).
    row.tabIndex = index === current ? 0 : -1;
    row.dataset.nest = record.nest;
    if (record.status !== 'ok') row.className = 'refused';
    row.setAttribute('aria-selected', String(state.selected === record.nest));
    for (const column of columns) {
      const cell = row.insertCell();
      const text = record[column];
      if (column === 'warning_text') {
        // A mark in the row, the text on hover and with the nest's plot.
        if (text) {
          const mark = document.createElement('span');
          mark.className = 'mark';
          mark.textContent = '!';
          mark.setAttribute('aria-label', 'warnings');
          cell.append(mark, ` ${text}`);
        }
        cell.title = text;
        cell.className = 'text';
      } else {
        cell.textContent = shownNumber(column, text);
        if (cell.textContent !== text) cell.title = text;
        if (column === 'message') { cell.className = 'text'; cell.title = text; }
      }
    }
    const choose = () => { state.selected = record.nest; renderResults(); };
    row.addEventListener('click', choose);
    row.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); choose(); }
      else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        const next = records[index + (event.key === 'ArrowDown' ? 1 : -1)];
        if (next) { state.selected = next.nest; renderResults(); }
      }
    });
  });
  const wrap = document.createElement('div');
  wrap.className = 'table-wrap';
  wrap.append(table);
  box.replaceChildren(wrap);
  if (focusWasInTable && rows[current]) rows[current].focus({ preventScroll: false });
  showPlot('overview-figure', 'overview', state.plots.find(([name]) => name === 'study.svg'));
  const name = state.nestPlots.get(state.selected);
  showPlot('nest-figure', 'nest-plot', name && state.plots.find(([file]) => file === name));
  if (name) {
    $('nest-plot').alt = `The posterior of nest ${state.selected}`;
    const record = state.records.find((r) => r.nest === state.selected);
    $('nest-caption').textContent = `Nest ${state.selected}` + (record && record.warning_text ? `: ${record.warning_text}` : '');
    $('nest-figure').scrollIntoView({ block: 'nearest' });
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

export function renderDesign() {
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

export function download(name, data, type) {
  const url = URL.createObjectURL(data instanceof Blob ? data : new Blob([data], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
