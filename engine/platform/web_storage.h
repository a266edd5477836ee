#pragma once
// The browser's storage of the web build: the data folder (settings.db, analytics.db) is an
// IndexedDB file system, read back before the program starts (engine/platform/web/storage.js)
// and written back when a save asks for it. On the desktop the files are the storage and
// Persist does nothing.
namespace rr {

class WebStorage {
public:
    // The data folder on the web.
    static constexpr const char* kDataDir = "/data";
    // Writes the data folder back to IndexedDB, without waiting: one sync at a time, and a request
    // during one makes one more after it, so the last save always reaches storage. Each finished
    // sync counts in the page's window.ramrun.syncs.
    static void Persist();
};

} // namespace rr
