#pragma once
// A scene test with the interface system installed on a 1080 × 1920 screen; the screen size is
// put back afterwards for the tests that change it.
#include "tests/support/scene_fixture.h"

#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace rr::test {

struct UiSceneTest : SceneTest {
    void SetUp() override {
        Input::SetScreenSize(1080, 1920);
        UiSystem::Install();
    }
    void TearDown() override {
        SceneTest::TearDown();
        UiSystem::Uninstall();
        Input::SetScreenSize(1080, 1920);
    }
};

} // namespace rr::test
