// The progression reporter: what it sends at the start and at each end of a level.
#include "tests/support/scene_fixture.h"

#include "engine/platform/analytics.h"
#include "engine/scene/scene.h"
#include "game/analytics/ga.h"
#include "game/core/message.h"
#include "game/core/model.h"

namespace rr::test {
namespace {

struct Sent {
    int                    status;
    std::string            progression;
    std::optional<int64_t> score;
    double                 gameTime;
    bool                   operator==(const Sent&) const = default;
    friend void            PrintTo(const Sent& s, std::ostream* os) {
                   *os << "{" << s.status << ", " << s.progression << ", " << (s.score ? std::to_string(*s.score) : "no score")
                       << ", " << s.gameTime << "}";
    }
};

class GATest : public SceneTest {
protected:
    void SetUp() override {
        Model::ResetProcessStatics();
        Analytics::Listen([this](const AnalyticsEvent& e) {
            sent.push_back({e.status, e.progression, e.score, e.gameTime});
        });
        LoadScene([](Scene& s) {
            SceneObject* level = s.CreateObject("Level");
            level->AddComponent<Model>();
            level->AddComponent<GA>();
        });
        Frame(); // the Starts
        FrameLoop::ResetTime();
        ga = Model::Instance()->gameObject()->GetComponent<GA>();
    }
    void TearDown() override {
        Analytics::Listen({});
        SceneTest::TearDown();
        Model::ResetProcessStatics();
    }
    // Game time moves in steps of a quarter second, which sum exactly.
    void RunTo(double t) {
        while (Time::timeAsDouble() < t) FrameLoop::Frame(0.25);
        ASSERT_EQ(Time::timeAsDouble(), t);
    }
    void Publish(int id, bool isWin = false) {
        Model::Instance()->SetIsWin(isWin);
        rr::Publish(MessageController::Create(nullptr, id));
    }

    LogCapture        log; // the model complains of the runners this scene does not have
    std::vector<Sent> sent;
    GA*               ga = nullptr;
};

TEST_F(GATest, InitialisesTheClientWhenItStarts) {
    const int before = Analytics::initializeCount();
    LoadScene([](Scene& s) { s.CreateObject("GA")->AddComponent<GA>(); });
    Frame();
    EXPECT_EQ(Analytics::initializeCount(), before + 1);
}

// Level 12 from 30.5 s: 76 s makes 45.5, which rounds to the even 46; 74 s makes 44.5 -> 44.
TEST_F(GATest, StartAndCompleteEventsCarryTheLevelNameAndTheDurationRoundedHalfToEven) {
    struct Case {
        double end;
        int    score;
    };
    for (Case c : {Case{76.0, 46}, Case{75.0, 44}}) {
        SCOPED_TRACE(c.end);
        sent.clear();
        FrameLoop::ResetTime();
        Model::Instance()->Level.SetValue(12);
        RunTo(30.5);
        Publish(MessageService::startGame);
        RunTo(c.end);
        Publish(MessageService::stopGame, true);
        EXPECT_EQ(sent, (std::vector<Sent>{{1, "Level12", std::nullopt, 30.5}, {2, "Level12", c.score, c.end}}));
        EXPECT_FLOAT_EQ(ga->timeBefor, 30.5f);
        EXPECT_FLOAT_EQ(ga->timeAfter, static_cast<float>(c.end));
    }
}

TEST_F(GATest, ALostLevelSendsAFailEvent) {
    Model::Instance()->Level.SetValue(3);
    RunTo(2.0);
    Publish(MessageService::startGame);
    RunTo(20.25);
    Publish(MessageService::stopGame, false);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (Sent{3, "Level3", 18, 20.25}));
}

// Each stopGame sends its own finish event, with the time up to its own delivery.
TEST_F(GATest, TwoStopGameMessagesSendTwoFinishEvents) {
    Model::Instance()->Level.SetValue(1);
    RunTo(1.0);
    Publish(MessageService::startGame);
    RunTo(11.0);
    Publish(MessageService::stopGame, false);
    RunTo(13.5);
    Publish(MessageService::stopGame, true);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], (Sent{3, "Level1", 10, 11.0}));
    EXPECT_EQ(sent[2], (Sent{2, "Level1", 12, 13.5})); // 12.5 -> 12
}

// Without a start the duration runs from 0: the whole game time so far.
TEST_F(GATest, AStopWithoutAStartCountsFromZero) {
    Model::Instance()->Level.SetValue(2);
    RunTo(7.5);
    Publish(MessageService::stopGame, true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Sent{2, "Level2", 8, 7.5}));
}

TEST(GARounding, HalvesGoToTheEvenNeighbour) {
    struct Case {
        float after, before;
        int   want;
    };
    for (Case c : {Case{76.0f, 30.5f, 46}, Case{75.0f, 30.5f, 44}, Case{1.5f, 0.0f, 2}, Case{2.5f, 0.0f, 2},
                   Case{2.4f, 0.0f, 2}, Case{2.6f, 0.0f, 3}, Case{0.0f, 0.5f, 0}, Case{0.0f, 1.5f, -2}})
        EXPECT_EQ(GA::RoundedDuration(c.after, c.before), c.want) << c.after << " - " << c.before;
}

} // namespace
} // namespace rr::test
