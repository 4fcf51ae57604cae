// The page's inputs as the program's command line, and the program's words
// as the page's: where each chosen file goes in the program's file system,
// the arguments a user would type, the kind of a dropped file from what it
// holds, and messages that name the page's fields. Nothing here touches the
// page, so each rule is tested under Node without a browser.

export const CLASSIC_NAMES = ['alledata.txt', 'genedata.txt', 'priordis.txt'];
// The kinds of file the page takes; the program takes one of each of these.
export const FILE_KINDS = ['genotypes', 'families', 'frequencies', 'prior', 'nests', 'nest-folders'];
export const SINGLE_KINDS = new Set(['frequencies', 'prior']);

// The page's name for each of the program's options.
const FIELD_LABELS = {
  genotypes: 'Genotype tables',
  families: 'Families',
  'family-columns': 'Family columns',
  'candidate-role': 'Candidate role',
  'offspring-role': 'Offspring role',
  frequencies: 'Frequencies',
  'frequencies-from': 'Genotype tables (to compute the frequencies)',
  'sample-sizes': 'Sample sizes',
  prior: 'Prior',
  seed: 'Seed',
  tolerance: 'Tolerance',
  missing: 'Missing code',
  layout: 'Layout',
  jobs: 'Workers',
  offspring: 'Nest sizes',
  loci: 'Loci',
  proportions: 'Proportions',
  replicates: 'Replicates',
  untyped: 'Untyped rate',
  'typing-errors': 'Typing error rate',
};

// The page's field (its element id) for each option a message may name.
export const OPTION_FIELDS = {
  genotypes: 'genotypes', families: 'families', 'family-columns': 'family-columns', 'candidate-role': 'candidate-role',
  'offspring-role': 'offspring-role', frequencies: 'frequencies', 'sample-sizes': 'sample-sizes', prior: 'prior',
  seed: 'seed', tolerance: 'tolerance', missing: 'missing', layout: 'layout', offspring: 'offspring', loci: 'loci',
  proportions: 'proportions', replicates: 'replicates', untyped: 'untyped', 'typing-errors': 'typing-errors',
};

// A program's message in the page's words: each option becomes the field
// that sets it, its placeholder goes, and the program's help is not
// pointed to. The file:line places are kept as they are.
export function pageWords(text) {
  let out = text.replace(/\s*Try 'nestprop --help' for more information\./g, '');
  out = out.replace(/--([a-z][a-z-]*)/g, (whole, option) => {
    const label = FIELD_LABELS[option];
    return label ? `the “${label}” field` : option.replace(/-/g, ' ');
  });
  // Placeholders left after a field's name.
  return out.replace(/(the “[^”]+” field)( (?:OFFSPRING,CANDIDATE\[,NEST\]|INDIVIDUAL,ROLE,BROOD|N1 N2|FILE|TABLE|VALUE|ROLE|CODE|DIR|LIST|RATE|K\/N|N|M|R))(?![A-Za-z0-9])/g, '$1');
}

// The field a usage error is about: its first option that is a field.
export function fieldOfMessage(text) {
  for (const match of text.matchAll(/--([a-z][a-z-]*)/g)) {
    if (OPTION_FIELDS[match[1]]) return OPTION_FIELDS[match[1]];
  }
  return null;
}

const folderOf = (file) => {
  const relative = file.webkitRelativePath || '';
  return relative.includes('/') ? relative.split('/').slice(0, -1).join('/') : '';
};

// Where every chosen file goes in the program's working folder, and the
// arguments that name them: { entries: [{ path, file }], paths: { kind:
// [path] }, nests: [name] }. Tables of one name from different places, and
// nests of one name from different folders, are kept apart; a set of nest
// files that cannot be told apart is refused, never merged.
export function layoutFiles(chosen) {
  const entries = [];
  const paths = {};
  const used = new Set();
  for (const kind of ['genotypes', 'families', 'frequencies', 'prior']) {
    const files = chosen[kind] || [];
    if (SINGLE_KINDS.has(kind) && files.length > 1) {
      throw new Error(`the “${FIELD_LABELS[kind]}” field takes one file, not ${files.length} (${files.map((f) => f.name).join(', ')})`);
    }
    paths[kind] = [];
    for (const file of files) {
      // PLINK's .bim and .fam (beside a .bed) and .map (beside a .ped) are
      // read with their table, found by the shared name: placed beside it,
      // never given as tables of their own.
      if (kind === 'genotypes' && /\.(bim|fam|map)$/i.test(file.name)) {
        used.add(file.name);
        entries.push({ path: file.name, file });
        continue;
      }
      let path = file.name;
      for (let n = 2; used.has(path); n++) path = `${kind}-${n}/${file.name}`;
      used.add(path);
      paths[kind].push(path);
      entries.push({ path, file });
    }
  }
  const nests = classicNests([...(chosen.nests || []), ...(chosen['nest-folders'] || [])]);
  for (const nest of nests) {
    for (const file of nest.files) entries.push({ path: `${nest.name}/${file.name}`, file });
  }
  for (const nest of nests) {
    if (used.has(nest.name)) throw new Error(`the nest folder ${nest.name} has the name of a chosen table: rename one of them`);
  }
  return { entries, paths, nests: nests.map((nest) => nest.name) };
}

// Classic nests: each folder holding the three files is a nest named by
// its folder (by its path from the chosen folder, where two folders share
// a name); files chosen loose, without a folder, are one nest named "nest".
export function classicNests(files) {
  const byFolder = new Map();
  for (const file of files) {
    if (!CLASSIC_NAMES.includes(file.name.toLowerCase())) continue;
    const folder = folderOf(file);
    if (!byFolder.has(folder)) byFolder.set(folder, []);
    byFolder.get(folder).push(file);
  }
  const nests = [];
  for (const [folder, group] of byFolder) {
    const names = group.map((file) => file.name.toLowerCase());
    const twice = names.find((name, i) => names.indexOf(name) !== i);
    if (twice) {
      throw new Error(folder ? `the nest folder ${folder} holds ${twice} twice` :
        `the nest files hold ${twice} twice: each nest's three files must come from a folder of their own (choose its folder with “Nest folders”)`);
    }
    const missing = CLASSIC_NAMES.filter((name) => !names.includes(name));
    if (missing.length) {
      throw new Error(`${folder ? `the nest folder ${folder}` : 'the nest files'} lack${folder ? 's' : ''} ${missing.join(' and ')}: a nest needs all three files`);
    }
    nests.push({ folder, files: group });
  }
  // Named by the folder's own name, or its whole path where two share it.
  const last = (folder) => folder.split('/').pop() || 'nest';
  for (const nest of nests) {
    const shared = nests.filter((other) => last(other.folder) === last(nest.folder)).length > 1;
    nest.name = shared ? nest.folder.replace(/\//g, '-') || 'nest' : last(nest.folder);
  }
  return nests.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

// The study's arguments, as a user would type them, from the paths of
// layoutFiles and the form's fields (texts, trimmed).
export function studyArguments(paths, nests, form) {
  const args = [];
  for (const path of paths.genotypes) args.push('--genotypes', path);
  for (const path of paths.families) args.push('--families', path);
  if (paths.frequencies.length) args.push('--frequencies', paths.frequencies[0]);
  if (paths.prior.length) args.push('--prior', paths.prior[0]);
  args.push(...commonArguments(form));
  if (form.familyColumns) args.push('--family-columns', form.familyColumns);
  if (form.candidateRole) args.push('--candidate-role', form.candidateRole);
  if (form.offspringRole) args.push('--offspring-role', form.offspringRole);
  if (form.layout && form.layout !== 'auto') args.push('--layout', form.layout);
  if (form.missing) args.push('--missing', form.missing);
  if (nests.length) args.push('--', ...nests);
  return args;
}

// Options that the study and the design share.
export function commonArguments(form) {
  const args = ['--seed', form.seed];
  if (form.tolerance) args.push('--tolerance', form.tolerance);
  if (form.sampleSizes) args.push('--sample-sizes', form.sampleSizes.split(/[\s,;]+/).filter(Boolean).join(','));
  return args;
}

// The design's arguments: the frequencies, or the first genotype table to
// compute them from; the prior; the design's own fields.
export function designArguments(paths, form) {
  const args = ['--design'];
  if (paths.frequencies.length) args.push('--frequencies', paths.frequencies[0]);
  else if (paths.genotypes.length) args.push('--frequencies-from', paths.genotypes[0]);
  else throw new Error('choose the frequencies (with the sample sizes) or a genotype table to plan from');
  if (paths.prior.length) args.push('--prior', paths.prior[0]);
  args.push(...commonArguments(form));
  for (const name of ['offspring', 'loci', 'proportions', 'replicates', 'untyped', 'typing-errors']) {
    if (form[name]) args.push(`--${name}`, form[name]);
  }
  return args;
}

// Options before the nests ("--" ends the options).
export function withOptions(args, ...options) {
  const end = args.indexOf('--');
  return end < 0 ? [...args, ...options] : [...args.slice(0, end), ...options, ...args.slice(end)];
}

// Design shards' runs files as one: the first header, then every row.
export function joinRuns(texts) {
  let joined = '';
  for (const text of texts) {
    const end = text.indexOf('\n');
    joined += joined === '' ? text : text.slice(end + 1);
  }
  return joined;
}

const FAMILY_WORDS = /^(?:.*(?:offspring|offid|seed|chick|pup|juvenile|progeny|mother|dam|father|sire|parent|candidate|brood|clutch|litter|cluster|nest)|(?:type|role|status))(?:id)?$/;

// The kind of a dropped file, from its name and its first lines: a classic
// nest file by its name; a families table by a header of family words; a
// prior by its 101 numbers; frequencies by a locus,allele,frequency header
// or rows of fractions; the rest genotype tables, which the program checks.
export function kindOfText(name, text) {
  const lower = name.toLowerCase();
  if (CLASSIC_NAMES.includes(lower)) return 'nests';
  const lines = text.replace(/^\uFEFF/, '').split(/\r\n|\r|\n/).filter((line) => line.trim() !== '');
  const cells = (line) => line.split(/[,;\t]|\s+/).map((cell) => cell.trim().replace(/^"|"$/g, '')).filter((cell) => cell !== '');
  const header = lines.length ? cells(lines[0]).map((cell) => cell.toLowerCase().replace(/[._\- ]/g, '')) : [];
  const allCells = lines.flatMap(cells);
  const numbers = allCells.filter((cell) => /^-?\d*\.?\d+(?:e-?\d+)?$/i.test(cell));
  if (allCells.length > 0 && numbers.length === allCells.length && numbers.length === 101) return 'prior';
  if (header.includes('frequency') || header.includes('freq')) return 'frequencies';
  if (header.length >= 2 && header.length <= 8 && header.filter((cell) => FAMILY_WORDS.test(cell)).length >= 2) return 'families';
  // Two rows a locus: sizes, then their frequencies (fractions).
  const fraction = (cell) => Number(cell) > 0 && Number(cell) < 1;
  const fractionRows = lines.filter((line, i) => i % 2 === 1).every((line) => {
    const row = cells(line);
    return row.filter(fraction).length >= Math.max(1, row.length - 1);
  });
  if (lines.length >= 2 && fractionRows) return 'frequencies';
  return 'genotypes';
}
