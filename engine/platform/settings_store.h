#pragma once
// Persistent settings: integer and float values by key, one SQLite database (DIR/settings.db).
//
// - Every Set is visible to Get at once (an in-memory cache); nothing touches the disk until
//   Flush (or Close), which writes all pending changes in one transaction, so a crash leaves
//   either the old or the new set of values, never half of it.
// - Each key has a kind, int or float, fixed by the last Set. GetInt of a float key and GetFloat
//   of an int key return the caller's default, as an absent key does: a value is never
//   reinterpreted as the other kind.
// - Used without Open (tests of other parts), the store works in memory only: values live until
//   DeleteAll or the end of the process, and Flush writes nothing.
// - A store that cannot be opened or read (not a database, a settings table of another shape, a
//   row of an unknown kind or a value out of range, a file we may not read) is renamed aside as
//   settings.db.broken-YYYYMMDD-HHMMSS (with its -wal/-shm files), one error line names the file
//   and the reason, and a fresh store is used. Nothing else in the folder is touched.
// - The file is checked whole on open (integrity_check: a damaged index is damage too).
// - A store that can be read but not written (read-only folder) still gives its values. A write
//   that fails (disk full, read-only) is logged once with the reason as the file system tells it
//   (a data folder that is a file, a read-only mount); the values stay pending in memory and are
//   written at the next Flush that succeeds. A failure at Close says the changes are lost.
// - Several copies of the game may share one folder: the table is made only if missing, inside a
//   transaction; a write waits up to two seconds for another copy that holds the file, and says
//   so when it gives up.
// Main thread only.
#include "engine/platform/data_dir.h"

#include <string>
#include <string_view>

namespace rr {

class SettingsStore {
public:
    // Opens (or creates) DIR/settings.db, creating DIR if needed, and loads every value. Never
    // fails (see above). Opening while open flushes and closes the current store first. The store
    // then holds what the file holds: values set in memory-only use are dropped (only changes
    // that a failed Close could not write to this same file are kept for it).
    static void Open(const std::string& dataDir);
    // Flushes, then closes. The values stay readable in memory; pending changes are lost at exit
    // unless Close (or Flush) ran.
    static void Close();
    // Between Open and Close (even while the file cannot be written for now).
    static bool isOpen();
    // The database file in use ("" when in memory only).
    static const std::string& path();

    static int   GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void  SetInt(std::string_view key, int value);
    // NaN is refused with a warning (the key keeps its value): SQLite cannot store it.
    static void SetFloat(std::string_view key, float value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    // Deletes every key (durable at the next Flush).
    static void DeleteAll();
    // Writes pending changes durably, in one transaction.
    static void Flush();
};

} // namespace rr
