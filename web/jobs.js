// Jobs and workers: the program's module compiled once, and each job run
// in a fresh instance of it in a Web Worker, a few workers at a time.
import { state } from './state.js';

// Placed here by the build: the worker's script (the module's factory and
// worker.js) and the module's WebAssembly, in base 64.
const WORKER_SOURCE = '@WORKER_SOURCE@';
const WASM_BASE64 = '@WASM_BASE64@';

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
export function stopWorkers() {
  for (const worker of workers) worker.terminate();
  workers = [];
}

// Runs `jobs` on `count` workers, each job in a fresh instance; `onLine`
// gets the program's lines as they come, `onDone` each job's result.
// Resolves with the results in job order; rejects when a job fails.
export async function runJobs(jobs, count, onLine, onDone) {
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
