#pragma once
// Level scenes built from level files, with the servers of the game running, and a player's hand
// that charges each wall of its lane exactly.
#include "tests/support/level_support.h"
#include "tests/support/scene_fixture.h"

#include "content/level_scene.h"
#include "engine/anim/animator.h"
#include "engine/physics/physics.h"
#include "engine/platform/settings_store.h"
#include "engine/ui/ui_system.h"
#include "game/core/level_info.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/player_model.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_model.h"
#include "game/race/wall_move.h"

#include <functional>
#include <string>
#include <vector>

namespace rr::test {

class LevelSceneTest : public SceneTest {
protected:
    void SetUp() override {
        PhysicsWorld::Install();
        AnimationSystem::Install();
        UiSystem::Install();
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
        Messages().Subscribe([this](const MessageController& m) { heard.push_back({m.ID(), m.Data()}); }).AddTo(m_subs);
    }
    void TearDown() override {
        m_subs.Dispose();
        SceneTest::TearDown();
        UiSystem::Uninstall();
        AnimationSystem::Uninstall();
        PhysicsWorld::Uninstall();
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
    }

    // Builds `level` as the only scene of the build and runs one frame (every Start).
    void Load(const LevelSpec& level) {
        heard.clear();
        LoadBuild({LevelSceneDesc(level)});
        Frame();
    }
    LevelSpec Spec(const json& level) {
        const Parsed p = Parse(level);
        EXPECT_TRUE(p.level) << testing::PrintToString(p.errors());
        return p.level.value_or(LevelSpec{});
    }

    Model*       model() const { return Model::Instance(); }
    SceneObject* runner() const { return model()->PlayerGO.Value().Get(); }
    PlayerModel* runnerModel() const { return runner()->GetComponent<PlayerModel>(); }
    float        z() const { return runner()->transform()->position().z; }

    // The walls of a lane ("PlayerLane" or "EnemyLane") in build order.
    std::vector<WallController*> Walls(const char* lane) {
        std::vector<WallController*> out;
        if (SceneObject* root = scene().Find(lane))
            for (Transform* child : root->transform()->children())
                if (auto* w = child->gameObject()->GetComponent<WallController>()) out.push_back(w);
        return out;
    }
    int CountTagged(const char* lane, const char* tag) {
        int n = 0;
        if (SceneObject* root = scene().Find(lane))
            for (Transform* child : root->transform()->children()) n += child->gameObject()->CompareTag(tag) ? 1 : 0;
        return n;
    }

    // ---- The player's hand
    bool Heard(int id) const {
        for (const auto& h : heard)
            if (h.first == id) return true;
        return false;
    }
    std::vector<std::string> Ratings() const {
        std::vector<std::string> out;
        for (const auto& h : heard)
            if (h.first == MessageService::damage) out.push_back(h.second);
        return out;
    }
    // Frames until `done` holds; false if it does not within `seconds` of game time.
    bool RunWhile(const std::function<bool()>& notDone, double seconds) {
        const double until = Time::timeAsDouble() + seconds;
        while (notDone()) {
            if (Time::timeAsDouble() > until) return false;
            Frame();
        }
        return true;
    }
    // Charges `back` units behind the stop point and releases; then waits until the runner stands
    // again or has crossed its finish line. False when something never happened.
    bool ChargeAndRun(float back) {
        WallMove* move = runner()->GetComponent<WallMove>();
        if (!move) return false;
        const float stop = runnerModel()->defPos.z;
        Input::FeedDown({540.0f, 900.0f});
        const bool charged = RunWhile([&] { return z() > stop - back; }, 20.0);
        Input::FeedUp({540.0f, 900.0f});
        Frame();
        if (!charged) return false;
        return RunWhile(
            [&] {
                WallMove* m = runner()->GetComponent<WallMove>();
                return m && (WallMoveProbe::isRunning(*m) || WallMoveProbe::isStun(*m));
            },
            30.0);
    }

    std::vector<std::pair<int, std::string>> heard;
    LogCapture                               log; // the rating lines and the walls' coin notes

private:
    SubscriptionSet m_subs;
};

} // namespace rr::test
