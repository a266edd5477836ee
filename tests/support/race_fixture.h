#pragma once
// A small race level built in code for the race tests: ground, a model that spawns the player's
// runner from a runner template, walls, stop lines and a finish line at chosen z, with the physics
// world and the animation system running. The fixture records every message of the hub and the
// runner's animation states, and drives the pointer.
#include "tests/support/scene_fixture.h"

#include "content/race_templates.h"
#include "engine/anim/animator.h"
#include "engine/anim/state_machine.h"
#include "engine/physics/physics.h"
#include "engine/platform/haptics.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/player_controller.h"
#include "game/race/player_model.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_model.h"
#include "game/race/wall_move.h"
#include "game/race/wall/wall_view.h"
#include "game/screens/canvas_controller.h"

#include <functional>
#include <string>
#include <vector>

namespace rr::test {

struct Heard {
    int         id;
    std::string data;
    double      time;
    Ref<Component> sender;
};

struct WallAt {
    WallType type;
    float    z;
};

struct RaceLevel {
    int                 skin = 0; // entry of RunnerTemplates()
    std::vector<WallAt> walls;
    std::vector<float>  stopLines;
    float               finishZ = -1000.0f; // none when below -100
    bool                canvas  = false;    // a level canvas (CanvasController) for the coins
    std::function<void(Scene&)> extra;       // more objects
};

class RaceTest : public SceneTest {
protected:
    void SetUp() override {
        PhysicsWorld::Install();
        AnimationSystem::Install();
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
        Haptics::ResetCount();
        Messages().Subscribe([this](const MessageController& m) {
            heard.push_back({m.ID(), m.Data(), Time::timeAsDouble(), m.Sender()});
        }).AddTo(m_subs);
    }
    void TearDown() override {
        m_subs.Dispose();
        SceneTest::TearDown();
        AnimationSystem::Uninstall();
        PhysicsWorld::Uninstall();
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
    }

    // ---- Building
    void Build(RaceLevel level) {
        walls.clear();
        LoadScene([this, level](Scene& s) {
            SceneObject* ground = s.CreateObject("Ground");
            ground->transform()->SetPosition({0.0f, -0.5f, 50.0f});
            ground->AddComponent<BoxCollider>()->size = {20.0f, 1.0f, 200.0f};

            SceneObject* point = s.CreateObject("PointForPlayer");
            SceneObject* game  = s.CreateObject("Model");
            auto*        model = game->AddComponent<Model>();
            model->deleteAllSaves = true;
            model->pointForPlayer = point->transform();
            model->players        = {RunnerTemplates()[static_cast<size_t>(level.skin)]};

            for (const WallAt& w : level.walls)
                walls.emplace_back(Instantiate(WallTemplate(w.type), {0.0f, 0.0f, w.z})->GetComponent<WallController>());
            for (float z : level.stopLines) Instantiate(StopLineTemplate(), {0.0f, 0.0f, z});
            if (level.finishZ > -100.0f) Instantiate(FinishLineTemplate(), {0.0f, 0.0f, level.finishZ});
            if (level.canvas) {
                SceneObject* c = s.CreateObject("LevelCanvas");
                c->AddComponent<Canvas>();
                c->AddComponent<CanvasController>();
            }
            if (level.extra) level.extra(s);
        });
        Step(); // every Start runs
    }

    // ---- The runner
    SceneObject* runner() const { return Model::Instance()->PlayerGO.Value().Get(); }
    PlayerModel* model() const { return runner()->GetComponent<PlayerModel>(); }
    Animator*    animator() const { return runner()->GetComponent<Animator>(); }
    WallMove*    move() const { return runner()->GetComponent<WallMove>(); }
    float        z() const { return runner()->transform()->position().z; }
    std::string  state() const { return std::string(animator()->CurrentStateName()); }

    // `run` as the camera sends it; the movement starts in the next frame.
    void StartRace() {
        Publish(MessageController::Create(nullptr, MessageService::run));
        Step();
    }

    // ---- Frames, with the runner's animation states recorded as they change
    struct StateChange {
        std::string state;
        float       z;
        double      time;
    };
    std::vector<StateChange> states;

    std::function<void()> afterStep; // a test's own probe, run after every frame

    void Step() {
        Frame();
        if (afterStep) afterStep();
        if (Model::Instance() && runner() && animator()) {
            const std::string s = state();
            if (states.empty() || states.back().state != s) states.push_back({s, z(), Time::timeAsDouble()});
        }
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    void StepFor(double seconds) {
        const double until = Time::timeAsDouble() + seconds - kFrame * 0.5;
        while (Time::timeAsDouble() < until) Step();
    }
    // Steps until `done` holds (checked after each frame); false if it never did within `maxFrames`.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames; ++i) {
            Step();
            if (done()) return true;
        }
        return false;
    }

    // ---- The pointer
    void Press() { Input::FeedDown({540.0f, 600.0f}); }
    void Lift() { Input::FeedUp({540.0f, 600.0f}); }

    // Holds until the runner is `back` units behind its stop point, then lifts (the release frame
    // runs too). Returns false if the runner never got there.
    bool ChargeAndRelease(float back) {
        const float stop = model()->defPos.z;
        Press();
        const bool got = StepUntil([&] { return z() <= stop - back; }, 3000);
        Lift();
        Step();
        return got;
    }

    // ---- What was heard
    std::vector<Heard> Of(int id) const {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.id == id) out.push_back(h);
        return out;
    }
    std::vector<std::string> Ratings() const {
        std::vector<std::string> out;
        for (const Heard& h : Of(MessageService::damage)) out.push_back(h.data);
        return out;
    }
    bool Entered(const std::string& s) const {
        for (const StateChange& c : states)
            if (c.state == s) return true;
        return false;
    }
    const StateChange* FirstEntry(const std::string& s) const {
        for (const StateChange& c : states)
            if (c.state == s) return &c;
        return nullptr;
    }

    std::vector<Heard>               heard;
    std::vector<Ref<WallController>> walls;
    LogCapture                       log; // the rating words and the model's set-up notes

private:
    SubscriptionSet m_subs;
};

} // namespace rr::test
