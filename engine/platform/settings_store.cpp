#include "engine/platform/settings_store.h"

#include "engine/core/log.h"
#include "engine/platform/sqlite_db.h"
#include "engine/platform/web_storage.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

namespace rr {
namespace {

enum class Kind { Int, Float };

// How long a write waits for another copy of the game that holds the file.
constexpr int kBusyMilliseconds = 2000;

struct Value {
    Kind  kind = Kind::Int;
    int   i    = 0;
    float f    = 0.0f;
};

using ValueMap   = std::map<std::string, Value, std::less<>>;
using PendingMap = std::map<std::string, std::optional<Value>, std::less<>>; // nullopt: delete

// How a try to open or write the database went. Damaged means the file itself is bad and must be
// set aside; Failed means the file may be fine but cannot be used now (read-only folder, disk
// full, locked by another process): keep the values in memory and try again later.
enum class Outcome { Ok, Damaged, Failed };

struct Result {
    Outcome     outcome = Outcome::Ok;
    std::string reason;
};

Result Ok() { return {}; }
Result Damaged(std::string why) { return {Outcome::Damaged, std::move(why)}; }
Result Failed(std::string why) { return {Outcome::Failed, std::move(why)}; }

bool IsDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

Result FromSqlite(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return Failed("another copy of the game is using it (" + std::string(sqlite3_errstr(rc)) + ")");
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // "unable to open database file" alone does not tell the player what to fix.
    if (const int sys = db ? sqlite3_system_errno(db) : 0; sys != 0) why += std::string(": ") + std::strerror(sys);
    return IsDamageCode(rc) ? Damaged(std::move(why)) : Failed(std::move(why));
}

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&)            = delete;
    Statement& operator=(const Statement&) = delete;

    int           prepareCode() const { return m_rc; }
    sqlite3_stmt* get() const { return m_stmt; }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int         Step() { return sqlite3_step(m_stmt); }
    std::string Text(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int           m_rc   = SQLITE_OK;
};

// Runs one statement that returns nothing of interest.
int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Checks that the settings table, when there is one, has exactly the columns this store writes.
// Returns Ok with `exists` false when the table is absent.
Result CheckSchema(sqlite3* db, bool& exists) {
    exists = false;
    {
        Statement q(db, "SELECT type FROM sqlite_master WHERE name = 'settings'");
        if (q.prepareCode() != SQLITE_OK) return FromSqlite(db, q.prepareCode());
        int rc = q.Step();
        if (rc == SQLITE_DONE) return Ok();
        if (rc != SQLITE_ROW) return FromSqlite(db, rc);
        if (q.Text(0) != "table") return Damaged("\"settings\" is a " + q.Text(0) + ", not a table");
    }
    exists = true;
    struct Column {
        const char* name;
        const char* type;
        bool        notNull;
        int         pk;
    };
    static constexpr Column kExpected[] = {
        {"key", "TEXT", false, 1}, {"kind", "TEXT", true, 0}, {"value", "NUMERIC", true, 0}};
    Statement q(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('settings') ORDER BY cid");
    if (q.prepareCode() != SQLITE_OK) return FromSqlite(db, q.prepareCode());
    size_t n  = 0;
    int    rc = SQLITE_OK;
    while ((rc = q.Step()) == SQLITE_ROW) {
        bool same = n < std::size(kExpected);
        if (same) {
            const Column& c = kExpected[n];
            same            = q.Text(0) == c.name && sqlite3_stricmp(q.Text(1).c_str(), c.type) == 0 &&
                   sqlite3_column_int(q.get(), 3) == c.pk && (!c.notNull || sqlite3_column_int(q.get(), 2) != 0);
        }
        if (!same)
            return Damaged("the settings table has other columns than (key TEXT PRIMARY KEY, "
                           "kind TEXT NOT NULL, value NUMERIC NOT NULL)");
        ++n;
    }
    if (rc != SQLITE_DONE) return FromSqlite(db, rc);
    if (n != std::size(kExpected))
        return Damaged("the settings table has other columns than (key TEXT PRIMARY KEY, "
                       "kind TEXT NOT NULL, value NUMERIC NOT NULL)");
    return Ok();
}

// Reads every row. A row that this store could not have written makes the whole file damaged:
// guessing what it meant could hand the game a wrong value.
Result ReadRows(sqlite3* db, ValueMap& out) {
    Statement q(db, "SELECT key, kind, value, typeof(key), typeof(value) FROM settings");
    if (q.prepareCode() != SQLITE_OK) return FromSqlite(db, q.prepareCode());
    int rc = SQLITE_OK;
    while ((rc = q.Step()) == SQLITE_ROW) {
        const std::string key       = q.Text(0);
        const std::string kind      = q.Text(1);
        const std::string keyType   = q.Text(3);
        const std::string valueType = q.Text(4);
        if (keyType != "text") return Damaged("a row has a key of type " + keyType);
        Value v;
        if (kind == "int") {
            const sqlite3_int64 n = sqlite3_column_int64(q.get(), 2);
            if (valueType != "integer" || n < INT_MIN || n > INT_MAX)
                return Damaged("the int value of key " + Quoted(key) + " is not a 32-bit integer");
            v.kind = Kind::Int;
            v.i    = static_cast<int>(n);
        } else if (kind == "float") {
            // The NUMERIC column stores a whole-number float as an integer.
            const double d = sqlite3_column_double(q.get(), 2);
            if ((valueType != "real" && valueType != "integer") || (std::isfinite(d) && std::fabs(d) > FLT_MAX))
                return Damaged("the float value of key " + Quoted(key) + " is not a float");
            v.kind = Kind::Float;
            v.f    = static_cast<float>(d);
        } else {
            return Damaged("key " + Quoted(key) + " has the unknown kind " + Quoted(kind));
        }
        out[key] = v;
    }
    if (rc != SQLITE_DONE) return FromSqlite(db, rc);
    return Ok();
}

// True when the file starts as every SQLite 3 database does (or cannot be read, which SQLite
// then reports itself).
bool HasDatabaseHeader(const std::string& path) {
    static constexpr char kMagic[] = "SQLite format 3"; // with its NUL: 16 bytes
    std::FILE*            f        = std::fopen(path.c_str(), "rb");
    if (!f) return true;
    char         head[sizeof kMagic] = {};
    const size_t n                   = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

class Store {
public:
    ~Store() {
        if (m_db) sqlite3_close_v2(m_db);
    }

    void Open(const std::string& dataDir) {
        if (m_bound) Close();
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec); // a failure shows when the file is opened
        m_folderError          = ec ? ec.message() : std::string();
        const std::string path = (std::filesystem::path(dataDir) / "settings.db").string();
        // Changes that a failed Close could not write to this same file are kept for it; anything
        // else in memory was never meant for this file.
        if (path != m_pendingFor) {
            m_pending.clear();
            m_wipe = false;
            m_cache.clear();
        }
        m_pendingFor   = path;
        m_path         = path;
        m_bound        = true;
        m_failureShown = false;
        Connect();
    }

    void Close() {
        if (!m_bound) return;
        Flush(true);
        CloseDb(); // checkpoints the journal into the file
        m_bound = false;
        m_path.clear();
        // Only changes that could not be written stay meant for the file; later ones are memory only.
        if (m_pending.empty() && !m_wipe) m_pendingFor.clear();
    }

    bool               isOpen() const { return m_bound; }
    const std::string& path() const { return m_path; }

    const Value* Find(std::string_view key) const {
        auto it = m_cache.find(key);
        return it == m_cache.end() ? nullptr : &it->second;
    }

    void Set(std::string_view key, const Value& v) {
        m_cache.insert_or_assign(std::string(key), v);
        m_pending.insert_or_assign(std::string(key), v);
    }

    void Delete(std::string_view key) {
        if (auto it = m_cache.find(key); it != m_cache.end()) m_cache.erase(it);
        m_pending.insert_or_assign(std::string(key), std::nullopt);
    }

    void DeleteAll() {
        m_cache.clear();
        m_pending.clear();
        m_wipe = true;
    }

    // `closing`: the last try before the store closes; a failure then is said as final.
    void Flush(bool closing = false) {
        if (!m_bound || (m_pending.empty() && !m_wipe)) return;
        if (!m_db || m_readOnly) {
            CloseDb();
            Connect();
            if (!m_db || m_readOnly) {
                // Connect has said why, and promised a later try that closing will not make.
                if (closing)
                    LogError("The settings changes of this session could not be saved to " + m_path + " (" +
                             (m_lastReason.empty() ? "it cannot be written" : m_lastReason) + ")");
                return;
            }
        }
        Result r = Write();
        if (r.outcome == Outcome::Damaged) {
            // The file went bad under us: set it aside and write everything we hold to a fresh one.
            SetAside(r.reason);
            if (m_db) {
                m_wipe = false;
                for (const auto& [k, v] : m_cache) m_pending.insert_or_assign(k, v);
                r = Write();
            }
        }
        if (r.outcome == Outcome::Ok) {
            m_pending.clear();
            m_wipe         = false;
            m_failureShown = false;
            WebStorage::Persist(); // in a browser the file reaches storage only now
        } else if (m_db) {
            if (std::string why = FolderProblem();
                !why.empty() && (r.reason.find("readonly") != std::string::npos ||
                                 r.reason.find("unable to open") != std::string::npos ||
                                 r.reason.find("disk I/O") != std::string::npos))
                r.reason = why;
            m_lastReason = r.reason;
            if (closing)
                LogError("The settings changes of this session could not be saved to " + m_path + " (" + r.reason +
                         ")");
            else
                ShowFailure("Cannot save the settings to " + m_path + " (" + r.reason +
                            "); the changes are kept in memory and saved at the next try");
        }
    }

private:
    // What keeps us from writing the store, seen from the file system ("" when nothing is seen):
    // a data folder that could not be made, is a file, is on a read-only mount or is not ours.
    std::string FolderProblem() const {
        const std::filesystem::path file(m_path);
        const std::string           folder = file.parent_path().empty() ? "." : file.parent_path().string();
        struct stat                 st {};
        if (::stat(folder.c_str(), &st) != 0) {
            const std::string why = std::strerror(errno);
            return "the data folder " + folder + " cannot be made: " + (m_folderError.empty() ? why : m_folderError);
        }
        if (!S_ISDIR(st.st_mode)) return "the data folder " + folder + " is a file: " + std::strerror(ENOTDIR);
        struct statvfs fs {};
        if (::statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
            return "the data folder " + folder + " is on a read-only file system: " + std::strerror(EROFS);
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return "the data folder " + folder + " cannot be written: " + std::strerror(errno);
        if (::access(m_path.c_str(), F_OK) == 0 && ::access(m_path.c_str(), W_OK) != 0)
            return m_path + " cannot be written: " + std::strerror(errno);
        return {};
    }

    void ShowFailure(const std::string& line) {
        if (m_failureShown) return;
        m_failureShown = true;
        LogError(line);
    }

    // Opens the file and loads it; on damage sets it aside and starts a fresh one; on any other
    // failure leaves the store in memory (m_db null) to be tried again at the next Flush.
    void Connect() {
        ValueMap rows;
        Result   r = TryOpen(rows);
        if (r.outcome == Outcome::Damaged) {
            SetAside(r.reason);
            if (!m_db) return;
            rows.clear();
        } else if (r.outcome == Outcome::Failed) {
            // SQLite's own words for a folder we cannot write in are often beside the point
            // ("No such file or directory" for a read-only mount): say what is wrong with it.
            if (std::string why = FolderProblem(); !why.empty()) r.reason = why;
            // Perhaps it can still be read (a read-only folder): the game then keeps its progress.
            rows.clear();
            Result ro = TryOpenReadOnly(rows);
            if (ro.outcome == Outcome::Damaged) {
                SetAside(ro.reason);
                if (!m_db) return;
                rows.clear();
            } else if (ro.outcome == Outcome::Ok) {
                m_lastReason = r.reason;
                ShowFailure("Cannot write the settings store " + m_path + " (" + r.reason +
                            "); its values are read, changes are kept in memory and saved when it can be written");
            } else {
                m_lastReason = r.reason;
                ShowFailure("Cannot open the settings store " + m_path + " (" + r.reason +
                            "); using memory only, saving is tried again later");
                return;
            }
        }
        // What the file holds, overlaid with the changes not yet written.
        ValueMap merged = m_wipe ? ValueMap{} : std::move(rows);
        for (const auto& [k, v] : m_pending) {
            if (v) merged.insert_or_assign(k, *v);
            else if (auto it = merged.find(k); it != merged.end()) merged.erase(it);
        }
        m_cache = std::move(merged);
    }

    void CloseDb() {
        if (m_db) sqlite3_close_v2(m_db);
        m_db       = nullptr;
        m_readOnly = false;
    }

    // Reads without creating -wal/-shm files, which a read-only folder does not allow. Leaves
    // m_db open (read-only) on success only.
    Result TryOpenReadOnly(ValueMap& rows) {
        if (::access(m_path.c_str(), F_OK) != 0) return Failed("no file");
        std::string uri = "file:";
        for (char c : m_path) {
            if (c == '%' || c == '?' || c == '#') {
                static constexpr char kHex[] = "0123456789ABCDEF";
                uri += '%';
                uri += kHex[(static_cast<unsigned char>(c) >> 4) & 15];
                uri += kHex[static_cast<unsigned char>(c) & 15];
            } else {
                uri += c;
            }
        }
        uri += "?immutable=1";
        sqlite3* db     = nullptr;
        int      rc     = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        bool     exists = false;
        Result   r      = rc == SQLITE_OK ? CheckSchema(db, exists) : FromSqlite(db, rc);
        if (r.outcome == Outcome::Ok && exists) r = ReadRows(db, rows);
        if (r.outcome != Outcome::Ok) {
            sqlite3_close_v2(db);
            return r;
        }
        m_db       = db;
        m_readOnly = true;
        return r;
    }

    // Leaves m_db open on success only.
    Result TryOpen(ValueMap& rows) {
        struct stat st {};
        if (::stat(m_path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) return Damaged("it is not a regular file");
            // Caught before SQLite opens it: SQLite would delete a -wal file lying beside it.
            if (st.st_size > 0 && !HasDatabaseHeader(m_path)) return Damaged("file is not a database");
        }
        sqlite3* db  = nullptr;
        int      rc  = sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        Result   r   = Ok();
        bool     wal = false;
        if (rc != SQLITE_OK) {
            r = FromSqlite(db, rc);
            if (std::string why = FolderProblem(); !why.empty()) r = Failed(why);
            // A file that is there but that we may not read is as good as damaged.
            if (::access(m_path.c_str(), F_OK) == 0 && ::access(m_path.c_str(), R_OK) != 0)
                r = Damaged(std::string("it cannot be read: ") + std::strerror(errno));
        } else {
            r = Prepare(db, rows, wal);
        }
        if (r.outcome != Outcome::Ok) {
            sqlite3_close_v2(db);
            return r;
        }
        m_db       = db;
        m_readOnly = false;
        m_wal      = wal; // when not, Write asks again
        return r;
    }

    static Result Prepare(sqlite3* db, ValueMap& rows, bool& wal) {
        sqlite3_busy_timeout(db, kBusyMilliseconds); // another copy of the game may be writing
        // Everything is checked before anything is written, so a damaged file is set aside as it
        // was. The full check, not quick_check: that one misses a damaged index, and the store is
        // small enough for the full one to cost nothing.
        {
            Statement q(db, "PRAGMA integrity_check(1)");
            if (q.prepareCode() != SQLITE_OK) return FromSqlite(db, q.prepareCode());
            int rc = q.Step();
            if (rc != SQLITE_ROW) return FromSqlite(db, rc);
            if (q.Text(0) != "ok") return Damaged("integrity check: " + q.Text(0));
        }
        bool   exists = false;
        Result r      = CheckSchema(db, exists);
        if (r.outcome != Outcome::Ok) return r;
        if (exists) {
            r = ReadRows(db, rows);
            if (r.outcome != Outcome::Ok) return r;
        }
        // A store that can be read but not written (read-only folder) still gives the game its
        // values; the write failure shows at Flush, which asks for WAL again.
        wal = SetJournalMode(db);
        if (!exists) {
            // Another copy of the game may be making the table at this moment: make it only if it
            // is still missing, under the write lock, and read what the other may have put in.
            int rc = Exec(db, "BEGIN IMMEDIATE");
            if (rc != SQLITE_OK) return FromSqlite(db, rc);
            rc = Exec(db, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, "
                          "kind TEXT NOT NULL CHECK (kind IN ('int','float')), value NUMERIC NOT NULL)");
            r  = rc == SQLITE_OK ? CheckSchema(db, exists) : FromSqlite(db, rc);
            if (r.outcome == Outcome::Ok) r = ReadRows(db, rows);
            if (r.outcome == Outcome::Ok && (rc = Exec(db, "COMMIT")) != SQLITE_OK) r = FromSqlite(db, rc);
            if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
            if (r.outcome != Outcome::Ok) rows.clear();
            return r;
        }
        return Ok();
    }

    // WAL: a commit is one append to the journal, and a crash mid-write leaves the last
    // committed state. synchronous=FULL: Flush promises durability, and NORMAL in WAL mode may
    // drop the last commits on a power cut; Flush runs rarely (at level ends), so the extra sync
    // costs nothing a player could notice.
    static bool SetJournalMode(sqlite3* db) {
        Statement  q(db, "PRAGMA journal_mode=WAL");
        const bool wal = q.prepareCode() == SQLITE_OK && q.Step() == SQLITE_ROW && q.Text(0) == "wal";
        Exec(db, "PRAGMA synchronous=FULL");
        return wal;
    }

    // Writes the pending changes in one transaction; on failure nothing is written.
    Result Write() {
        if (!m_wal) m_wal = SetJournalMode(m_db);
        int rc = Exec(m_db, "BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) return FromSqlite(m_db, rc);
        Result r = WriteRows();
        if (r.outcome == Outcome::Ok) {
            rc = Exec(m_db, "COMMIT");
            if (rc != SQLITE_OK) r = FromSqlite(m_db, rc);
        }
        if (!sqlite3_get_autocommit(m_db)) Exec(m_db, "ROLLBACK");
        return r;
    }

    Result WriteRows() {
        if (m_wipe) {
            int rc = Exec(m_db, "DELETE FROM settings");
            if (rc != SQLITE_OK) return FromSqlite(m_db, rc);
        }
        Statement upsert(m_db, "INSERT INTO settings(key, kind, value) VALUES (?1, ?2, ?3) "
                               "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
        Statement remove(m_db, "DELETE FROM settings WHERE key = ?1");
        if (upsert.prepareCode() != SQLITE_OK) return FromSqlite(m_db, upsert.prepareCode());
        if (remove.prepareCode() != SQLITE_OK) return FromSqlite(m_db, remove.prepareCode());
        for (const auto& [key, value] : m_pending) {
            Statement&    s  = value ? upsert : remove;
            sqlite3_stmt* st = s.get();
            sqlite3_reset(st);
            sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            if (value) {
                sqlite3_bind_text(st, 2, value->kind == Kind::Int ? "int" : "float", -1, SQLITE_STATIC);
                if (value->kind == Kind::Int) sqlite3_bind_int(st, 3, value->i);
                else sqlite3_bind_double(st, 3, static_cast<double>(value->f));
            }
            int rc = s.Step();
            if (rc != SQLITE_DONE) return FromSqlite(m_db, rc);
        }
        return Ok();
    }

    // Closes the damaged file, moves it (and its journal files) aside, and opens a fresh one.
    // Nothing but this store's own files is touched.
    void SetAside(const std::string& reason) {
        CloseDb();
        std::string why;
        const auto  moved = MoveAsideDamaged(m_path, why);
        if (!moved) {
            ShowFailure("The settings store " + m_path + " is damaged (" + reason + ") and cannot be moved aside (" +
                        why + "); using memory only");
            return;
        }
        const std::string& aside = *moved;
        ValueMap           rows;
        Result             r = TryOpen(rows);
        if (r.outcome != Outcome::Ok) {
            ShowFailure("The settings store " + m_path + " was damaged (" + reason + "), moved aside as " + aside +
                        ", and a fresh one cannot be made (" + r.reason + "); using memory only");
            return;
        }
        LogError("The settings store " + m_path + " was damaged (" + reason + "); moved it aside as " + aside +
                 " and started a fresh one");
    }

    sqlite3*    m_db = nullptr;
    std::string m_path;
    std::string m_folderError; // why the data folder could not be made, if it could not
    std::string m_pendingFor;  // the file m_pending is meant for
    bool        m_bound        = false;
    bool        m_wal          = false; // the connection is in WAL mode
    bool        m_readOnly     = false; // the connection only reads (the file cannot be written)
    bool        m_wipe         = false; // DeleteAll since the last successful write
    bool        m_failureShown = false;
    std::string m_lastReason; // why the last try to open or write failed
    ValueMap    m_cache;
    PendingMap  m_pending;
};

Store& S() {
    static Store s;
    return s;
}

} // namespace

void               SettingsStore::Open(const std::string& dataDir) { S().Open(dataDir); }
void               SettingsStore::Close() { S().Close(); }
bool               SettingsStore::isOpen() { return S().isOpen(); }
const std::string& SettingsStore::path() { return S().path(); }

int SettingsStore::GetInt(std::string_view key, int defaultValue) {
    const Value* v = S().Find(key);
    return v && v->kind == Kind::Int ? v->i : defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) {
    const Value* v = S().Find(key);
    return v && v->kind == Kind::Float ? v->f : defaultValue;
}

void SettingsStore::SetInt(std::string_view key, int value) { S().Set(key, Value{Kind::Int, value, 0.0f}); }

void SettingsStore::SetFloat(std::string_view key, float value) {
    // SQLite stores NaN as NULL, which the table refuses: one such value would block every save.
    if (std::isnan(value)) {
        LogWarning("Settings: not storing NaN under key " + Quoted(key));
        return;
    }
    S().Set(key, Value{Kind::Float, 0, value});
}

bool SettingsStore::HasKey(std::string_view key) { return S().Find(key) != nullptr; }
void SettingsStore::DeleteKey(std::string_view key) { S().Delete(key); }
void SettingsStore::DeleteAll() { S().DeleteAll(); }
void SettingsStore::Flush() { S().Flush(); }

} // namespace rr
