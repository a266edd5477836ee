// The settings store: values survive a restart, files are checked on the disk itself, damaged
// files are set aside, and failed writes neither crash nor lose what is in memory.
#include "engine/platform/data_dir.h"
#include "engine/platform/settings_store.h"

#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace rr {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;

// Each store test works in a fresh temporary folder and looks at the result from two sides:
// through the store's own getters, often after a reopen, and through RowsOnDisk, which reads the
// file over a separate SQLite connection. SettingsStore is static and shared by the whole process,
// so the fixture closes and empties it after each test. Set-ups that would harm the test process
// run through InChild, which brings back an error text that is empty on success. LogCapture
// collects the store's error lines, and many tests count them exactly. The last test covers
// ResolveDataDir, which depends on environment variables.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The stream closes on return, so a store opened next sees all the
// bytes.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs SQL on a database file with a connection of its own.
void RunSql(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char*       err = nullptr;
    int         rc  = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied and the connection closed before the assertion, since a failing ASSERT
    // returns from here at once.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(h);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// kind is the store's own label, "int" or "float"; type is what SQLite reports as the storage
// class. A double holds any 32-bit int or float exactly, so value loses nothing.
struct Row {
    std::string key, kind, type;
    double      value;
};

// Every row as stored, read straight from the file.
std::vector<Row> RowsOnDisk(const fs::path& db) {
    std::vector<Row> rows;
    sqlite3*         h = nullptr;
    // Opened read-only so that looking at a missing file reports a failure instead of creating an
    // empty database.
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle must be
        // closed too.
        sqlite3_close(h);
        ADD_FAILURE() << "cannot open " << db;
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(h, "SELECT key, kind, typeof(value), value FROM settings ORDER BY key", -1, &st, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(h);
    // st stays null when the query could not be prepared, for example because the table is
    // missing; the result is then empty and the failure is already recorded.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        auto text = [&](int c) {
            // The length is passed along because a key may contain a NUL byte, at which a plain C
            // string would end.
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                               static_cast<size_t>(sqlite3_column_bytes(st, c)));
        };
        rows.push_back({text(0), text(1), text(2), sqlite3_column_double(st, 3)});
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return rows;
}

// The size test comes first, as the subtraction would wrap round for a string shorter than the
// tail.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// settings.db.broken-YYYYMMDD-HHMMSS
bool IsStampedName(const std::string& name) {
    const std::string prefix = "settings.db.broken-";
    // The stamp has 15 characters: 8 digits of date, a dash, 6 digits of time. The length must
    // match exactly, so a name with anything after the stamp is refused.
    if (name.size() != prefix.size() + 15 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = 0; i < 15; ++i) {
        const char c = name[prefix.size() + i];
        // Index 8 is the dash between date and time. The cast is needed because isdigit is
        // undefined for negative char values.
        if (i == 8 ? c != '-' : !std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Returns everything with the broken prefix, including "-wal" and "-shm" companions, so callers
// that want main files must filter. Directory order is unspecified, hence the sort.
std::vector<fs::path> BrokenFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("settings.db.broken-", 0) == 0) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs `body` in a child process (for set-ups that must not touch this process: another user,
// a file size limit, a crash). The body returns "" on success or what went wrong.
std::string InChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        std::string msg = body();
        if (write(fds[1], msg.data(), msg.size()) < 0) _exit(3);
        // _exit skips gtest and the destructors of static objects, which belong to the parent and
        // must not run a second time in the copy.
        _exit(msg.empty() ? 0 : 1);
    }
    // Once the child ends, no write end is left and the read loop stops; with this one open it
    // would wait forever.
    close(fds[1]);
    std::string msg;
    char        buf[512];
    ssize_t     n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // Waiting only after the pipe is drained avoids a deadlock with a child whose message fills
    // the pipe.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child died: " + msg;
    // Catches a child that failed without a text, such as exit code 3 when the write failed. A
    // body that calls _exit(0) itself counts as a success.
    if (WEXITSTATUS(status) != 0 && msg.empty()) return "child exited with " + std::to_string(WEXITSTATUS(status));
    return msg;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ramrun-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        db  = dir / "settings.db";
    }
    void TearDown() override {
        SettingsStore::Close();
        SettingsStore::DeleteAll(); // leave an empty memory store to the tests that follow
        std::error_code ec;
        // Some tests take the write permission off the folder, and without it the entries inside
        // could not be removed.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    // What was only in memory is gone after this, so a value read afterwards has been through the
    // file.
    void Reopen() {
        SettingsStore::Close();
        SettingsStore::Open(dir);
    }
    fs::path dir, db;
};

TEST_F(SettingsStoreTest, ValuesSurviveCloseAndOpenWithTheirKinds) {
    LogCapture log;
    SettingsStore::Open(dir);
    EXPECT_TRUE(SettingsStore::isOpen());
    EXPECT_EQ(SettingsStore::path(), db.string());
    SettingsStore::SetInt("Level", 7);
    SettingsStore::SetInt("Min", std::numeric_limits<int>::min());
    SettingsStore::SetInt("Max", std::numeric_limits<int>::max());
    // 0.1f has no exact binary form, but going from float to double and back changes no bit, so
    // the test can demand equality.
    SettingsStore::SetFloat("SkinProgress", 0.1f);
    SettingsStore::SetFloat("Whole", 2.0f); // a whole number must still come back as a float
    SettingsStore::SetFloat("Tiny", -1.5e-30f);
    SettingsStore::SetFloat("Huge", std::numeric_limits<float>::infinity());
    SettingsStore::SetInt("Changed", 1);
    SettingsStore::SetFloat("Changed", 3.25f); // the last Set decides the kind
    Reopen();

    EXPECT_EQ(SettingsStore::GetInt("Level"), 7);
    EXPECT_EQ(SettingsStore::GetInt("Min"), std::numeric_limits<int>::min());
    EXPECT_EQ(SettingsStore::GetInt("Max"), std::numeric_limits<int>::max());
    EXPECT_EQ(SettingsStore::GetFloat("SkinProgress"), 0.1f); // bit for bit
    EXPECT_EQ(SettingsStore::GetFloat("Whole"), 2.0f);
    // The value 2.0 could pass for an int; getting the default -1 shows that the stored kind
    // decides and not the look of the number.
    EXPECT_EQ(SettingsStore::GetInt("Whole", -1), -1);
    EXPECT_EQ(SettingsStore::GetFloat("Tiny"), -1.5e-30f);
    EXPECT_EQ(SettingsStore::GetFloat("Huge"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(SettingsStore::GetFloat("Changed"), 3.25f);
    EXPECT_EQ(SettingsStore::GetInt("Changed", -1), -1);
    SettingsStore::Close();
    EXPECT_FALSE(SettingsStore::isOpen());
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.err.empty()) << log.err.front();

    const std::vector<Row> rows = RowsOnDisk(db);
    // Nine Set calls but eight rows, since "Changed" was set twice and the second call replaced
    // both value and kind.
    ASSERT_EQ(rows.size(), 8u);
    for (const Row& r : rows) {
        const bool isFloat =
            r.key == "SkinProgress" || r.key == "Whole" || r.key == "Tiny" || r.key == "Huge" || r.key == "Changed";
        EXPECT_EQ(r.kind, isFloat ? "float" : "int") << r.key;
    }
    // Rows come sorted by key: Changed, Huge, Level, so Level is at index 2.
    EXPECT_EQ(rows[2].key, "Level");
    EXPECT_EQ(rows[2].type, "integer");
    EXPECT_EQ(rows[2].value, 7.0);
}

TEST_F(SettingsStoreTest, DefaultsForAbsentKeysAndForTheOtherKind) {
    SettingsStore::Open(dir);
    SettingsStore::SetInt("AnInt", 5);
    SettingsStore::SetFloat("AFloat", 0.5f);
    SettingsStore::Flush();
    struct Case {
        const char* key;
        int         intDefault;
        float       floatDefault;
        int         wantInt;
        float       wantFloat;
        bool        has;
    };
    // Each row reads one key both ways with different defaults, so it shows whether a result came
    // from the store or from the default. For "AnInt", GetInt gives the stored 5 and GetFloat the
    // default 9.0.
    const Case cases[] = {
        {"Absent", 10000, 0.25f, 10000, 0.25f, false},
        {"AnInt", 42, 9.0f, 5, 9.0f, true},   // an int key read as a float gives the default
        {"AFloat", 42, 9.0f, 42, 0.5f, true}, // a float key read as an int gives the default
        {"anint", 3, 3.0f, 3, 3.0f, false},   // keys are case-sensitive
    };
    for (int pass = 0; pass < 2; ++pass) { // from memory, then from the file
        for (const Case& c : cases) {
            EXPECT_EQ(SettingsStore::GetInt(c.key, c.intDefault), c.wantInt) << c.key << " pass " << pass;
            EXPECT_EQ(SettingsStore::GetFloat(c.key, c.floatDefault), c.wantFloat) << c.key << " pass " << pass;
            EXPECT_EQ(SettingsStore::HasKey(c.key), c.has) << c.key << " pass " << pass;
        }
        // The reopen at the end of the first pass is what makes the second pass read values loaded
        // from the file.
        Reopen();
    }
    // With no default given, an absent key reads as zero.
    EXPECT_EQ(SettingsStore::GetInt("Absent"), 0);
    EXPECT_EQ(SettingsStore::GetFloat("Absent"), 0.0f);
}

TEST_F(SettingsStoreTest, WithoutOpenTheStoreWorksInMemoryOnly) {
    SettingsStore::Close();
    EXPECT_FALSE(SettingsStore::isOpen());
    EXPECT_EQ(SettingsStore::path(), "");
    SettingsStore::SetInt("Level", 3);
    SettingsStore::Flush();
    EXPECT_EQ(SettingsStore::GetInt("Level"), 3);
    // Opening a file starts from what the file holds, not from the memory-only values.
    SettingsStore::Open(dir);
    EXPECT_FALSE(SettingsStore::HasKey("Level"));
    SettingsStore::Close();
    // RowsOnDisk also records a failure when the table is missing, so this proves that a store
    // without values still creates its table.
    EXPECT_TRUE(RowsOnDisk(db).empty());
}

TEST_F(SettingsStoreTest, DeleteAllAndDeleteKeyAreDurableAtTheNextFlush) {
    SettingsStore::Open(dir);
    SettingsStore::SetInt("A", 1);
    SettingsStore::SetInt("B", 2);
    SettingsStore::SetFloat("C", 3.0f);
    SettingsStore::Flush();
    SettingsStore::DeleteKey("B");
    EXPECT_FALSE(SettingsStore::HasKey("B"));
    SettingsStore::Flush();
    // A and C are left, B is gone from the file.
    ASSERT_EQ(RowsOnDisk(db).size(), 2u);

    SettingsStore::DeleteAll();
    EXPECT_FALSE(SettingsStore::HasKey("A"));
    EXPECT_FALSE(SettingsStore::HasKey("C"));
    // The two old rows are still in the file because DeleteAll has so far changed only memory.
    EXPECT_EQ(RowsOnDisk(db).size(), 2u) << "nothing is written before Flush";
    SettingsStore::SetInt("Level", 1); // a value set after DeleteAll survives it
    SettingsStore::Flush();
    const std::vector<Row> rows = RowsOnDisk(db);
    // The one Flush had to apply the pending delete and the newer value together: A and C go,
    // Level stays.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, "Level");
    Reopen();
    EXPECT_FALSE(SettingsStore::HasKey("A"));
    EXPECT_EQ(SettingsStore::GetInt("Level"), 1);
}

TEST_F(SettingsStoreTest, KeysWithQuotesAndSqlAreStoredVerbatim) {
    // The keys cover quotes, SQL, wildcards, the empty key, non-ASCII text and a long key. The
    // length 10 in the NUL case is 3 + 1 + 6; without it the string would end at "nul".
    const std::vector<std::string> keys = {
        "it's", "\"double\"",   "x'); DROP TABLE settings; --", "a%_*?[]\\",
        "",     "Ünïcödé ключ", std::string("nul\0inside", 10), std::string(1000, 'k'),
    };
    SettingsStore::Open(dir);
    // Every key gets a number of its own, from 100 up, so two keys mixed up or cut to the same
    // text would show as a wrong value.
    for (size_t i = 0; i < keys.size(); ++i) SettingsStore::SetInt(keys[i], static_cast<int>(i) + 100);
    SettingsStore::DeleteKey("x' OR '1'='1"); // must delete nothing
    Reopen();
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(SettingsStore::GetInt(keys[i], -1), static_cast<int>(i) + 100) << "key #" << i;
    EXPECT_FALSE(SettingsStore::HasKey("nul")); // the bytes after the NUL are part of the key
    SettingsStore::Close();

    std::vector<std::string> onDisk;
    for (const Row& r : RowsOnDisk(db)) onDisk.push_back(r.key);
    std::vector<std::string> want = keys;
    // SQLite's default text order and std::string both compare unsigned bytes, so the sorted keys
    // can be compared with the rows directly.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(onDisk, want);
}

TEST_F(SettingsStoreTest, NaNIsRefusedSoItCannotBlockSaving) {
    LogCapture log;
    SettingsStore::Open(dir);
    SettingsStore::SetFloat("Speed", 1.5f);
    // SQLite binds a NaN as NULL, which a NOT NULL column refuses, so one such value could make
    // the whole save fail. The call must leave the earlier 1.5 in place.
    SettingsStore::SetFloat("Speed", std::nanf(""));
    EXPECT_EQ(SettingsStore::GetFloat("Speed"), 1.5f);
    ASSERT_EQ(log.err.size(), 1u);
    EXPECT_NE(log.err[0].find("NaN"), std::string::npos) << log.err[0];
    SettingsStore::SetInt("Level", 4);
    Reopen();
    EXPECT_EQ(SettingsStore::GetInt("Level"), 4);
    EXPECT_EQ(SettingsStore::GetFloat("Speed"), 1.5f);
    // The count is still the one line from the NaN; a failed save at Close would have added
    // another.
    EXPECT_EQ(log.err.size(), 1u) << "saving went through";
}

// A damaged store is set aside with one error line, the game carries on with defaults, and
// nothing else in the folder is touched.
TEST_F(SettingsStoreTest, DamagedStoresAreSetAsideAndAFreshOneIsUsed) {
    // The table shape the store accepts. Cases built on it are rejected for their row alone and
    // not for their columns.
    const std::string schema =
        "CREATE TABLE settings(key TEXT PRIMARY KEY, kind TEXT NOT NULL, value NUMERIC NOT NULL);";
    struct Case {
        const char*                   name;
        std::function<void(fs::path)> make;
        const char*                   reason; // part of the log line
    };
    // Each case makes one kind of damage and names the words its log line must contain. The bad
    // rows are just out of reach of their kind: 4294967296 is 2^32, 1e300 is far above the largest
    // float, and 'seven' stays text in a NUMERIC column because it does not look like a number.
    const Case cases[] = {
        {"garbage bytes",
         [](const fs::path& p) {
             // Repeatable junk: the first bytes are 0 and 138 (7919 % 251), which is not how an
             // SQLite file begins.
             std::string junk;
             for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) % 251);
             WriteFile(p, junk);
             WriteFile(p.string() + "-wal", "not a journal either");
         },
         "not a database"},
        {"short garbage", [](const fs::path& p) { WriteFile(p, "hello"); }, "not a database"},
        {"other columns",
         [](const fs::path& p) {
             RunSql(p, "CREATE TABLE settings(name TEXT, data BLOB); INSERT INTO settings VALUES('Level', x'01');");
         },
         "other columns"},
        {"a column too many",
         [&](const fs::path& p) {
             RunSql(p,
                    "CREATE TABLE settings(key TEXT PRIMARY KEY, kind TEXT NOT NULL, value NUMERIC NOT NULL, extra);");
         },
         "other columns"},
        {"settings is a view", [](const fs::path& p) { RunSql(p, "CREATE VIEW settings AS SELECT 1 AS key;"); },
         "view"},
        {"unknown kind",
         [&](const fs::path& p) { RunSql(p, schema + "INSERT INTO settings VALUES('Level','bool',1);"); },
         "unknown kind"},
        {"text in a value",
         [&](const fs::path& p) { RunSql(p, schema + "INSERT INTO settings VALUES('Level','int','seven');"); },
         "not a 32-bit integer"},
        {"int out of range",
         [&](const fs::path& p) { RunSql(p, schema + "INSERT INTO settings VALUES('Level','int',4294967296);"); },
         "not a 32-bit integer"},
        {"float out of range",
         [&](const fs::path& p) { RunSql(p, schema + "INSERT INTO settings VALUES('Speed','float',1e300);"); },
         "not a float"},
        {"a directory in its place", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder, so the fixture is torn down and set up by hand; gtest's
        // own TearDown clears the last one.
        TearDown();
        SetUp();
        WriteFile(dir / "progress.bak", "keep me");
        c.make(db);
        const bool        isDir    = fs::is_directory(db);
        // Read before Open, which moves the file away. A directory has no bytes to compare.
        const std::string original = isDir ? "" : ReadFile(db);
        const bool        hadWal   = fs::exists(db.string() + "-wal");

        LogCapture log;
        SettingsStore::Open(dir);
        ASSERT_EQ(log.err.size(), 1u) << (log.err.empty() ? "" : log.err.back());
        // The journal companions are moved under names that share the prefix, so they are left out
        // to count how many stores were set aside.
        std::vector<fs::path> mains;
        for (const fs::path& b : BrokenFiles(dir))
            if (!EndsWith(b.string(), "-wal") && !EndsWith(b.string(), "-shm")) mains.push_back(b);
        ASSERT_EQ(mains.size(), 1u);
        const std::string& line = log.err[0];
        EXPECT_NE(line.find(db.string()), std::string::npos) << line;
        EXPECT_NE(line.find(mains[0].string()), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_TRUE(IsStampedName(mains[0].filename().string())) << mains[0];
        if (!isDir) {
            // Compared inside EXPECT_TRUE so that a failure does not print thousands of raw bytes.
            EXPECT_TRUE(ReadFile(mains[0]) == original) << "the damaged file is kept as it was";
        }
        if (hadWal) {
            // The journal must keep the main file's new name plus "-wal", as SQLite finds a
            // journal by that name.
            EXPECT_TRUE(fs::exists(mains[0].string() + "-wal"));
        }
        EXPECT_EQ(ReadFile(dir / "progress.bak"), "keep me");

        // A fresh store with the defaults, which saves as usual.
        EXPECT_FALSE(SettingsStore::HasKey("Level"));
        EXPECT_EQ(SettingsStore::GetInt("Level", 1), 1);
        SettingsStore::SetInt("Level", 2);
        Reopen();
        EXPECT_EQ(SettingsStore::GetInt("Level"), 2);
        // Still the single line from the first Open: the fresh store was saved and read back
        // without complaint.
        EXPECT_EQ(log.err.size(), 1u) << log.err.back();
    }
}

// Names are stamped to the second, so the second file must not replace the first. Should the clock
// tick between the two, the names differ anyway and the test still holds.
TEST_F(SettingsStoreTest, TwoDamagedFilesInOneSecondKeepDistinctNames) {
    LogCapture log;
    WriteFile(db, std::string(4096, 'x'));
    SettingsStore::Open(dir);
    // Closed first, because the next line overwrites the fresh store that this Open had put in the
    // file's place.
    SettingsStore::Close();
    WriteFile(db, std::string(4096, 'y'));
    SettingsStore::Open(dir);
    const auto broken = BrokenFiles(dir);
    ASSERT_EQ(broken.size(), 2u);
    // Joined together because the test does not care which name holds which content, only that
    // both survived.
    std::string contents = ReadFile(broken[0]) + ReadFile(broken[1]);
    EXPECT_NE(contents.find('x'), std::string::npos);
    EXPECT_NE(contents.find('y'), std::string::npos);
    EXPECT_EQ(log.err.size(), 2u);
}

// Only what a Flush committed is there after a crash; what was set afterwards is not.
TEST_F(SettingsStoreTest, ACrashKeepsTheLastFlushedState) {
    const std::string err = InChild([&] {
        SettingsStore::Open(dir);
        SettingsStore::SetInt("Level", 5);
        SettingsStore::SetFloat("SkinProgress", 0.75f);
        SettingsStore::Flush();
        SettingsStore::SetInt("Level", 6);
        SettingsStore::SetInt("TotalCountMoney", 900);
        _exit(0); // no Close: the journal is not folded into the file
        // Never reached; it gives the lambda the std::string return type that InChild expects.
        return std::string();
    });
    ASSERT_EQ(err, "");
    LogCapture log;
    // This Open meets the journal left by the child and must recover the flushed values from it
    // without logging an error.
    SettingsStore::Open(dir);
    EXPECT_EQ(SettingsStore::GetInt("Level"), 5);
    EXPECT_EQ(SettingsStore::GetFloat("SkinProgress"), 0.75f);
    EXPECT_FALSE(SettingsStore::HasKey("TotalCountMoney"));
    EXPECT_TRUE(log.err.empty());
}

// Permission cases run in a child as the owner of the folder: root would ignore file modes.
std::string AsOwnerOf(const fs::path& dir, const std::function<std::string()>& body) {
    const uid_t nobody = 65534;
    // When the tests already run as an ordinary user, that user owns the folder and nothing needs
    // to change hands.
    if (geteuid() == 0) {
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (chown(e.path().c_str(), nobody, nobody) != 0) return "chown failed";
        if (chown(dir.c_str(), nobody, nobody) != 0) return "chown failed";
    }
    return InChild([&]() -> std::string {
        // The group is changed first, since a process that has given up root may no longer change
        // it. The step cannot be undone, which is why it happens in the child.
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) return "cannot drop root";
        return body();
    });
}

// A folder the game may not write: one error line, no crash, the values stay in memory, and they
// are saved once the folder becomes writable.
TEST_F(SettingsStoreTest, ReadOnlyFolderLogsOnceAndKeepsValuesUntilWritable) {
    const std::string err = AsOwnerOf(dir, [&]() -> std::string {
        // Mode 0555 allows listing and entering the folder but not creating files in it.
        if (chmod(dir.c_str(), 0555) != 0) return "chmod failed";
        LogCapture log;
        SettingsStore::Open(dir);
        if (!SettingsStore::isOpen()) return "not open";
        SettingsStore::SetInt("Level", 9);
        SettingsStore::SetFloat("SkinProgress", 0.5f);
        SettingsStore::Flush();
        // The second failing Flush must stay silent; the count below allows one line for the whole
        // episode.
        SettingsStore::Flush();
        if (SettingsStore::GetInt("Level") != 9) return "value lost from memory";
        if (log.err.size() != 1) return "expected one error line, got " + std::to_string(log.err.size());
        if (log.err[0].find(db.string()) == std::string::npos ||
            log.err[0].find("Permission denied") == std::string::npos)
            return "line does not name the file and the reason: " + log.err[0];
        if (!BrokenFiles(dir).empty()) return "a healthy situation was treated as damage";
        if (chmod(dir.c_str(), 0755) != 0) return "chmod failed";
        // No value is set again here, so this Flush can only write what the store kept from the
        // failed ones.
        SettingsStore::Flush();
        SettingsStore::Close();
        if (log.err.size() != 1) return "more error lines: " + log.err.back();
        return "";
    });
    ASSERT_EQ(err, "");
    // The parent reads the file after the child has ended, so the values came through the disk and
    // not through shared memory.
    const std::vector<Row> rows = RowsOnDisk(db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, "Level");
    EXPECT_EQ(rows[0].value, 9.0);
    EXPECT_EQ(rows[1].kind, "float");
}

// An existing store in a read-only folder: its values still reach the game, and nothing is lost
// once it can be written again.
TEST_F(SettingsStoreTest, ReadOnlyStoreIsStillReadAndSavedWhenWritable) {
    // The store is made before AsOwnerOf runs, so that the file changes owner together with the
    // folder.
    SettingsStore::Open(dir);
    SettingsStore::SetInt("Level", 12);
    SettingsStore::SetInt("TotalCountMoney", 340);
    SettingsStore::Close();
    const std::string err = AsOwnerOf(dir, [&]() -> std::string {
        // Both are made read-only: the file so that it cannot be changed, the folder so that no
        // journal can be created beside it.
        if (chmod(db.c_str(), 0444) != 0 || chmod(dir.c_str(), 0555) != 0) return "chmod failed";
        LogCapture log;
        SettingsStore::Open(dir);
        if (SettingsStore::GetInt("Level") != 12 || SettingsStore::GetInt("TotalCountMoney") != 340)
            return "the stored values were not read";
        SettingsStore::SetInt("Level", 13);
        SettingsStore::Flush();
        if (log.err.size() != 1) return "expected one error line, got " + std::to_string(log.err.size());
        if (log.err[0].find(db.string()) == std::string::npos) return "line does not name the file: " + log.err[0];
        if (SettingsStore::GetInt("Level") != 13) return "value lost from memory";
        if (chmod(dir.c_str(), 0755) != 0 || chmod(db.c_str(), 0644) != 0) return "chmod failed";
        // There is no Flush after the folder becomes writable, so Close itself has to save Level
        // 13.
        SettingsStore::Close();
        if (log.err.size() != 1) return "more error lines: " + log.err.back();
        return "";
    });
    ASSERT_EQ(err, "");
    const std::vector<Row> rows = RowsOnDisk(db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, "Level");
    EXPECT_EQ(rows[0].value, 13.0);
    // The value that was not touched must still be there after the late save.
    EXPECT_EQ(rows[1].value, 340.0);
}

// A store file the game may not read is set aside like a damaged one.
TEST_F(SettingsStoreTest, UnreadableStoreIsSetAside) {
    SettingsStore::Open(dir);
    SettingsStore::SetInt("Level", 5);
    SettingsStore::Close();
    const std::string err = AsOwnerOf(dir, [&]() -> std::string {
        // Mode 0 stops the owner from reading the file, but renaming it needs rights on the folder
        // only, so it can still be set aside.
        if (chmod(db.c_str(), 0) != 0) return "chmod failed";
        LogCapture log;
        SettingsStore::Open(dir);
        if (log.err.size() != 1) return "expected one error line, got " + std::to_string(log.err.size());
        if (log.err[0].find("cannot be read") == std::string::npos || log.err[0].find(".broken-") == std::string::npos)
            return "unexpected line: " + log.err[0];
        if (SettingsStore::HasKey("Level")) return "not a fresh store";
        SettingsStore::SetInt("Level", 1);
        SettingsStore::Close();
        return log.err.size() == 1 ? "" : "more error lines: " + log.err.back();
    });
    ASSERT_EQ(err, "");
    // The old store is kept under its new name, next to the fresh one read below.
    EXPECT_EQ(BrokenFiles(dir).size(), 1u);
    const std::vector<Row> rows = RowsOnDisk(db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, 1.0);
}

// A disk that fills up mid-write: the transaction is refused whole, the values stay in memory
// and are written at a later Flush. The file size limit stands in for a full disk.
TEST_F(SettingsStoreTest, FullDiskAtFlushKeepsValuesAndRetries) {
    SettingsStore::Open(dir);
    SettingsStore::SetInt("Level", 3);
    SettingsStore::Close();
    const std::string err = InChild([&]() -> std::string {
        // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with an error that the store can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        LogCapture log;
        // Opened before the limit is set, so that only the Flush meets the full disk.
        SettingsStore::Open(dir);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tight   = old;
        // Only the soft limit is lowered, so the process can raise it again later without
        // privileges.
        tight.rlim_cur = 64 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &tight) != 0) return "setrlimit failed";
        const std::string pad(200, 'p');
        // 2000 keys of more than 200 bytes each make over 400,000 bytes, well beyond the 65,536
        // the limit allows for a file.
        for (int i = 0; i < 2000; ++i) SettingsStore::SetInt(pad + std::to_string(i), i);
        SettingsStore::SetInt("Level", 4);
        SettingsStore::Flush();
        // A repeated failure adds no second error line.
        SettingsStore::Flush();
        if (log.err.size() != 1) return "expected one error line, got " + std::to_string(log.err.size());
        if (SettingsStore::GetInt("Level") != 4 || SettingsStore::GetInt(pad + "1999") != 1999)
            return "values lost from memory";
        // This plays the part of space becoming free; the next Flush must then write everything at
        // once.
        setrlimit(RLIMIT_FSIZE, &old);
        SettingsStore::Flush();
        SettingsStore::Close();
        if (log.err.size() != 1) return "more error lines: " + log.err.back();
        return "";
    });
    ASSERT_EQ(err, "");
    const std::vector<Row> rows = RowsOnDisk(db);
    // The 2000 padded keys plus Level. A partly written transaction would give fewer rows.
    EXPECT_EQ(rows.size(), 2001u);
    SettingsStore::Open(dir);
    EXPECT_EQ(SettingsStore::GetInt("Level"), 4);
}

TEST(SettingsStoreDataDir, ChoosesAndCreatesTheFolder) {
    char tmpl[] = "/tmp/ramrun-datadir-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path root  = tmpl;
    // Returns a copy, because the pointer from getenv may not outlive a later setenv. nullopt
    // keeps an unset variable apart from an empty one.
    auto           saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto oldHome = saved("HOME"), oldXdg = saved("XDG_DATA_HOME");
    // HOME is moved into the temporary root, so the cases that fall back to it create nothing in
    // the real home folder.
    setenv("HOME", (root / "home").c_str(), 1);

    struct Case {
        const char*                name;
        std::optional<std::string> xdg;
        std::string                overrideDir;
        fs::path                   want;
    };
    // A given folder is used exactly as it stands, while "ramrun" is added below XDG_DATA_HOME. A
    // relative, empty or unset variable leads to .local/share under HOME.
    const Case cases[] = {
        {"--data-dir wins", (root / "xdg").string(), (root / "given" / "deep").string(), root / "given" / "deep"},
        {"XDG_DATA_HOME", (root / "xdg").string(), "", root / "xdg" / "ramrun"},
        {"relative XDG_DATA_HOME is ignored", std::string("relative/dir"), "", root / "home/.local/share/ramrun"},
        {"empty XDG_DATA_HOME", std::string(""), "", root / "home/.local/share/ramrun"},
        {"no XDG_DATA_HOME", std::nullopt, "", root / "home/.local/share/ramrun"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        const std::string got = ResolveDataDir(c.overrideDir);
        EXPECT_EQ(fs::path(got), c.want);
        // None of these folders was made by the test, so ResolveDataDir has to create them with
        // their missing parents.
        EXPECT_TRUE(fs::is_directory(got));
    }

    // The environment belongs to the whole process, so later tests must find it as it was; a
    // variable that was unset is unset again and not left empty.
    if (oldHome) setenv("HOME", oldHome->c_str(), 1);
    else unsetenv("HOME");
    if (oldXdg) setenv("XDG_DATA_HOME", oldXdg->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    fs::remove_all(root);
}

} // namespace
} // namespace rr
