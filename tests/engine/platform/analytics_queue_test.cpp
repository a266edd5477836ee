// The on-device queue of analytics events and the rule for collector URLs.
#include "engine/platform/analytics_queue.h"
#include "engine/platform/http_url.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace rr::test {
namespace {

AnalyticsEvent Event(int n) {
    AnalyticsEvent e;
    e.install     = "00aa00aa00aa00aa";
    e.session     = "5e55105e55105e55";
    e.id          = e.session + "-" + std::to_string(n);
    e.status      = n % 2 ? 1 : 2;
    e.progression = "Level" + std::to_string(n);
    if (e.status == 2) e.score = n * 10;
    e.gameTime = n * 1.5;
    e.timeMs   = 1'800'000'000'000 + n;
    return e;
}

std::vector<AnalyticsEvent> Events(int from, int to) {
    std::vector<AnalyticsEvent> out;
    for (int n = from; n <= to; ++n) out.push_back(Event(n));
    return out;
}

class AnalyticsQueueTest : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("ramrun-queue-" + std::to_string(::getpid()) + "-" +
                                                        testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "analytics.db").string();
    }
    void                  TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    std::string           path;
};

TEST_F(AnalyticsQueueTest, EventsComeBackOldestFirstAsTheyWentInAndSurviveAReopen) {
    {
        AnalyticsQueue q;
        std::string    note;
        ASSERT_TRUE(q.Open(path, note));
        EXPECT_EQ(note, "");
        bool ok = false;
        EXPECT_EQ(q.Push(Events(1, 4), 100, ok), 0u);
        EXPECT_TRUE(ok);
    }
    AnalyticsQueue q;
    std::string    note;
    ASSERT_TRUE(q.Open(path, note));
    std::vector<int64_t> keys;
    EXPECT_EQ(q.Oldest(3, keys), Events(1, 3));
    ASSERT_TRUE(q.Remove(keys));
    EXPECT_EQ(q.Oldest(10, keys), Events(4, 4));
    EXPECT_EQ(q.Count(), 1u);
}

TEST_F(AnalyticsQueueTest, AFullQueueDropsTheOldestAndSaysHowMany) {
    AnalyticsQueue q;
    std::string    note;
    ASSERT_TRUE(q.Open(path, note));
    bool ok = false;
    EXPECT_EQ(q.Push(Events(1, 3), 5, ok), 0u);
    EXPECT_EQ(q.Push(Events(4, 8), 5, ok), 3u);
    std::vector<int64_t> keys;
    EXPECT_EQ(q.Oldest(10, keys), Events(4, 8));
}

TEST_F(AnalyticsQueueTest, ADamagedFileIsSetAsideAndAFreshQueueStarts) {
    std::ofstream(path) << "this is no database, just text that happens to be long enough to have a header of sorts";
    AnalyticsQueue q;
    std::string    note;
    ASSERT_TRUE(q.Open(path, note));
    EXPECT_NE(note.find("set aside"), std::string::npos) << note;
    bool ok = false;
    q.Push(Events(1, 1), 10, ok);
    EXPECT_TRUE(ok);
    int aside = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        aside += f.path().filename().string().rfind("analytics.db.broken-", 0) == 0;
    EXPECT_EQ(aside, 1);
}

TEST_F(AnalyticsQueueTest, TheRememberedCollectorUrlIsKeptAndForgotten) {
    AnalyticsQueue q;
    std::string    note;
    ASSERT_TRUE(q.Open(path, note));
    q.SetConfig("collector_url", "https://collect.example.org");
    EXPECT_EQ(q.Config("collector_url"), "https://collect.example.org");
    q.SetConfig("collector_url", "");
    EXPECT_EQ(q.Config("collector_url"), "");
}

TEST(CollectorUrl, HttpsAnywherePlainHttpOnlyToThisMachine) {
    struct Case {
        const char* text;
        bool        ok;
        const char* origin;
    };
    const Case cases[] = {
        {"https://collect.example.org", true, "https://collect.example.org:443"},
        {"https://collect.example.org:8443/ramrun/", true, "https://collect.example.org:8443"},
        {"http://127.0.0.1:8765", true, "http://127.0.0.1:8765"},
        {"http://127.3.4.5:80", true, "http://127.3.4.5:80"},
        {"http://localhost:9000", true, "http://localhost:9000"},
        {"http://[::1]:9000", true, "http://[::1]:9000"},
        {"http://collect.example.org", false, ""},
        {"http://10.0.0.2:8765", false, ""},
        {"http://128.0.0.1", false, ""},
        {"ftp://127.0.0.1", false, ""},
        {"https://user:secret@collect.example.org", false, ""},
        {"https://collect.example.org/?token=1", false, ""},
        {"https://:443", false, ""},
        {"https://collect.example.org:99999", false, ""},
        {"collect.example.org", false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto        url = ParseCollectorUrl(c.text, error);
        EXPECT_EQ(url.has_value(), c.ok) << c.text << ": " << error;
        if (url && c.ok) {
            EXPECT_EQ(url->Origin(), c.origin) << c.text;
        }
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    std::string error;
    EXPECT_EQ(ParseCollectorUrl("https://collect.example.org:8443/ramrun/", error)->path, "/ramrun");
}

} // namespace
} // namespace rr::test
