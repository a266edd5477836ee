// The message hub and the reactive vocabulary: re-entrant delivery, disposal during delivery,
// lifetimes bound to components, observable values, watches and timers.
#include "tests/support/scene_fixture.h"

#include "engine/rx/observable.h"
#include "engine/scene/scene.h"
#include "game/core/message.h"

namespace rr::test {
namespace {

using HubTest = SceneTest;

// Publishes values to subscribed handlers that write to local logs or counters, and checks who was
// called, in what order and until when. Subscribing gives a handle, and ending it by hand, through
// a set or with a component ends the calls. The message tests share the one default broker, so a
// subscription left behind by one test could be heard or counted in another. Subjects, observable
// values, watches and timers follow the same pattern with sources of their own, but watches and
// timers deliver only while frames are run.
struct Named : Component {};

TEST_F(HubTest, AHandlerMayPublishAndTheNestedMessageIsDeliveredFirst) {
    std::vector<std::string> log;
    SubscriptionSet          subs;
    Messages(MessageService::startGame)
        .Subscribe([&](const MessageController&) {
            log.push_back("start:a");
            // Publishing is a direct call: it returns after the tap handler has run, so "tap"
            // lands between this handler's two lines while "start:b" still waits its turn.
            Publish(MessageController::Create(nullptr, MessageService::showTap));
            log.push_back("start:a done");
        })
        .AddTo(subs);
    Messages(MessageService::showTap).Subscribe([&](const MessageController&) { log.push_back("tap"); }).AddTo(subs);
    Messages(MessageService::startGame)
        .Subscribe([&](const MessageController&) { log.push_back("start:b"); })
        .AddTo(subs);
    Publish(MessageController::Create(nullptr, MessageService::startGame));
    EXPECT_EQ(log, (std::vector<std::string>{"start:a", "tap", "start:a done", "start:b"}));
}

TEST_F(HubTest, DisposingDuringDeliveryKeepsDeliveringToTheOthers) {
    std::vector<std::string> log;
    Subscription             self, other;
    SubscriptionSet          keep;
    // One-shot: disposes its own subscription at the first delivery.
    self = Messages(MessageService::run).Subscribe([&](const MessageController&) {
        log.push_back("one-shot");
        self.Dispose();
    });
    // Disposes a later subscriber: that one may or may not see this message, never the next.
    Messages(MessageService::run)
        .Subscribe([&](const MessageController&) {
            log.push_back("killer");
            other.Dispose();
        })
        .AddTo(keep);
    // Subscribed after the killer, so it is still ahead in the delivery when it is disposed.
    other = Messages(MessageService::run).Subscribe([&](const MessageController&) { log.push_back("victim"); });
    Messages(MessageService::run).Subscribe([&](const MessageController&) { log.push_back("last"); }).AddTo(keep);

    Publish(MessageController::Create(nullptr, MessageService::run));
    // Only the two ends of the log are checked, as "victim" may or may not stand between them.
    // "last" at the back shows that removals during delivery made it skip nobody further on.
    EXPECT_EQ(log.front(), "one-shot");
    EXPECT_EQ(log.back(), "last");
    log.clear();
    Publish(MessageController::Create(nullptr, MessageService::run));
    EXPECT_EQ(log, (std::vector<std::string>{"killer", "last"}));
}

TEST_F(HubTest, ASubscriptionBoundToAComponentEndsWithIt) {
    SceneObject* obj = nullptr;
    LoadScene([&](Scene& s) { obj = s.CreateObject("listener"); });
    Named* c        = obj->AddComponent<Named>();
    int    received = 0;
    Messages(MessageService::damage).Subscribe([&](const MessageController&) { ++received; }).AddTo(c);
    Publish(MessageController::Create(nullptr, MessageService::damage));
    Destroy(obj);
    // Destroy takes effect at the end of a frame, so the second message must wait until one has
    // run.
    Frame();
    Publish(MessageController::Create(nullptr, MessageService::damage));
    EXPECT_EQ(received, 1);
    // The entry must be gone from the broker, not merely silent. This counts the subscribers of
    // every message identifier, since they all share one message type.
    EXPECT_EQ(MessageBroker::Default().subscriberCount<MessageController>(), 0u);
}

TEST_F(HubTest, TheHubOutlivesASceneLoad) {
    int             received = 0;
    SubscriptionSet global;
    Messages(MessageService::stopGame).Subscribe([&](const MessageController&) { ++received; }).AddTo(global);
    LoadBuild({SceneDesc{"a", nullptr}, SceneDesc{"b", nullptr}});
    // Index 1 is scene "b" in the list above; the frame after it lets the change of scene happen
    // before the message goes out.
    SceneManager::LoadScene(1);
    Frame();
    Publish(MessageController::Create(nullptr, MessageService::stopGame));
    EXPECT_EQ(received, 1);
}

TEST_F(HubTest, MessageRecordsLogTheirDataAndTheSender) {
    SceneObject* obj = nullptr;
    LoadScene([&](Scene& s) { obj = s.CreateObject("Runner"); });
    Named*     sender = obj->AddComponent<Named>();
    LogCapture log;
    // A record without data logs nothing, so the first log entry belongs to the next one.
    auto       quiet = MessageController::Create(sender, MessageService::run);
    EXPECT_TRUE(log.out.empty());
    auto rated = MessageController::Create(sender, MessageService::damage, "GREAT");
    ASSERT_EQ(log.out.size(), 1u);
    EXPECT_EQ(log.out[0], "GREAT\nRunner (Named)");
    // Creating the record is enough to log it, with no publish needed. Without a sender the line
    // after the data stays empty.
    MessageController::Create(nullptr, MessageService::stopGame, "<color=red>Enemy first!</color>");
    EXPECT_EQ(log.out[1], "<color=red>Enemy first!</color>\n");
    EXPECT_EQ(rated.Data(), "GREAT");
    EXPECT_EQ(rated.ID(), MessageService::damage);
    EXPECT_EQ(rated.Sender().Get(), sender);
    EXPECT_EQ(quiet.Data(), "");
}

TEST_F(HubTest, IdentifiersHaveTheirValuesAndNames) {
    // Pins the numbers themselves, so that an identifier inserted before these shows up here.
    EXPECT_EQ(MessageService::startGame, 0);
    EXPECT_EQ(MessageService::addWall, 13);
    EXPECT_EQ(MessageService::Name(MessageService::showTap), "showTap");
    EXPECT_EQ(MessageService::FromName("viewToShot"), MessageService::viewToShot);
    EXPECT_FALSE(MessageService::FromName("nothing").has_value());
    // Nobody listens for `model`: publishing it is harmless.
    Publish(MessageController::Create(nullptr, MessageService::model));
}

TEST_F(HubTest, FirstEndsAfterOneDeliveryAndFiltersAndMapsCompose) {
    Subject<int>     numbers;
    std::vector<int> seen;
    SubscriptionSet  set;
    // Of 1 to 5 only 2 and 4 pass the filter, and they arrive as 20 and 40.
    numbers.AsStream()
        .Where([](const int& v) { return v % 2 == 0; })
        .Select([](const int& v) { return v * 10; })
        .Subscribe([&](const int& v) { seen.push_back(v); })
        .AddTo(set);
    int first = -1;
    // The returned handle is dropped, yet the handler still hears the 1: letting go of a handle
    // does not end its subscription.
    numbers.AsStream().First().Subscribe([&](const int& v) { first = v; });
    for (int i = 1; i <= 5; ++i) numbers.OnNext(i);
    EXPECT_EQ(seen, (std::vector<int>{20, 40}));
    EXPECT_EQ(first, 1);
    set.Dispose();
    numbers.OnNext(6);
    EXPECT_EQ(seen.size(), 2u);
    // Zero means that disposing the end of the chain reached back through the map and the filter
    // to the subject, and that First removed itself.
    EXPECT_EQ(numbers.subscriberCount(), 0u);
}

// Disposed subscriptions leave the subject's list in batches: whatever the order they go in, the
// others keep hearing in the order they subscribed, and a disposed handler's captures go at once.
TEST_F(HubTest, DisposingManySubscriptionsOneByOneKeepsTheRestInOrder) {
    Subject<int>              numbers;
    std::vector<int>          heard;
    std::vector<Subscription> subs;
    // Every handler captures a copy, so the use count falls back to 1 only when the last closure
    // has been destroyed.
    auto                      token = std::make_shared<int>(0);
    for (int i = 0; i < 40; ++i)
        subs.push_back(numbers.Subscribe([&heard, i, token](const int&) { heard.push_back(i); }));
    for (int i = 0; i < 40; i += 3) subs[static_cast<size_t>(i)].Dispose(); // 14 of them, every third
    numbers.OnNext(0);
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i)
        if (i % 3 != 0) expected.push_back(i);
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(numbers.subscriberCount(), expected.size());
    // The remaining 26 go from the back, the opposite direction to the first round, which covers
    // removal in both orders.
    for (int i = 39; i >= 0; --i)
        if (i % 3 != 0) subs[static_cast<size_t>(i)].Dispose();
    EXPECT_EQ(token.use_count(), 1); // every handler is gone, not only marked
    heard.clear();
    numbers.OnNext(1);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(numbers.subscriberCount(), 0u);
}

TEST_F(HubTest, ObservableValuesGiveTheCurrentValueAndThenEveryChange) {
    ReactiveProperty<int> level{1};
    std::vector<int>      seen;
    SubscriptionSet       set;
    // Subscribing delivers the current 1 at once, which is why seen begins with a value that was
    // never set after it.
    level.AsStream().Subscribe([&](const int& v) { seen.push_back(v); }).AddTo(set);
    level.SetValue(1); // no change, no notice
    level.SetValue(2);
    level.SetValue(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(HubTest, AWatchDeliversTheFirstSampleAndEveryChangedOneOncePerFrame) {
    LoadScene(nullptr);
    int              value = 5;
    std::vector<int> seen;
    SubscriptionSet  set;
    ObserveEveryValueChanged<int>([&] { return value; }).Subscribe([&](const int& v) { seen.push_back(v); }).AddTo(set);
    EXPECT_TRUE(seen.empty()); // sampled in the frame
    Frames(3);
    value = 6;
    value = 7; // only what the frame sees counts
    Frame();
    // Frames without a change must add nothing, or 7 would appear again.
    Frames(2);
    EXPECT_EQ(seen, (std::vector<int>{5, 7}));
    set.Dispose();
    value = 8;
    Frame();
    EXPECT_EQ(seen.size(), 2u);
    // The sampler refers to a local variable, so it must be off the list of watches before the
    // test returns.
    EXPECT_EQ(Watches::count(), 0u);
}

TEST_F(HubTest, TimersFireOnGameTimeAndCanBeReArmed) {
    LoadScene(nullptr);
    std::vector<double>   ticks;
    SubscriptionSet       set;
    // A named std::function lets the handler call arm again from inside its own delivery. It is
    // captured by reference and so has to outlive the pending timers.
    std::function<void()> arm = [&] {
        Timer(0.1f)
            .Subscribe([&](const Unit&) {
                ticks.push_back(Time::timeAsDouble());
                if (ticks.size() < 5) arm();
            })
            .AddTo(set);
    };
    arm();
    RunUntil(1.0);
    ASSERT_EQ(ticks.size(), 5u);
    // Each timer starts when the one before it fired, so lateness adds up and only a lower bound
    // holds: the third tick comes no earlier than 0.3 s. The small term absorbs rounding.
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_GE(ticks[i] + 1e-9, 0.1 * static_cast<double>(i + 1));
    // A disposed timer never fires.
    int late = 0;
    Timer(0.1f).Subscribe([&](const Unit&) { ++late; }).Dispose();
    // Runs well past the disposed timer's due time, roughly 1.1 s, so that a late firing would be
    // counted.
    RunUntil(1.5);
    EXPECT_EQ(late, 0);
}

} // namespace
} // namespace rr::test
