// A recorded run replays to its end: the same log, line for line, the same settings store and the
// same analytics events.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace rr::test {
namespace {

namespace fs = std::filesystem;

class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = testing::TempDir() + "/replay.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Read(const fs::path& p) {
        std::ifstream     in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int Ramrun(const std::string& args, const std::string& out) {
        const std::string cmd =
            "cd '" + dir.string() + "' && timeout 120 '" RAMRUN_BINARY "' " + args + " >" + out + " 2>&1";
        const int st = std::system(cmd.c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // Every row of a query on a database of the run, as text.
    std::string Rows(const std::string& file, const char* sql) const {
        std::string rows;
        sqlite3*    db = nullptr;
        if (sqlite3_open_v2((dir / file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK)
                while (sqlite3_step(q) == SQLITE_ROW)
                    for (int c = 0; c < sqlite3_column_count(q); ++c) {
                        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, c));
                        rows += std::string(t ? t : "NULL") + (c + 1 == sqlite3_column_count(q) ? "\n" : " ");
                    }
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return rows;
    }
    // The progress of the store. The analytics install id is left out: a fresh folder is a new
    // install, whose id is its own and no part of the run.
    std::string Store(const std::string& data) const {
        return Rows(data + "/settings.db",
                    "SELECT key, kind, value FROM settings WHERE key NOT LIKE 'AnalyticsInstall%' ORDER BY key");
    }
    // The queued events as the run made them (install, session, event id and wall-clock time aside).
    std::string Events(const std::string& data) const {
        return Rows(data + "/analytics.db",
                    "SELECT seq, status, progression, score, game_time FROM queue ORDER BY seq");
    }
    fs::path dir;
};

TEST_F(Replay, ARecordedRunReplaysToTheSameLogStoreAndEvents) {
    // The level is lost by standing still; the lose screen's button saves, and the run goes on
    // a second past the last press: the recording must keep that second too.
    std::ofstream(dir / "lose.txt") << "click b_Start\nwait showTap\ntap\nwait stopGame\nafter 3 click b_button\n"
                                       "after 1 quit\n";
    ASSERT_EQ(Ramrun("--headless --seed 7 --log-time --input lose.txt --record rec.txt --data-dir a", "a.txt"), 0)
        << Read(dir / "a.txt");
    const std::string rec = Read(dir / "rec.txt");
    EXPECT_NE(rec.find("# ramrun-seed: 7\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find(" quit\n"), std::string::npos) << rec;

    // No --seed: the replay takes the recorded one.
    ASSERT_EQ(Ramrun("--headless --log-time --input rec.txt --data-dir b", "b.txt"), 0) << Read(dir / "b.txt");
    const std::string log = Read(dir / "a.txt");
    EXPECT_NE(log.find("Retry"), std::string::npos) << "the run did not reach the save";
    EXPECT_EQ(Read(dir / "b.txt"), log);
    const std::string store = Store("a");
    EXPECT_NE(store.find("Level int 2\n"), std::string::npos) << store;
    EXPECT_EQ(Store("b"), store);
    EXPECT_NE(Events("a").find("Level"), std::string::npos) << "no events queued";
    EXPECT_EQ(Events("b"), Events("a"));
}

} // namespace
} // namespace rr::test
