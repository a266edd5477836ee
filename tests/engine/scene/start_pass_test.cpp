// The Start pass looks only at the components that were woken, enabled or activated since it last
// ran, yet starts them as a walk over every component never started would: in creation order, one
// that a Start readies starts in the same pass when it comes later, in the next frame when it
// comes earlier or was made in that pass, and one readied and switched off again before the pass
// does not start.
#include "tests/support/scene_fixture.h"

#include "engine/scene/scene.h"

#include <functional>
#include <string>
#include <vector>

namespace rr::test {
namespace {

struct Starter : Component {
    std::vector<std::string>* starts = nullptr;
    std::function<void()>     onStart;
    int*                      frame = nullptr;
    void                      Start() override {
        starts->push_back(gameObject()->name() + std::to_string(*frame));
        if (onStart) onStart();
    }
    void Update() override {}
};

using StartPassTest = SceneTest;

TEST_F(StartPassTest, WhatAStartSwitchesOnStartsWhereAWalkOverEveryComponentWould) {
    enum class How { Enable, Activate, ActivateParent, Make };
    struct Case {
        const char*              what;
        How                      how;
        bool                     readierFirst; // the one whose Start switches the other on comes first
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {"enabled by an earlier Start", How::Enable, true, {"early0", "late0", "a1", "b1"}},
        {"enabled by a later Start", How::Enable, false, {"early0", "late0", "b1", "a2"}},
        {"its object activated by an earlier Start", How::Activate, true, {"early0", "late0", "a1", "b1"}},
        {"its object activated by a later Start", How::Activate, false, {"early0", "late0", "b1", "a2"}},
        {"its parent activated by an earlier Start", How::ActivateParent, true, {"early0", "late0", "a1", "b1"}},
        {"made by a Start", How::Make, true, {"early0", "late0", "a1", "made2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> starts;
        int                      frame   = 0;
        Starter *                readier = nullptr, *target = nullptr;
        SceneObject*             parent = nullptr;
        auto                     add    = [&](Scene& s, const char* name, Transform* under = nullptr) {
            Starter* st = s.CreateObject(name, under)->AddComponent<Starter>();
            st->starts  = &starts;
            st->frame   = &frame;
            return st;
        };
        // Named for where they stand: "a" before "b".
        LoadScene([&](Scene& s) {
            add(s, "early");
            parent = s.CreateObject("parent");
            if (c.readierFirst) readier = add(s, "a");
            if (c.how != How::Make) target = add(s, c.readierFirst ? "b" : "a", parent->transform());
            if (!c.readierFirst) readier = add(s, "b");
            add(s, "late");
        });
        if (c.how == How::Enable) target->SetEnabled(false);
        if (c.how == How::Activate) target->gameObject()->SetActive(false);
        if (c.how == How::ActivateParent) parent->SetActive(false);
        // The one that readies the other starts in frame 1, when the other was looked at and
        // passed over once already.
        readier->SetEnabled(false);
        readier->onStart = [&] {
            if (c.how == How::Enable) target->SetEnabled(true);
            if (c.how == How::Activate) target->gameObject()->SetActive(true);
            if (c.how == How::ActivateParent) parent->SetActive(true);
            if (c.how == How::Make) add(*readier->gameObject()->scene(), "made");
        };
        for (; frame < 3; ++frame) {
            if (frame == 1) readier->SetEnabled(true);
            Frame();
        }
        EXPECT_EQ(starts, c.starts);
        SceneManager::UnloadActive();
    }
}

// Readied and switched off again before the pass: not started; readied again later: started then.
TEST_F(StartPassTest, AComponentSwitchedOnAndOffBetweenPassesDoesNotStart) {
    std::vector<std::string> starts;
    int                      frame  = 0;
    Starter*                 target = nullptr;
    LoadScene([&](Scene& s) {
        target         = s.CreateObject("t")->AddComponent<Starter>();
        target->starts = &starts;
        target->frame  = &frame;
        target->SetEnabled(false);
    });
    Frame();
    target->SetEnabled(true);
    target->gameObject()->SetActive(false);
    frame = 1;
    Frame();
    EXPECT_TRUE(starts.empty());
    target->gameObject()->SetActive(true);
    frame = 2;
    Frame();
    EXPECT_EQ(starts, std::vector<std::string>{"t2"});
}

} // namespace
} // namespace rr::test
