// The data folder of the web build (/data) in IndexedDB, through Emscripten's IDBFS: mounted and
// read back before main runs (a run dependency holds the start), written back on request
// (WebStorage::Persist after each save). Without IndexedDB (a private window that refuses it) the
// game still runs; its progress then lasts as long as the page, and the log says so once.
(function () {
  var page = (typeof window !== 'undefined') ? window : {};
  page.ramrun = page.ramrun || { log: [] };
  page.ramrun.syncs = page.ramrun.syncs || 0;
  var syncing = false, again = false, failed = false;

  function persist() {
    if (failed) return;
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) {
        failed = true;
        err('storage: cannot write the saves to IndexedDB (' + error + '); progress lasts until the page closes');
        return;
      }
      page.ramrun.syncs++;
      if (again) { again = false; persist(); }
    });
  }
  Module.ramrunPersist = persist;

  function mount() {
    FS.mkdir('/data');
    try {
      FS.mount(IDBFS, {}, '/data');
    } catch (e) {
      failed = true;
      err('storage: no IndexedDB (' + e + '); progress lasts until the page closes');
      return;
    }
    addRunDependency('ramrun-storage');
    FS.syncfs(true, function (error) {
      if (error) {
        // A store that cannot be read starts fresh, as a missing one does.
        err('storage: cannot read the saves from IndexedDB (' + error + '); starting fresh');
      }
      removeRunDependency('ramrun-storage');
    });
  }
  if (!Module.preRun) Module.preRun = [];
  else if (typeof Module.preRun === 'function') Module.preRun = [Module.preRun];
  Module.preRun.push(mount);
})();
