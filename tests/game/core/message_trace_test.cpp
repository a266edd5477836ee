// The --trace-messages lines: name and number, sender, data escaped, and every publication once.
#include "tests/support/scene_fixture.h"

#include "game/core/message_trace.h"

namespace rr::test {
namespace {

struct Probe : Component {};

class MessageTrace : public SceneTest {};

TEST_F(MessageTrace, ALineNamesTheMessageItsSenderAndItsData) {
    // The scene is built inside the LoadScene callback, so the reference is filled there and used
    // after the load for its ToString text.
    Ref<Probe> probe;
    LoadScene([&](Scene& s) { probe = s.CreateObject("Hose")->AddComponent<Probe>(); });
    EXPECT_EQ(TraceLine(MessageController::Create(nullptr, MessageService::startToShot)),
              "hub: startToShot (7) from nobody");
    // The data holds a quote, a backslash and a line break; each must come out escaped, which
    // keeps one publication on one log line.
    EXPECT_EQ(TraceLine(MessageController(probe.Get(), MessageService::viewToFire, "say \"hi\"\\\nnow")),
              "hub: viewToFire (2) from " + probe->ToString() + " data \"say \\\"hi\\\"\\\\\\nnow\"");
    // A number without a name is still printed, after the word unknown.
    EXPECT_EQ(TraceLine(MessageController::Create(nullptr, 99)), "hub: unknown (99) from nobody");
}

TEST_F(MessageTrace, EveryPublicationIsLoggedInOrderUntilDisposed) {
    LogCapture   log;
    Subscription trace = TraceMessages();
    Publish(MessageController::Create(nullptr, MessageService::startToShot));
    Publish(MessageController::Create(nullptr, MessageService::stopGame));
    trace.Dispose();
    // Published after Dispose, so `run` must be missing from the exact list compared below.
    Publish(MessageController::Create(nullptr, MessageService::run));
    EXPECT_EQ(log.out, (std::vector<std::string>{"hub: startToShot (7) from nobody", "hub: stopGame (1) from nobody"}));
}

} // namespace
} // namespace rr::test
