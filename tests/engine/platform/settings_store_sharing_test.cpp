// The settings store when it is not alone or not whole: another copy of the game on the same
// folder, a damaged index, a data folder that cannot hold it. Each message says the real cause.
#include "engine/platform/settings_store.h"

#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace rr::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, and the fixture closes and empties the store afterwards
// because SettingsStore is static and its state is shared by the whole process. The tests work
// behind the store's back: they edit bytes of settings.db, take a lock through a second SQLite
// connection, fork processes that open one folder, or put a file where the folder should be. What
// the store made of it is read from the error lines a LogCapture collected and, in the tests that
// use settings.db, from the values found after the next Open.
class SettingsStoreSharing : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ramrun-sharing-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        db  = dir / "settings.db";
    }
    void TearDown() override {
        // Close comes before DeleteAll so that the delete only empties memory for the next test
        // and has no file to work on.
        SettingsStore::Close();
        SettingsStore::DeleteAll();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir, db;
};

// No lines give an empty string; the fork test relies on that to tell a silent child from one that
// logged something.
std::string AllOf(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// quick_check reads the pages but does not hold the index against the table; a key changed in
// the index only is found by the full check, and the file is set aside instead of used.
TEST_F(SettingsStoreSharing, AStoreWithADamagedIndexIsSetAside) {
    SettingsStore::Open(dir.string());
    // The keys run from key1000 to key1199, so all of them start with the "key1" searched for
    // below.
    for (int i = 0; i < 200; ++i) SettingsStore::SetInt("key" + std::to_string(1000 + i), i);
    // The file must be closed before its bytes are read, or recent rows could still sit in the
    // journal beside it.
    SettingsStore::Close();

    int rootPage = 0, pageSize = 0;
    {
        // SQLite makes an index of its own for a text primary key; sqlite_master tells on which
        // page that index starts.
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h,
                                     "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                                     "WHERE type = 'index' AND tbl_name = 'settings'",
                                     -1, &st, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        rootPage = sqlite3_column_int(st, 0);
        pageSize = sqlite3_column_int(st, 1);
        sqlite3_finalize(st);
        sqlite3_close(h);
    }
    std::string bytes;
    {
        std::ifstream in(db, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A key in the index's root page (the table keeps its own copy on its own pages).
    const size_t from = static_cast<size_t>(rootPage - 1) * static_cast<size_t>(pageSize);
    // Pages count from 1, so root page 3 with 4096-byte pages would start at byte 8192. The search
    // does not stop at the page's end, hence the upper bound checked below.
    const size_t at   = bytes.find("key1", from);
    ASSERT_NE(at, std::string::npos);
    ASSERT_LT(at, from + static_cast<size_t>(pageSize));
    // Turns "key1" into "kez1". The length stays the same, so the page layout still holds and only
    // the content differs from the table.
    bytes[at + 2] = 'z';
    // The temporary stream is closed at the end of this statement, so the changed bytes are in the
    // file before SQLite opens it again.
    std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;

    // Uses EXPECT throughout, because ASSERT returns without a value and cannot stand in a lambda
    // that returns a string.
    auto check = [&](const char* pragma) {
        sqlite3* h = nullptr;
        EXPECT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(h, pragma, -1, &st, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
        // Copied here because the text belongs to the statement and is gone after
        // sqlite3_finalize.
        const std::string result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(h);
        return result;
    };
    ASSERT_EQ(check("PRAGMA quick_check"), "ok") << "the set-up should damage what quick_check misses";
    ASSERT_NE(check("PRAGMA integrity_check"), "ok") << "the change did not damage the index";

    LogCapture log;
    SettingsStore::Open(dir.string());
    EXPECT_NE(AllOf(log.err).find("integrity check"), std::string::npos) << AllOf(log.err);
    EXPECT_FALSE(SettingsStore::HasKey("key1001"));
}

// Two games started at once on an empty folder: both make the store, neither fails, and the
// values of both are kept.
TEST_F(SettingsStoreSharing, CopiesOfTheGameStartedTogetherShareOneStore) {
    constexpr int kCopies = 8;
    // Each round uses a folder that does not exist yet, so the copies also race to create it and
    // the file in it.
    for (int round = 0; round < 5; ++round) {
        const fs::path folder = dir / std::to_string(round);
        pid_t          pids[kCopies];
        int            fds[kCopies][2];
        for (int c = 0; c < kCopies; ++c) {
            ASSERT_EQ(pipe(fds[c]), 0);
            // The parent has no store open at this point, and closes its own at the end of each
            // round: an SQLite connection must not be carried across a fork.
            pids[c] = fork();
            ASSERT_GE(pids[c], 0);
            if (pids[c] == 0) {
                close(fds[c][0]);
                std::string errors;
                {
                    LogCapture log;
                    SettingsStore::Open(folder.string());
                    SettingsStore::SetInt("copy" + std::to_string(c), c);
                    SettingsStore::Close();
                    errors = AllOf(log.err);
                }
                // The child leaves through _exit, so it never returns into gtest, where its
                // TearDown would remove the folder the other copies are using.
                if (write(fds[c][1], errors.data(), errors.size()) < 0) _exit(3);
                _exit(0);
            }
            // With the parent's write end left open, the read loop below would never see the end
            // of the pipe.
            close(fds[c][1]);
        }
        for (int c = 0; c < kCopies; ++c) {
            std::string msg;
            char        buf[512];
            ssize_t     n;
            while ((n = read(fds[c][0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<size_t>(n));
            // The pipe was read to its end before waitpid; waiting first could hang on a child
            // blocked by a full pipe.
            close(fds[c][0]);
            int status = 0;
            waitpid(pids[c], &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(msg, "") << "round " << round << ", copy " << c;
        }
        SettingsStore::Open(folder.string());
        // The default -1 equals no copy's number, so a lost value cannot pass for a stored one.
        for (int c = 0; c < kCopies; ++c) EXPECT_EQ(SettingsStore::GetInt("copy" + std::to_string(c), -1), c);
        SettingsStore::Close();
    }
}

TEST_F(SettingsStoreSharing, ACopyHoldingTheStoreIsNamedAndTheSaveWaitsForIt) {
    SettingsStore::Open(dir.string());
    SettingsStore::SetInt("Level", 3);
    SettingsStore::Flush();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without changing anything, and holds it until
    // the ROLLBACK.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        LogCapture log;
        SettingsStore::SetInt("Level", 4);
        SettingsStore::Flush(); // waits its busy time, then gives up for now
        EXPECT_NE(AllOf(log.err).find("another copy of the game is using it"), std::string::npos) << AllOf(log.err);
    }
    // The lock has to go before Close, which must now write the Level 4 that the refused Flush
    // left in memory.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    LogCapture log;
    SettingsStore::Close();
    EXPECT_TRUE(log.err.empty()) << AllOf(log.err);
    SettingsStore::Open(dir.string());
    EXPECT_EQ(SettingsStore::GetInt("Level"), 4);
}

TEST_F(SettingsStoreSharing, ADataFolderThatIsAFileSaysSoAndPromisesNothingAtTheEnd) {
    const fs::path file = dir / "data";
    std::ofstream(file) << "not a folder";
    LogCapture log;
    SettingsStore::Open(file.string());
    SettingsStore::SetInt("Level", 2);
    SettingsStore::Close();
    const std::string all = AllOf(log.err);
    EXPECT_NE(all.find("is a file: Not a directory"), std::string::npos) << all;
    EXPECT_EQ(all.find("Permission denied"), std::string::npos) << all;
    ASSERT_FALSE(log.err.empty());
    // The last line is judged after Close, when no later save will come, so it must report the
    // loss and not speak of another try.
    EXPECT_NE(log.err.back().find("could not be saved"), std::string::npos) << all;
    EXPECT_EQ(log.err.back().find("next try"), std::string::npos) << all;
    EXPECT_EQ(log.err.back().find("again later"), std::string::npos) << all;
}

} // namespace
} // namespace rr::test
