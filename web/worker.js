// One job in a fresh instance of the program's module: the job's files
// written into its memory, the program's main run on the job's arguments,
// its lines posted as they come, and the files asked for posted back.
// (The module's factory, createNestprop, is placed before this at build.)
// A file's folders under the working folder: mkdirTree builds from the
// root whatever path it is given, so it is given the whole path.
function mkdirs(FS, path) {
  const folder = path.split('/').slice(0, -1).join('/');
  if (folder) FS.mkdirTree(`/study/${folder}`);
}

function collect(FS, path, files) {
  let stat;
  try { stat = FS.stat(path); } catch { return; }
  if (FS.isDir(stat.mode)) {
    for (const name of FS.readdir(path)) {
      if (name !== '.' && name !== '..') collect(FS, `${path}/${name}`, files);
    }
  } else {
    files.push([path, FS.readFile(path)]);
  }
}

self.onmessage = async (event) => {
  const job = event.data;
  const post = (message, transfer) => self.postMessage({ id: job.id, ...message }, transfer || []);
  try {
    const program = await createNestprop({
      noInitialRun: true,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(job.module, imports).then((instance) => receive(instance, job.module),
          (error) => post({ kind: 'failed', message: `the program could not start: ${error.message}` }));
        return {};
      },
      print: (text) => post({ kind: 'line', stream: 'out', text }),
      printErr: (text) => post({ kind: 'line', stream: 'err', text }),
    });
    const FS = program.FS;
    FS.mkdirTree('/study');
    FS.chdir('/study');
    for (const file of job.files) {
      mkdirs(FS, file.path);
      FS.writeFile(file.path, new Uint8Array(file.data));
    }
    const status = program.callMain(job.args);
    const files = [];
    for (const path of job.collect) collect(FS, path, files);
    post({ kind: 'done', status, files }, files.map(([, data]) => data.buffer));
  } catch (error) {
    post({ kind: 'failed', message: String((error && error.message) || error) });
  }
};
