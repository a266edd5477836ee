// The camera in whole levels, as the player sees them on a phone: the opening flight shows every
// wall of the player's lane and the finish line clear of the HUD's top rows within its few seconds,
// and at the longest charge the wall ahead still stands below the HUD at 9:16 and at 9:19.5.
#include "tests/support/level_harness.h"

#include "engine/core/random.h"
#include "game/race/camera_controller.h"

#include <algorithm>
#include <limits>
#include <map>

namespace rr::test {
namespace {

class LevelCamera : public LevelSceneTest {
protected:
    void TearDown() override {
        LevelSceneTest::TearDown();
        Input::SetScreenSize(1080, 1920);
    }

    static std::vector<LevelSpec> ShippedLevels() {
        LevelIssues issues;
        auto        levels = LoadBuildLevels(BuildFilePath(), issues);
        EXPECT_TRUE(levels);
        return levels.value_or(std::vector<LevelSpec>{});
    }

    void Tap(Vec2 at) {
        Input::FeedDown(at);
        Frame();
        Input::FeedUp(at);
        Frame();
    }
    void PressStart() {
        std::optional<Vec2> at = UiSystem::ElementCenter("b_Start");
        ASSERT_TRUE(at.has_value());
        Tap(*at);
    }

    // The lowest screen y (pixels from the bottom) of the HUD's top rows as drawn now: every
    // visible graphic of the HUD panel in the upper third of the screen.
    float HudBottom() {
        float        bottom = static_cast<float>(Screen::height());
        SceneObject* hud    = scene().Find("HudPanel");
        if (!hud) return bottom;
        std::function<void(const Transform*)> walk = [&](const Transform* t) {
            const SceneObject* o = t->gameObject();
            if (!o->activeInHierarchy()) return;
            const auto* g    = o->GetComponent<Graphic>();
            const auto* rt   = o->GetComponent<RectTransform>();
            const auto* text = dynamic_cast<const Text*>(g);
            if (g && rt && g->enabled() && g->color().a > 0.05f && !(text && text->text().empty())) {
                const UiRect r = rt->worldRect();
                if (r.center().y > Screen::height() * (2.0f / 3.0f)) bottom = std::min(bottom, r.yMin());
            }
            for (const Transform* c : t->children()) walk(c);
        };
        walk(hud->transform());
        return bottom;
    }

    // The top of a wall on screen (pixels from the bottom), its label included while it shows;
    // empty when the wall is not in front of the camera.
    std::optional<float> WallTop(const WallController& wall) const {
        const Camera* cam = Camera::main();
        const Vec3    at  = wall.transform()->position();
        float         top = -std::numeric_limits<float>::infinity();
        for (float dx : {-RaceGeometry::laneWidth * 0.5f, RaceGeometry::laneWidth * 0.5f}) {
            const Vec3 p = cam->WorldToScreenPoint(at + Vec3(dx, RaceGeometry::wallHeight, 0.0f));
            if (p.z <= 0.0f) return std::nullopt;
            top = std::max(top, p.y);
        }
        if (const Transform* label = wall.transform()->Find("Canvas")) {
            const auto* group = label->gameObject()->GetComponent<CanvasGroup>();
            const auto* rt    = label->gameObject()->GetComponent<RectTransform>();
            if (rt && label->gameObject()->activeInHierarchy() && (!group || group->alpha > 0.05f))
                top = std::max(top, rt->worldRect().yMax());
        }
        return top;
    }
    // A point of the world is in the picture, below the HUD's top rows.
    bool SeenClear(Vec3 world, float hudBottom) const {
        const Vec3 p = Camera::main()->WorldToScreenPoint(world);
        return p.z > 0.0f && p.x >= 0.0f && p.x <= static_cast<float>(Screen::width()) && p.y >= 0.0f &&
               p.y < hudBottom;
    }
};

// The opening flight of every shipped level: a player accepts its few seconds, and on the way the
// camera shows each wall of the player's lane (its top and its foot) and the finish line clear of
// the HUD, the finish line for a good while.
TEST_F(LevelCamera, TheOpeningFlightShowsEveryWallAndTheFinishLine) {
    for (const LevelSpec& lv : ShippedLevels()) {
        SCOPED_TRACE(lv.file);
        Model::ResetProcessStatics(); // the first level of a process flies
        Random::Seed(3);
        Load(lv);
        PressStart();
        ASSERT_TRUE(HeardAny(MessageService::startGame));
        const double start = Time::timeAsDouble();

        const std::vector<WallController*> walls = Walls("PlayerLane");
        ASSERT_FALSE(walls.empty());
        std::map<const WallController*, int> wallFrames;
        int                                  finishFrames = 0;
        const float                          finishZ      = model()->pointEnd->position().z;
        const float                          laneX        = runner()->transform()->position().x;
        while (!HeardAny(MessageService::showTap) && Time::timeAsDouble() - start < 10.0) {
            Frame();
            const float hud = HudBottom();
            for (const WallController* w : walls) {
                const Vec3 at = w->transform()->position();
                if (SeenClear(at, hud) && SeenClear(at + Vec3(0.0f, RaceGeometry::wallHeight, 0.0f), hud))
                    ++wallFrames[w];
            }
            if (SeenClear(Vec3(laneX, 0.0f, finishZ), hud)) ++finishFrames;
        }
        ASSERT_TRUE(HeardAny(MessageService::showTap));
        const double flight = Time::timeAsDouble() - start;
        EXPECT_GE(flight, 2.5);
        EXPECT_LE(flight, 4.0);
        for (const WallController* w : walls)
            EXPECT_GE(wallFrames[w] * kFrame, 0.2) // a fifth of a second in full view, out and back
                << "the wall at z " << w->transform()->position().z << " was seen for " << wallFrames[w] << " frames";
        EXPECT_GE(finishFrames * kFrame, CameraController::kWaitAtFinish) << finishFrames << " frames";
    }
}

// The longest charge before a rock wall at the far end of the runner's reach: through the whole
// walk back the wall and its label stay below the HUD's top rows, on a 9:16 and a 9:19.5 phone.
TEST_F(LevelCamera, AtTheLongestChargeTheWallAheadStaysClearOfTheHud) {
    json level                  = ValidLevel();
    level["player"]["walls"][0] = {{"z", 5.2}, {"wallType", "Rock"}};
    const LevelSpec spec        = Spec(level);
    for (Vec2 screen : {Vec2(1080.0f, 1920.0f), Vec2(1080.0f, 2340.0f)}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(screen.y)) + " pixels tall");
        Input::SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
        Model::ResetProcessStatics();
        Model::CamToPlayer = true; // straight to the runner
        Load(spec);
        PressStart();
        ASSERT_TRUE(HeardAny(MessageService::showTap));
        Tap(Vec2(screen.x * 0.5f, screen.y * 0.4f));
        ASSERT_TRUE(HeardAny(MessageService::run));
        RunWhile([] { return true; }, 1.0);

        const WallController* wall = Walls("PlayerLane").front();
        Input::FeedDown(Vec2(screen.x * 0.5f, screen.y * 0.4f));
        float  worst   = std::numeric_limits<float>::infinity(); // least room between wall and HUD
        double fullFor = 0.0;
        while (fullFor < 1.5) {
            Frame();
            std::optional<float> top = WallTop(*wall);
            ASSERT_TRUE(top.has_value());
            worst = std::min(worst, HudBottom() - *top);
            if (ReadCharge(*runnerModel()).full) fullFor += kFrame;
            ASSERT_LT(Time::timeAsDouble(), 60.0) << "the charge never got full";
        }
        Input::FeedUp(Vec2(screen.x * 0.5f, screen.y * 0.4f));
        Frame();
        EXPECT_GT(worst, 0.0f) << "the wall went under the HUD by " << -worst << " pixels";
    }
}

} // namespace
} // namespace rr::test
