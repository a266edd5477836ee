// The runner rig's poses: every runner's bones follow its own animator, however many runners are
// posed in a frame and whatever the others do, and a bone made again is posed from then on.
#include "tests/support/scene_fixture.h"

#include "content/race_templates.h"
#include "engine/anim/animator.h"
#include "engine/physics/physics.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/scene.h"
#include "game/core/model.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rr::test {
namespace {

constexpr const char* kBones[] = {"LegL", "LegR", "ArmL", "ArmR", "Torso", "Head", "Rig"};
using Pose                     = std::vector<Quat>; // the bones' local rotations, in kBones order

struct RunnerRigTest : SceneTest {
    void SetUp() override {
        PhysicsWorld::Install();
        AnimationSystem::Install();
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
    }
    void TearDown() override {
        SceneTest::TearDown();
        AnimationSystem::Uninstall();
        PhysicsWorld::Uninstall();
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
    }

    static Transform* Find(Transform* t, const char* name) {
        if (t->gameObject()->name() == name) return t;
        for (Transform* c : t->children())
            if (Transform* hit = Find(c, name)) return hit;
        return nullptr;
    }
    static Pose PoseOf(SceneObject* runner) {
        Pose p;
        for (const char* b : kBones) {
            Transform* t = Find(runner->transform(), b);
            p.push_back(t ? t->localRotation() : Quat(0, 0, 0, 0));
        }
        return p;
    }

    // Runners at x = -2, 0, 2 ... each told one bool of the runner controller; the poses of the
    // first `frames` frames, runner by runner.
    std::vector<std::vector<Pose>> Play(std::vector<const char*> bools, int frames) {
        std::vector<SceneObject*> runners;
        LoadScene([&](Scene&) {
            for (size_t i = 0; i < bools.size(); ++i)
                runners.push_back(Instantiate(EnemyRunnerTemplate(), Vec3(-2.0f + 2.0f * static_cast<float>(i), 0, 0)));
        });
        for (size_t i = 0; i < runners.size(); ++i)
            if (auto* a = runners[i]->GetComponentInChildren<Animator>()) a->SetBool(bools[i], true);
        std::vector<std::vector<Pose>> poses(runners.size());
        for (int f = 0; f < frames; ++f) {
            Frame();
            for (size_t i = 0; i < runners.size(); ++i) poses[i].push_back(PoseOf(runners[i]));
        }
        SceneManager::UnloadActive();
        return poses;
    }
};

TEST_F(RunnerRigTest, EachRunnerIsPosedByItsOwnAnimatorWhateverTheOthersDo) {
    const auto alone  = Play({"Run_b"}, 40);
    const auto back   = Play({"Backward_b"}, 40);
    const auto both   = Play({"Run_b", "Backward_b"}, 40);
    const auto many   = Play({"Backward_b", "Run_b", "Aim_b", "Run_b", "Backward_b", "Aim_b"}, 40);
    const auto aiming = Play({"Aim_b"}, 40);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], alone[0]);
    EXPECT_EQ(both[1], back[0]);
    ASSERT_EQ(many.size(), 6u); // more runners than are kept apart at once
    for (size_t i : {1u, 3u}) EXPECT_EQ(many[i], alone[0]) << i;
    for (size_t i : {0u, 4u}) EXPECT_EQ(many[i], back[0]) << i;
    for (size_t i : {2u, 5u}) EXPECT_EQ(many[i], aiming[0]) << i;
    EXPECT_NE(alone[0].back(), back[0].back()); // the states do pose differently
}

TEST_F(RunnerRigTest, ABoneMadeAgainIsPosedFromThenOn) {
    SceneObject* runner = nullptr;
    LoadScene([&](Scene&) { runner = Instantiate(EnemyRunnerTemplate(), Vec3(0.0f)); });
    runner->GetComponentInChildren<Animator>()->SetBool("Run_b", true);
    Frames(20);
    Transform* arm = Find(runner->transform(), "ArmL");
    ASSERT_NE(arm, nullptr);
    Transform* holder = arm->parent();
    Destroy(arm->gameObject());
    Frame();
    SceneObject* again = scene().CreateObject("ArmL", holder);
    float        swing = 0.0f;
    for (int f = 0; f < 10; ++f) { // it swings with the stride, as the other arm mirrored
        Frame();
        const Quat left  = again->transform()->localRotation(),
                   right = Find(runner->transform(), "ArmR")->localRotation();
        EXPECT_NEAR(left.x, -right.x, 1e-6f);
        swing = std::max(swing, std::abs(left.x));
    }
    EXPECT_GT(swing, 0.05f);
}

} // namespace
} // namespace rr::test
