#pragma once
// The finish stages alone, built in code: a model (no runners, nothing spawned), the physics world
// and the animation system, and a record of every hub message. Frames run at 50 per second
// (the physics step), so one held frame is one damage-timer step of 0.02 s.
#include "tests/support/scene_fixture.h"

#include "engine/anim/animator.h"
#include "engine/physics/physics.h"
#include "engine/platform/haptics.h"
#include "engine/platform/settings_store.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "engine/rx/subscription.h"

#include <functional>
#include <string>
#include <vector>

namespace rr::test {

struct FinishHeard {
    int            id;
    std::string    data;
    bool           isWin; // the model's IsWin as the message went out
    Ref<Component> sender;
};

class FinishTest : public SceneTest {
protected:
    static constexpr float kStep = 0.02f;

    void SetUp() override {
        PhysicsWorld::Install();
        AnimationSystem::Install();
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
        Haptics::ResetCount();
        Input::SetScreenSize(1080, 1920);
        Messages()
            .Subscribe([this](const MessageController& m) {
                const Model* model = Model::Instance();
                heard.push_back({m.ID(), m.Data(), model && model->IsWin(), m.Sender()});
            })
            .AddTo(m_subs);
    }
    void TearDown() override {
        m_subs.Dispose();
        SceneTest::TearDown();
        AnimationSystem::Uninstall();
        PhysicsWorld::Uninstall();
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
    }

    // A scene with a bare model (deleteAllSaves; no runners, no finish sets) and what `build` adds.
    void Build(std::function<void(Scene&)> build) {
        heard.clear();
        LoadScene([build](Scene& s) {
            auto* m           = s.CreateObject("Level")->AddComponent<Model>();
            m->deleteAllSaves = true;
            m->xBonus         = 1;
            build(s);
        });
        Step(); // every Start
    }
    void Step() { FrameLoop::Frame(kStep); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    Model* model() const { return Model::Instance(); }

    // The pointer at a viewport point (0–1 across the 1080 × 1920 screen).
    static Vec2 At(float vx, float vy = 0.5f) { return {vx * 1080.0f, vy * 1920.0f}; }
    void        Press(float vx = 0.5f) { Input::FeedDown(At(vx)); }
    void        Drag(float vx) { Input::FeedMove(At(vx)); }
    void        Release() { Input::FeedUp(Input::feedPosition()); }

    std::vector<int> Ids(int id) const {
        std::vector<int> out;
        for (size_t i = 0; i < heard.size(); ++i)
            if (heard[i].id == id) out.push_back(static_cast<int>(i));
        return out;
    }
    size_t Count(int id) const { return Ids(id).size(); }

    std::vector<FinishHeard> heard;
    LogCapture               log; // the model's notes on its empty set-up

private:
    SubscriptionSet m_subs;
};

} // namespace rr::test
