// TimedDestroy: the object goes `lifetime` seconds after the component starts, counted from its
// Start (the frame after it was made), and not before.
#include "tests/support/scene_fixture.h"

#include "engine/scene/scene.h"
#include "game/core/timed_destroy.h"

namespace rr::test {
namespace {

class TimedDestroyTest : public SceneTest {};

TEST_F(TimedDestroyTest, ObjectGoesAtItsLifetimeAfterStart) {
    Ref<SceneObject> flash;
    LoadScene([](Scene&) {});
    Frames(3);
    flash                                         = scene().CreateObject("Flash");
    flash->AddComponent<TimedDestroy>()->lifetime = 0.5f;
    const double made                             = Time::timeAsDouble();
    Frame(); // Start runs here
    const double started = Time::timeAsDouble();
    while (flash && Time::timeAsDouble() < made + 2.0) Frame();
    ASSERT_FALSE(flash);
    // Gone in the first frame at or after start + lifetime (one frame of slack for the end-of-frame destroy).
    EXPECT_GE(Time::timeAsDouble() + 1e-9, started + 0.5);
    EXPECT_LE(Time::timeAsDouble(), started + 0.5 + 2 * kFrame);
}

} // namespace
} // namespace rr::test
