#pragma once
// A thin SQLite wrapper for the engine's own databases (the analytics queue) and the collector:
// one connection, prepared statements that bind their values (text from outside never becomes
// part of a statement) and finalize themselves, and transactions that roll back unless committed.
// A connection is used by one thread at a time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace rr {

// Moves a damaged database file and its -wal/-shm companions aside as "PATH.broken-<local time>"
// (with "-2", "-3", ... when that name is taken), so a fresh file can take its place and nothing
// saved is lost. Returns the new name of the file, or nothing with `error` set when the file itself
// cannot be moved.
std::optional<std::string> MoveAsideDamaged(const std::string& path, std::string& error);

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&)            = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (or creates) `path` in WAL mode with a busy timeout; ":memory:" for a database in
    // memory. False with `error` set when it cannot be opened or is not a database.
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs statements without parameters (schema, pragmas). False with `error` set on failure.
    bool        Exec(const char* sql, std::string& error);
    std::string LastError() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t Changes() const;
    // True when the last failure says the file is not a database or is damaged.
    bool     LastFailureIsDamage() const;
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement(const SqliteDb& db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&)            = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return m_stmt != nullptr; }

    // Parameters count from 1, as in SQLite.
    SqliteStatement& Bind(int index, int64_t value);
    SqliteStatement& Bind(int index, double value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, const std::optional<int64_t>& value); // nullopt binds NULL
    // One step: true while a row is there (Row), false when done or failed (see failed()).
    bool Step();
    bool failed() const { return m_failed; }
    // Resets for another run with new bindings.
    void Reset();

    int64_t                Int(int column) const;
    double                 Real(int column) const;
    std::string            Text(int column) const;
    std::optional<int64_t> OptionalInt(int column) const;

private:
    sqlite3_stmt* m_stmt   = nullptr;
    bool          m_failed = false;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless Commit succeeded.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&)            = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool began() const { return m_began; }
    bool Commit();

private:
    SqliteDb& m_db;
    bool      m_began = false, m_done = false;
};

} // namespace rr
