#pragma once
// The finish stages alone, built in code on the level harness: a model (no runners, nothing
// spawned), the physics world and the animation system, every hub message with the model's IsWin
// as it went out. Frames run at 50 per second (the physics step), so one held frame is one
// damage-timer step of 0.02 s.
#include "tests/support/level_harness.h"

#include <functional>
#include <string>
#include <vector>

namespace rr::test {

// The model's IsWin as each message went out, by the message's place in `heard`.
class FinishTest : public LevelHarness {
protected:
    static constexpr float kStep = 0.02f;

    FinishTest() : LevelHarness({.phoneScreen = true}) {}

    void SetUp() override {
        LevelHarness::SetUp();
        Messages()
            .Subscribe([this](const MessageController&) {
                const Model* model = Model::Instance();
                isWin.push_back(model && model->IsWin());
            })
            .AddTo(m_finishSubs);
    }
    void TearDown() override {
        m_finishSubs.Dispose();
        LevelHarness::TearDown();
    }

    // A scene with a bare model (deleteAllSaves; no runners, no finish sets) and what `build` adds.
    void Build(std::function<void(Scene&)> build) {
        heard.clear();
        isWin.clear();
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

    // Places in `heard` of the messages with identifier `id`.
    std::vector<size_t> Ids(int id) const {
        std::vector<size_t> out;
        for (size_t i = 0; i < heard.size(); ++i)
            if (heard[i].id == id) out.push_back(i);
        return out;
    }
    size_t Count(int id) const { return Ids(id).size(); }

    std::vector<bool> isWin;

private:
    SubscriptionSet m_finishSubs;
};

} // namespace rr::test
