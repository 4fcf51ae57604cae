// The page's own rules, under Node without a browser: the arguments built
// from the chosen files and the form, the program's words turned into the
// page's, the kind of a dropped file from what it holds, the CSV reader
// that shows the tables, and the ZIP writer of the downloads.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  classicNests, designArguments, fieldOfMessage, joinRuns, kindOfText, layoutFiles, pageWords, studyArguments,
  withOptions,
} from '../../web/arguments.js';
import { csvRecords, parseCsv } from '../../web/csv.js';
import { zipStored } from '../../web/zip.js';

// A chosen file as the page sees it: a name, and a path when a folder was picked.
const file = (path) => ({ name: path.split('/').pop(), webkitRelativePath: path.includes('/') ? path : '' });
const chosen = (kinds) => ({ genotypes: [], families: [], frequencies: [], prior: [], nests: [], 'nest-folders': [], ...kinds });
const FORM = { seed: '7', tolerance: '', sampleSizes: '', missing: '', familyColumns: '', candidateRole: '', offspringRole: '',
  layout: 'auto' };

test('every families table is given, tables of one name are kept apart, a second frequency file is refused', () => {
  const { paths, entries } = layoutFiles(chosen({
    genotypes: [file('a/g.csv'), file('b/g.csv')],
    families: [file('season1.csv'), file('season2.csv')],
    prior: [file('prior.txt')],
  }));
  assert.deepEqual(entries.map((entry) => entry.path), ['g.csv', 'genotypes-2/g.csv', 'season1.csv', 'season2.csv', 'prior.txt']);
  assert.deepEqual(studyArguments(paths, [], { ...FORM, sampleSizes: '40 ; 41', tolerance: '1', offspringRole: '2' }), [
    '--genotypes', 'g.csv', '--genotypes', 'genotypes-2/g.csv', '--families', 'season1.csv', '--families', 'season2.csv',
    '--prior', 'prior.txt', '--seed', '7', '--tolerance', '1', '--sample-sizes', '40,41', '--offspring-role', '2']);
  assert.throws(() => layoutFiles(chosen({ frequencies: [file('f1.csv'), file('f2.csv')] })),
    /the “Frequencies” field takes one file, not 2 \(f1\.csv, f2\.csv\)/);
  // Every field of the form, each as its option, in the order typed.
  const full = layoutFiles(chosen({ genotypes: [file('g.csv')], families: [file('f.csv')], frequencies: [file('q.csv')] }));
  assert.deepEqual(studyArguments(full.paths, [], {
    ...FORM, tolerance: '2', sampleSizes: ' 30,31 ', familyColumns: '1,4,3', candidateRole: 'M', offspringRole: 'O',
    layout: 'dosage', missing: '-9',
  }), ['--genotypes', 'g.csv', '--families', 'f.csv', '--frequencies', 'q.csv', '--seed', '7', '--tolerance', '2',
    '--sample-sizes', '30,31', '--family-columns', '1,4,3', '--candidate-role', 'M', '--offspring-role', 'O',
    '--layout', 'dosage', '--missing', '-9']);
});

test('PLINK\'s .bim, .fam and .map go beside their table, never as tables of their own', () => {
  const { paths, entries } = layoutFiles(chosen({
    genotypes: [file('calls.bed'), file('calls.bim'), file('calls.fam'), file('seeds.ped'), file('seeds.map')],
  }));
  assert.deepEqual(paths.genotypes, ['calls.bed', 'seeds.ped']);
  assert.deepEqual(entries.map((entry) => entry.path).sort(), ['calls.bed', 'calls.bim', 'calls.fam', 'seeds.map', 'seeds.ped']);
});

test('classic nests: a folder a nest, named by its folder, never two nests in one', () => {
  const names = ['alledata.txt', 'genedata.txt', 'priordis.txt'];
  const folders = (paths) => paths.flatMap((path) => names.map((name) => file(`${path}/${name}`)));
  const { entries, paths, nests } = layoutFiles(chosen({ 'nest-folders': [...folders(['study/N2', 'study/N1']), file('study/notes.txt')] }));
  assert.deepEqual(nests, ['N1', 'N2']);
  assert.ok(entries.some((entry) => entry.path === 'N1/genedata.txt'));
  assert.deepEqual(studyArguments(paths, nests, FORM), ['--seed', '7', '--', 'N1', 'N2']);
  assert.deepEqual(withOptions(studyArguments(paths, nests, FORM), '--check'), ['--seed', '7', '--check', '--', 'N1', 'N2']);
  // Two folders of one name, from different places: kept apart by their paths.
  assert.deepEqual(classicNests(folders(['2019/N1', '2020/N1'])).map((nest) => nest.name), ['2019-N1', '2020-N1']);
  // Loose files: one nest; two nests' files loose, or a file missing, are refused.
  assert.deepEqual(classicNests(names.map(file)).map((nest) => nest.name), ['nest']);
  assert.throws(() => classicNests([...names, 'alledata.txt'].map(file)), /hold alledata\.txt twice/);
  assert.throws(() => classicNests(folders(['N1']).slice(1)), /the nest folder N1 lacks alledata\.txt/);
});

test('the design takes the frequencies, or the first genotype table, and its own fields', () => {
  const paths = { genotypes: ['g.csv'], families: [], frequencies: [], prior: ['p.txt'] };
  assert.deepEqual(designArguments(paths, { ...FORM, offspring: '5,10', replicates: '6' }),
    ['--design', '--frequencies-from', 'g.csv', '--prior', 'p.txt', '--seed', '7', '--offspring', '5,10', '--replicates', '6']);
  assert.throws(() => designArguments({ genotypes: [], families: [], frequencies: [], prior: [] }, FORM), /choose the frequencies/);
  // The frequencies win over a genotype table; no prior, no --prior; every design field.
  assert.deepEqual(designArguments({ genotypes: ['g.csv'], families: [], frequencies: ['q.csv'], prior: [] }, {
    ...FORM, sampleSizes: '30 30', offspring: '5', loci: '8', proportions: '0.5', replicates: '4', untyped: '0.1',
    'typing-errors': '0.01',
  }), ['--design', '--frequencies', 'q.csv', '--seed', '7', '--sample-sizes', '30,30', '--offspring', '5', '--loci', '8',
    '--proportions', '0.5', '--replicates', '4', '--untyped', '0.1', '--typing-errors', '0.01']);
  assert.equal(joinRuns(['h\r\na\r\n', 'h\r\nb\r\n', 'h\r\n']), 'h\r\na\r\nb\r\n');
});

test('messages name the page\'s fields, never an option; a usage error points at its field', () => {
  const cases = [
    ["--frequencies needs --sample-sizes N1 N2: the numbers of individuals\nTry 'nestprop --help' for more information.",
      'the “Frequencies” field needs the “Sample sizes” field: the numbers of individuals', 'frequencies'],
    ['--seed needs a whole number from 0 to 4294967295, not "x"', 'the “Seed” field needs a whole number from 0 to 4294967295, not "x"', 'seed'],
    ['g.csv:4:2: allele 999 is not in f.csv: give --frequencies-from TABLE', 'g.csv:4:2: allele 999 is not in f.csv: give the “Genotype tables (to compute the frequencies)” field', null],
  ];
  for (const [program, page, field] of cases) {
    assert.equal(pageWords(program), page);
    assert.doesNotMatch(pageWords(program), /--/);
    assert.equal(fieldOfMessage(program), field);
  }
});

test('a dropped file goes where what it holds says', () => {
  const cases = [
    ['genedata.txt', '30 30\n', 'nests'],
    ['Data_families.csv', 'ID,Ha,Ha_2\nM1,152,156\n', 'genotypes'],
    ['pedigree.txt', 'Seed\tMother\nS1\tF1\n', 'families'],
    ['table.csv', '"",colony,family,age,offspring\n', 'genotypes'],
    ['brood.csv', 'brood,individual,type\nb1,F1,F\n', 'families'],
    ['q.txt', 'Hac1 152 156 160\n0.5 0.3 0.2\nHac2 88 90\n0.6 0.4\n', 'frequencies'],
    ['long.csv', 'locus,allele,frequency\nA,152,0.5\n', 'frequencies'],
    ['weights.txt', Array(101).fill('1').join('\n'), 'prior'],
    ['genotypes.csv', '\uFEFFSample,Site,Pa01_1,Pa01_2\r\nF001,North,160,160\r\n', 'genotypes'],
    // A byte-order mark, quoted cells and blank lines, as spreadsheets save them.
    ['seeds.csv', '\uFEFF"Offspring ID";"Mother"\r\n\r\n"S1";"F1"\r\n', 'families'],
    ['  weights.txt', `\n${Array(101).fill('0.5').join('\n')}\n\n`, 'prior'],
    ['q2.txt', 'Hac1\t152\t156\n\t0.5\t0.5\n', 'frequencies'],
  ];
  for (const [name, text, kind] of cases) assert.equal(kindOfText(name, text), kind, name);
});

test('the CSV reader: quotes, doubled quotes, line breaks in a cell, CR LF, a last line without its end', () => {
  const text = 'nest,message,warning_text\r\nN1,"a ""quoted"", text","two\r\nlines"\r\nN2,,x';
  assert.deepEqual(parseCsv(text), [['nest', 'message', 'warning_text'], ['N1', 'a "quoted", text', 'two\r\nlines'], ['N2', '', 'x']]);
  const { columns, records } = csvRecords(text);
  assert.deepEqual(columns, ['nest', 'message', 'warning_text']);
  assert.equal(records[1].warning_text, 'x');
  assert.deepEqual(csvRecords(''), { columns: [], records: [] });
});

test('the ZIP writer: every file stored whole under its name, with its CRC, as unzip reads it', async () => {
  const files = [['study.svg', new TextEncoder().encode('<svg/>')], ['plots/N1.svg', new Uint8Array([0, 255, 10, 13])],
    ['empty.txt', new Uint8Array(0)]];
  const folder = mkdtempSync(join(tmpdir(), 'nestprop zip '));
  const path = join(folder, 'plots.zip');
  writeFileSync(path, Buffer.from(await zipStored(files).arrayBuffer()));
  const check = spawnSync('python3', ['-c', `
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for info in z.infolist():
    print(info.filename, info.compress_type, z.read(info).hex())
`, path], { encoding: 'utf8' });
  assert.equal(check.status, 0, check.stderr);
  assert.equal(check.stdout, 'study.svg 0 3c7376672f3e\nplots/N1.svg 0 00ff0a0d\nempty.txt 0 \n');
});
