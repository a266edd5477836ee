// The level scene: what a level file puts into the scene, where, and with which values.
#include "tests/support/level_harness.h"

#include "engine/camera/camera.h"
#include "game/race/camera_controller.h"
#include "game/race/enemy_controller.h"
#include "game/screens/canvas_controller.h"

namespace rr::test {
namespace {

// Checks that a level's JSON reaches the built scene: each test edits a copy of ValidLevel(),
// turns it into a spec, loads it and reads the live objects back. TunedLevel() is the edited level
// that three of the tests share, so changing a number here means changing their expectations too.
// The player and the enemy get different values, so that a setting applied to the wrong runner
// shows up. The later tests switch the opponent off through the model section, and the last one
// also plays the race on.
json TunedLevel() {
    json j                         = ValidLevel();
    j["name"]                      = "Tuned";
    // Assigning the whole object replaces any model section ValidLevel() had, so keys not named
    // here, such as isWithEnemy, are absent from the file.
    j["model"]                     = {{"FinishTime", 7.5}, {"xBonus", 2}};
    j["track"]["pointForFinisher"] = 70;
    j["player"]["runner"] = {{"SpeedForRun", 9}, {"SpeedForCharging", 2.5}, {"stunTime", 1.5}, {"maxDistance", 150}};
    j["player"]["walls"][1]["maxGetCoin"] = 5;
    j["enemy"]["runner"]                  = {{"SpeedForRun", 7}, {"stunTime", 3}};
    j["enemy"]["_delay"]                  = 0.75;
    j["camera"]                           = {{"speed", 3.5}, {"sky", {0.2, 0.3, 0.4}}};
    return j;
}

class LevelScene : public LevelSceneTest {};

TEST_F(LevelScene, TheModelGetsTheLevelsEditorValuesAndSpawnsTheTunedRunners) {
    Load(Spec(TunedLevel()));
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(scene().name(), "Tuned");
    // Neither this flag nor deleteAllSaves is in the tuned model section, so these two lines pin
    // the values used when the keys are left out.
    EXPECT_TRUE(model()->isWithEnemy);
    EXPECT_FALSE(model()->deleteAllSaves);
    EXPECT_FLOAT_EQ(model()->FinishTime, 7.5f);
    EXPECT_EQ(model()->xBonus, 2);
    EXPECT_FLOAT_EQ(model()->pointStart->position().z, 0.0f);
    EXPECT_FLOAT_EQ(model()->pointEnd->position().z, 60.0f);
    EXPECT_FLOAT_EQ(model()->pointForFinisher->position().z, 70.0f);
    EXPECT_EQ(model()->players.size(), model()->skinSprites.size());

    // The player's runner, at its start, with the level's values in place before it started.
    ASSERT_NE(runner(), nullptr);
    EXPECT_EQ(runner()->transform()->position(), Vec3(-2.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(runnerModel()->SpeedForRun(), 9.0f);
    EXPECT_FLOAT_EQ(runnerModel()->MaxSpeedForRun(), 9.0f); // taken at its Start
    EXPECT_FLOAT_EQ(runnerModel()->SpeedForCharging(), 2.5f);
    EXPECT_FLOAT_EQ(runnerModel()->stunTime, 1.5f);
    EXPECT_FLOAT_EQ(runnerModel()->maxDistance, 150.0f);

    // The opponent, at its start, with its own values and its delay.
    SceneObject* rival = model()->EnemyGO.Value().Get();
    ASSERT_NE(rival, nullptr);
    EXPECT_EQ(rival->transform()->position(), Vec3(2.0f, 0.0f, 3.1f));
    auto* rivalModel = rival->GetComponent<PlayerModel>();
    EXPECT_FLOAT_EQ(rivalModel->SpeedForRun(), 7.0f);
    EXPECT_FLOAT_EQ(rivalModel->MaxSpeedForRun(), 7.0f);
    // The enemy's runner section has no SpeedForCharging. It must read 2.0 here, not the 2.5 given
    // to the player.
    EXPECT_FLOAT_EQ(rivalModel->SpeedForCharging(), 2.0f);
    EXPECT_FLOAT_EQ(rivalModel->stunTime, 3.0f);
    auto* controller = rival->GetComponent<EnemyController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_FLOAT_EQ(controller->Delay(), 0.75f);

    // The finish set for the starting skin (a firefighter) stands at pointForFinisher.
    SceneObject* finisher = scene().Find("FireFinish");
    ASSERT_NE(finisher, nullptr);
    EXPECT_FLOAT_EQ(finisher->transform()->position().z, 70.0f);
    EXPECT_EQ(scene().Find("ShotFinish"), nullptr);
}

TEST_F(LevelScene, EachLaneHasItsWallsAndLinesWhereTheFileSays) {
    // Kept in a local because the loop below holds pointers to its two lanes.
    const LevelSpec lv = Spec(TunedLevel());
    Load(lv);
    for (auto [laneName, lane] : {std::pair{"PlayerLane", &lv.player}, std::pair{"EnemyLane", &lv.enemy}}) {
        const std::vector<WallController*> walls = Walls(laneName);
        // Stops the test on a mismatch, since the loop indexes both lists with the same i. Walls()
        // must therefore return the walls in file order.
        ASSERT_EQ(walls.size(), lane->walls.size()) << laneName;
        for (size_t i = 0; i < walls.size(); ++i) {
            EXPECT_EQ(walls[i]->transform()->position(), Vec3(lane->x, 0.0f, lane->walls[i].z)) << laneName << i;
            EXPECT_EQ(walls[i]->wallType, lane->walls[i].wallType);
            EXPECT_EQ(walls[i]->canShowInProgress, lane->walls[i].canShowInProgress);
            EXPECT_EQ(walls[i]->model->maxGetCoin, lane->walls[i].maxGetCoin);
            EXPECT_EQ(walls[i]->model->HP(), HitPointsOf(lane->walls[i].wallType));
        }
        EXPECT_EQ(CountTagged(laneName, "StopLine"), static_cast<int>(lane->stopLines.size()));
        EXPECT_EQ(CountTagged(laneName, "FinishLine"), 1);
    }
    // The loop compares the scene with the parsed spec, so a value lost in parsing would match on
    // both sides. These literals tie the result to the JSON itself.
    EXPECT_EQ(Walls("PlayerLane")[1]->model->maxGetCoin, 5);
    EXPECT_TRUE(Walls("PlayerLane")[0]->canShowInProgress);
    EXPECT_FALSE(Walls("EnemyLane")[0]->canShowInProgress);
    EXPECT_EQ(model()->CountWalls(), 6);

    // "z is the near face": the runner's look-ahead meets the first wall exactly that far ahead.
    std::vector<RaycastHit> hits = Physics::RaycastAll({-2.0f, 1.0f, 0.0f}, kForward, 18.0f, 8u);
    ASSERT_FALSE(hits.empty());
    // The ray starts at z = 0, so the distance equals the z of the face it meets, 4. The first
    // wall is expected as the last entry of hits, so this check depends on the order RaycastAll
    // returns.
    EXPECT_NEAR(hits.back().distance, 4.0f, 1e-3f);
    EXPECT_EQ(hits.back().gameObject(), Walls("PlayerLane")[0]->gameObject());
}

TEST_F(LevelScene, TheCameraRigStartsAtTheRunnerWithTheLevelsSpeedAndSky) {
    Load(Spec(TunedLevel()));
    auto* rig = scene().FindObjectOfType<CameraController>();
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->transform()->position(), Vec3(-2.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(rig->speed, 3.5f);
    ASSERT_NE(Camera::main(), nullptr);
    // The file gives three sky components; the fourth, alpha, is expected to be 1.
    EXPECT_EQ(Camera::main()->backgroundColor, Vec4(0.2f, 0.3f, 0.4f, 1.0f));
    // The canvas is there and registered with the model.
    EXPECT_NE(scene().FindObjectOfType<CanvasController>(), nullptr);
    EXPECT_NE(model()->Canvas().Get(), nullptr);
}

TEST_F(LevelScene, WithoutTheOpponentItsLaneIsNotBuilt) {
    json j     = ValidLevel();
    j["model"] = {{"isWithEnemy", false}};
    Load(Spec(j));
    EXPECT_FALSE(model()->isWithEnemy);
    EXPECT_EQ(model()->EnemyGO.Value().Get(), nullptr);
    EXPECT_EQ(scene().Find("EnemyLane"), nullptr);
    // Half of the 6 walls counted with both lanes built.
    EXPECT_EQ(model()->CountWalls(), 3);
}

// A stop line stops its runner once: the run after the charge from it goes on to the next wall.
TEST_F(LevelScene, TheRunFromAStopLineGoesOnToTheNextWall) {
    json j     = ValidLevel();
    j["model"] = {{"isWithEnemy", false}};
    Load(Spec(j));
    Publish(MessageController::Create(nullptr, MessageService::run));
    Frame();
    ASSERT_TRUE(ChargeAndRun(3.0f)); // Glass
    // Accepts 18.4 to 19.0, so the runner has to halt just short of 19 and not beyond it.
    EXPECT_NEAR(z(), 19.0f - 0.3f, 0.3f);
    ASSERT_TRUE(ChargeAndRun(5.2f)); // Wood
    EXPECT_TRUE(Walls("PlayerLane")[1]->IsDie());
    // Accepts 37.4 to 38.0. A runner held a second time by the line it had just charged from would
    // still be near 18.7 and fail here.
    EXPECT_NEAR(z(), 38.0f - 0.3f, 0.3f);
    // Exactly one rating per charge. The outer parentheses keep the macro from splitting its
    // arguments at the comma inside the braces.
    EXPECT_EQ(Ratings(), (std::vector<std::string>{"GREAT", "GREAT"}));
}

} // namespace
} // namespace rr::test
