/*
 * Runs SQL on one SQLite connection through prepared statements and scoped transactions, and
 * renames a damaged database file out of the way. A SqliteStatement borrows the connection's
 * handle to prepare its SQL, then goes through Bind, Step and the column readers, with Reset
 * before another run. Failures surface as return values or a sticky flag, not exceptions. A
 * SqliteTransaction holds a reference to its SqliteDb, so the database must outlive it.
 */
#include "engine/platform/sqlite_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace rr {

SqliteDb::~SqliteDb() { Close(); }

bool SqliteDb::Open(const std::string& path, std::string& error) {
    Close();
    const int rc = sqlite3_open_v2(path.c_str(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; its message must be copied
        // before Close frees it.
        error = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    // Reading the schema is what tells a file that is not a database.
    if (path != ":memory:" && !Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", error)) {
        Close();
        return false;
    }
    return true;
}

void SqliteDb::Close() {
    // With close_v2, a statement still alive delays the real close until it is finalized.
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteDb::Exec(const char* sql, std::string& error) {
    char*     message = nullptr;
    const int rc      = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return true;
    error = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return false;
}

std::string SqliteDb::LastError() const { return m_db ? sqlite3_errmsg(m_db) : "database not open"; }

int64_t SqliteDb::Changes() const { return m_db ? sqlite3_changes64(m_db) : 0; }

bool SqliteDb::LastFailureIsDamage() const {
    if (!m_db) return false;
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xff gives 11, SQLITE_CORRUPT.
    const int primary = sqlite3_errcode(m_db) & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

SqliteStatement::SqliteStatement(const SqliteDb& db, const char* sql) {
    if (!db.handle() || sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt   = nullptr;
        m_failed = true;
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
    if (m_stmt) sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}
SqliteStatement& SqliteStatement::Bind(int index, double value) {
    if (m_stmt) sqlite3_bind_double(m_stmt, index, value);
    return *this;
}
SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not live until Step.
    if (m_stmt) sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}
SqliteStatement& SqliteStatement::Bind(int index, const std::optional<int64_t>& value) {
    if (!m_stmt) return *this;
    if (value) sqlite3_bind_int64(m_stmt, index, *value);
    else sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool SqliteStatement::Step() {
    if (!m_stmt) return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    // Reset leaves this flag set, so failed() covers every run of the statement.
    if (rc != SQLITE_DONE) m_failed = true;
    return false;
}

void SqliteStatement::Reset() {
    if (!m_stmt) return;
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps bindings; without this, a parameter not bound again would reuse its old
    // value.
    sqlite3_clear_bindings(m_stmt);
}

// Columns count from 0, unlike parameters, and may be read only after Step returned true.
int64_t     SqliteStatement::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
double      SqliteStatement::Real(int column) const { return sqlite3_column_double(m_stmt, column); }
std::string SqliteStatement::Text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The byte count is asked for after the text conversion, so it fits the UTF-8 form and keeps
    // embedded zeros. NULL becomes an empty string.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
}
std::optional<int64_t> SqliteStatement::OptionalInt(int column) const {
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(m_stmt, column);
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : m_db(db) {
    std::string ignored;
    // IMMEDIATE takes the write lock now, so a competing writer shows up here through began()
    // rather than midway.
    m_began = db.Exec("BEGIN IMMEDIATE", ignored);
}

SqliteTransaction::~SqliteTransaction() {
    if (m_began && !m_done) {
        std::string ignored;
        m_db.Exec("ROLLBACK", ignored);
    }
}

bool SqliteTransaction::Commit() {
    std::string ignored;
    if (!m_began || m_done) return false;
    // A failed COMMIT leaves m_done false, so Commit can be tried again or the destructor rolls
    // back.
    m_done = m_db.Exec("COMMIT", ignored);
    return m_done;
}

std::optional<std::string> MoveAsideDamaged(const std::string& path, std::string& error) {
    std::time_t now = std::time(nullptr);
    std::tm     tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string     aside = path + ".broken-" + stamp;
    std::error_code ec;
    // rename would silently replace an existing file, hence the search for a free name.
    for (int n = 2; std::filesystem::exists(aside, ec); ++n)
        aside = path + ".broken-" + stamp + "-" + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    // SQLite finds these files by the database name plus suffix, so they must follow it to keep
    // unmerged WAL changes readable.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = path + suffix;
        if (std::filesystem::exists(from, ec)) std::rename(from.c_str(), (aside + suffix).c_str());
    }
    return aside;
}

} // namespace rr
