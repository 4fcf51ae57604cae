// The page's one state, from which everything shown is rendered, and the
// page's elements by id. Every module of the page shares these.
import { FILE_KINDS } from './arguments.js';

export const $ = (id) => document.getElementById(id);

// The state of the page: everything shown is rendered from it.
export const state = {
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
