// The collector's answers to a browser: the web build's page (another origin) asks before it
// posts a batch and may read the answer only when the collector allows it.
#include "tests/support/collector_fixture.h"

#include <httplib.h>

namespace rr::test {
namespace {

TEST(CollectorServer, AnswersABrowsersPreflightAndLetsThePageReadTheAnswer) {
    TempDir         dir{"collector-cors"};
    LocalCollector  collector(dir / "events.db");
    httplib::Client client("127.0.0.1", collector.port());

    const httplib::Headers asking    = {{"Origin", "http://127.0.0.1:8080"},
                                        {"Access-Control-Request-Method", "POST"},
                                        {"Access-Control-Request-Headers", "content-type"}};
    auto                   preflight = client.Options("/v1/events", asking);
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "POST");
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "Content-Type");

    // Taken or refused, the page sees why.
    auto refused = client.Post("/v1/events", {{"Origin", "http://127.0.0.1:8080"}}, "{}", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_TRUE(collector.StoredIds().empty());
}

} // namespace
} // namespace rr::test
