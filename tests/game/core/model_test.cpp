// The game model: restoring and saving progress, spawning the runners and the finish set, and the
// scene flow of SceneProperty.
#include "tests/support/scene_fixture.h"

#include "engine/core/random.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/scene.h"
#include "game/core/model.h"

#include <sqlite3.h>

#include <climits>
#include <filesystem>
#include <map>
#include <set>

namespace rr::test {
namespace {

// Tells the model which finish stage the runner it carries belongs to.
struct RunnerTypeTag : Component, IRunnerTypeSource {
    // The type is fixed when the template builds the runner; the model then asks for it through
    // IRunnerTypeSource to pick the finish set.
    explicit RunnerTypeTag(PlayerType t) : type(t) {}
    PlayerType type;
    PlayerType RunnerType() const override { return type; }
};

// What the activation hooks of a level see of the model.
struct SeenAtStart {
    // Start copies the names into strings, so they can be compared without touching the runners
    // again. Nothing resets the record between loads: `starts` adds up over all the scenes one
    // test loads.
    Model*      instance = nullptr;
    std::string player, enemy;
    int         starts = 0;
};
// Writes to a record that the fixture owns, so a test can read what Start saw from outside the
// scene.
struct StartProbe : Component {
    explicit StartProbe(SeenAtStart* s) : seen(s) {}
    SeenAtStart* seen;
    void         Start() override {
        ++seen->starts;
        seen->instance = Model::Instance();
        if (auto* m = Model::Instance()) {
                    // A runner that was not spawned gives null here, and its name in the record
                    // stays empty.
                    if (auto* p = m->PlayerGO.Value().Get()) seen->player = p->name();
            if (auto* e = m->EnemyGO.Value().Get()) seen->enemy = e->name();
        }
    }
};

// The level set-up the scene builder gives the model.
struct LevelSetup {
    // The defaults describe a level without set-up errors: every skin index has a sprite, a
    // background and a player template, and both runner types have their finish set. A test
    // changes only the value it is about, and must do so before the load.
    int        skins          = 4;
    int        players        = 4;
    int        enemies        = 1;
    int        finishers      = 2;
    bool       isWithEnemy    = true;
    bool       deleteAllSaves = false;
    bool       runnerHasType  = true;
    PlayerType type           = PlayerType::Fireman;
    bool       withPoints     = true;
};

// The three points differ from each other and from the origin, where a runner without a point is
// put, so a position check tells which point was used.
const Vec3 kPlayerPoint{-1.5f, 0.0f, 2.0f};
const Vec3 kEnemyPoint{1.5f, 0.0f, 2.0f};
const Vec3 kFinisherPoint{0.0f, 0.0f, 90.0f};

// Without a builder the template makes an object with nothing but its name, which is enough for
// tests that look objects up by name.
Template Named(
    std::string name, Template::Builder build = [](SceneObject&) {}) {
    return Template(std::move(name), std::move(build));
}

// Fills one level as the scene builder would. The model's fields are set after AddComponent, so
// the model can only act on them later in the load; by the time LoadLevel returns, the tests
// expect the runners to be spawned.
void BuildLevel(Scene& s, const LevelSetup& c, SeenAtStart* seen) {
    auto point = [&](const char* name, Vec3 at) {
        SceneObject* o = s.CreateObject(name);
        o->transform()->SetPosition(at);
        return Ref<Transform>(o->transform());
    };
    Model* m          = s.CreateObject("Model")->AddComponent<Model>();
    m->deleteAllSaves = c.deleteAllSaves;
    m->isWithEnemy    = c.isWithEnemy;
    m->xBonus         = 0;
    // Without points the five references stay empty, which is how the tests of missing points get
    // their level.
    if (c.withPoints) {
        m->pointForPlayer   = point("PointForPlayer", kPlayerPoint);
        m->pointFotEnemy    = point("PointForEnemy", kEnemyPoint);
        m->pointForFinisher = point("PointForFinisher", kFinisherPoint);
        m->pointStart       = point("PointStart", Vec3(0.0f));
        m->pointEnd         = point("PointEnd", Vec3(0.0f, 0.0f, 80.0f));
    }
    // Each name carries its index, so a test can tell from the returned string which entry was
    // served.
    for (int i = 0; i < c.skins; ++i) {
        m->skinSprites.push_back("skin" + std::to_string(i));
        m->skinSpritesBG.push_back("skinBG" + std::to_string(i));
    }
    // The set-up is captured by value: the template keeps the values its level was built with,
    // even if the test changes `setup` before a runner is made from it.
    for (int i = 0; i < c.players; ++i)
        m->players.push_back(Named("Player" + std::to_string(i), [c](SceneObject& root) {
            if (c.runnerHasType) root.AddComponent<RunnerTypeTag>(c.type);
        }));
    for (int i = 0; i < c.enemies; ++i) m->enemies.push_back(Named("Enemy" + std::to_string(i)));
    // The order matters: entry 0 is the set of a Fireman, entry 1 that of a Policeman. There are
    // two names, so `finishers` must not go above 2.
    const char* sets[] = {"FireSet", "ShotSet"};
    for (int i = 0; i < c.finishers; ++i) m->finishers.push_back(Named(sets[i]));
    if (seen) s.CreateObject("Probe")->AddComponent<StartProbe>(seen);
}

class ModelTest : public SceneTest {
protected:
    // The store, the model's statics and the random generator outlive a scene, so each test starts
    // by resetting all three. The fixed seed makes the random picks repeatable.
    void SetUp() override {
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
        Random::Seed(1234);
    }
    // The base takes its part down first; only then are the store and the statics cleared, so
    // nothing written on the way out reaches the next test.
    void TearDown() override {
        SceneTest::TearDown();
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
    }

    // A build of `count` level scenes, each with a model set up from `setup` at load time.
    std::vector<SceneDesc> Levels(int count) {
        // The load callbacks capture `this` and read `setup` when a scene is loaded, not when the
        // list is made. A test can therefore change `setup` and call Retry to get the same scene
        // with other values.
        std::vector<SceneDesc> out;
        for (int i = 0; i < count; ++i)
            out.push_back({"Level" + std::to_string(i), [this](Scene& s) { BuildLevel(s, setup, &seen); }});
        return out;
    }
    // Six scenes by default leave the indices 2, 3 and 4 as the middle ones that a random load may
    // pick.
    void LoadLevel(int count = 6, int index = 0) { LoadBuild(Levels(count), index); }
    // Carries out the load a scene-flow call asked for; returns the new active index.
    int FollowLoad() {
        // An EXPECT, because ASSERT needs a function that returns void. The load replaces the
        // scene and its model, so references taken from model() before this call must not be used
        // after it.
        EXPECT_TRUE(SceneManager::hasPendingLoad());
        SceneManager::ProcessPendingLoad();
        return SceneManager::activeSceneIndex();
    }
    // Dereferences the instance unchecked: call it only between a load and the unload of that
    // scene.
    Model& model() { return *Model::Instance(); }
    bool   Has(const char* name) { return scene().Find(name) != nullptr; }

    LevelSetup  setup;
    SeenAtStart seen;
};

// ---- Loading ---------------------------------------------------------------------------------------

TEST_F(ModelTest, EmptyStoreLoadsANewGameAndSpawnsTheLevel) {
    LoadLevel();
    ASSERT_NE(Model::Instance(), nullptr);
    // A new game is at level 1, and the jump to a random scene needs level 2 or more.
    EXPECT_FALSE(SceneManager::hasPendingLoad());
    EXPECT_EQ(model().Level.Value(), 1);
    EXPECT_EQ(model().TotalCountMoney(), 0);
    EXPECT_EQ(model().CurrentLeaderPosition(), 10000);
    const SkinController& skin = model().SkinController();
    EXPECT_EQ(skin.indexSkin, 1);
    EXPECT_EQ(skin.indexSkinBG, 1);
    EXPECT_EQ(skin.currentProcent, 0.0f);
    EXPECT_FALSE(skin.skinIsOpen);
    // The limit comes from the number of skin sprites, four in the default set-up.
    EXPECT_EQ(skin.maxIndexValue, 4);
    EXPECT_EQ(model().CountMoney.Value(), 0);
    EXPECT_FALSE(model().IsWin());

    SceneObject* player = model().PlayerGO.Value().Get();
    ASSERT_NE(player, nullptr);
    // The record already points at skin 1, but as long as no skin is open the runner is entry 0.
    EXPECT_EQ(player->name(), "Player0");
    EXPECT_EQ(player->transform()->position(), kPlayerPoint);
    SceneObject* enemy = model().EnemyGO.Value().Get();
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->name(), "Enemy0");
    EXPECT_EQ(enemy->transform()->position(), kEnemyPoint);
    SceneObject* finish = scene().Find("FireSet");
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->transform()->position(), kFinisherPoint);
    EXPECT_FALSE(Has("ShotSet"));

    // Loading touches nothing in the store.
    EXPECT_FALSE(SettingsStore::HasKey("Level"));
}

TEST_F(ModelTest, ActivationHooksSeeTheInstanceAndTheSpawnedRunners) {
    LoadLevel();
    // The load itself spawns the runners but runs no Start; the hooks come with the first frame,
    // when the instance and both runners are already in place.
    EXPECT_EQ(seen.starts, 0);
    Frame();
    EXPECT_EQ(seen.starts, 1);
    EXPECT_EQ(seen.instance, Model::Instance());
    EXPECT_EQ(seen.player, "Player0");
    EXPECT_EQ(seen.enemy, "Enemy0");
}

TEST_F(ModelTest, WithoutEnemyTheOpponentIsNotSpawned) {
    // Has to come before LoadLevel, since the builder copies the value into the model during the
    // load.
    setup.isWithEnemy = false;
    LoadLevel();
    EXPECT_FALSE(model().EnemyGO.Value());
    EXPECT_FALSE(Has("Enemy0"));
    EXPECT_TRUE(model().PlayerGO.Value());
}

TEST_F(ModelTest, PolicemanGetsTheShootingSet) {
    // The type reaches the model through the tag on the spawned runner, so this also covers that
    // the player is made before the finish set is chosen.
    setup.type = PlayerType::Policeman;
    LoadLevel();
    EXPECT_TRUE(Has("ShotSet"));
    EXPECT_FALSE(Has("FireSet"));
}

TEST_F(ModelTest, StoredProgressIsRestored) {
    // The two indices differ, so swapping them would show. Level stays at 1 because a higher one
    // would ask for the first-game jump.
    SettingsStore::SetInt("SkinIndex", 2);
    SettingsStore::SetInt("SkinIndexBG", 3);
    SettingsStore::SetFloat("SkinProgress", 0.45f);
    SettingsStore::SetInt("SkinIsOpen", 1);
    SettingsStore::SetInt("Level", 1);
    SettingsStore::SetInt("TotalCountMoney", 321);
    SettingsStore::SetInt("CurrentLeaderPosition", 42);
    LoadLevel();
    const SkinController& skin = model().SkinController();
    EXPECT_EQ(skin.indexSkin, 2);
    EXPECT_EQ(skin.indexSkinBG, 3);
    EXPECT_FLOAT_EQ(skin.currentProcent, 0.45f);
    EXPECT_TRUE(skin.skinIsOpen);
    EXPECT_EQ(model().TotalCountMoney(), 321);
    EXPECT_EQ(model().CurrentLeaderPosition(), 42);
    // Once a skin is open, the runner wears the skin at indexSkin.
    EXPECT_EQ(model().PlayerGO.Value()->name(), "Player2");
}

TEST_F(ModelTest, SkinIsOpenAboveZeroReadsAsOpenAndIsWrittenBackAsOne) {
    // The store holds a number where the record holds a bool: 5 reads as true, and Save writes
    // true as 1.
    SettingsStore::SetInt("SkinIsOpen", 5);
    SettingsStore::SetInt("SkinIndex", 3);
    LoadLevel();
    EXPECT_TRUE(model().SkinController().skinIsOpen);
    EXPECT_EQ(model().PlayerGO.Value()->name(), "Player3");
    model().Save();
    EXPECT_EQ(SettingsStore::GetInt("SkinIsOpen", -1), 1);
}

TEST_F(ModelTest, DeleteAllSavesWipesTheStoreAtEveryModelCreation) {
    setup.deleteAllSaves = true;
    // Level 5 would normally bring the first-game jump, so its absence below shows that the wipe
    // came before the level was looked at.
    SettingsStore::SetInt("Level", 5);
    SettingsStore::SetInt("TotalCountMoney", 300);
    SettingsStore::SetInt("SkinIsOpen", 1);
    // A key the model does not know shows that the whole store is emptied, not just the model's
    // own keys.
    SettingsStore::SetInt("Unrelated", 9);
    LoadLevel();
    // Wiped before reading: a new game, so no first-game jump either.
    EXPECT_FALSE(SceneManager::hasPendingLoad());
    EXPECT_EQ(model().Level.Value(), 1);
    EXPECT_EQ(model().TotalCountMoney(), 0);
    EXPECT_FALSE(SettingsStore::HasKey("Unrelated"));
    EXPECT_EQ(model().PlayerGO.Value()->name(), "Player0");

    model().SetTotalCountMoney(50);
    model().Save();
    // Shows that the save reached the store; only then does the missing key after Retry prove that
    // the second model wiped it.
    EXPECT_EQ(SettingsStore::GetInt("Level", 0), 2);
    model().SceneController().Retry();
    FollowLoad();
    EXPECT_EQ(model().Level.Value(), 1);
    EXPECT_EQ(model().TotalCountMoney(), 0);
    EXPECT_FALSE(SettingsStore::HasKey("Level"));
}

TEST_F(ModelTest, InstanceIsClearedWhenTheSceneGoes) {
    LoadLevel();
    Model* first = Model::Instance();
    ASSERT_NE(first, nullptr);
    // Retry destroys one model and creates another. The instance must point at the new one
    // afterwards, and become null only when the last scene is unloaded.
    model().SceneController().Retry();
    FollowLoad();
    EXPECT_NE(Model::Instance(), nullptr);
    SceneManager::UnloadActive();
    EXPECT_EQ(Model::Instance(), nullptr);
}

// ---- The first-game jump ------------------------------------------------------------------------------

TEST_F(ModelTest, FirstModelWithLevelTwoOrMoreJumpsToARandomMiddleSceneOncePerProcess) {
    SettingsStore::SetInt("Level", 2);
    std::set<int> reached;
    // The seeds are fixed, so the outcome is the same on each run; 60 of them are enough to reach
    // all three middle scenes.
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        // Makes the model of this pass count as the first of its process. Without it only the
        // first pass would jump, and FollowLoad would fail in the second.
        Model::ResetProcessStatics();
        Random::Seed(seed);
        LoadLevel(6, 0);
        // The rest of the load still runs in the scene that asked for the jump.
        EXPECT_EQ(model().Level.Value(), 2);
        EXPECT_TRUE(model().PlayerGO.Value());
        const int index = FollowLoad();
        EXPECT_GE(index, 2);
        EXPECT_LE(index, 4); // count - 2: the last scene is never a random pick
        reached.insert(index);
        // A later model of the same process does not jump, whatever the level.
        EXPECT_FALSE(SceneManager::hasPendingLoad());
        SceneManager::UnloadActive();
    }
    EXPECT_EQ(reached, (std::set<int>{2, 3, 4}));

    // The statics are not reset here, so the check is already used up and even level 9 starts in
    // the scene that was loaded.
    SettingsStore::SetInt("Level", 9);
    LoadLevel(6, 1);
    EXPECT_FALSE(SceneManager::hasPendingLoad());
}

TEST_F(ModelTest, FirstModelAtLevelOneDoesNotJumpAndUsesUpTheCheck) {
    LoadLevel(6, 1);
    EXPECT_FALSE(SceneManager::hasPendingLoad());
    // Level 2 reached in this process: the next model does not jump either.
    model().Save();
    // Save has raised the level to 2, which would be enough for a jump if the model at level 1 had
    // not used up the check. Next goes from scene 1 to scene 2.
    model().SceneController().Next();
    EXPECT_EQ(FollowLoad(), 2);
    EXPECT_EQ(model().Level.Value(), 2);
    EXPECT_FALSE(SceneManager::hasPendingLoad());
}

// A first scene chosen by hand (ramrun --scene N) is played as the level it stands for, whatever
// the save says, and without the returning player's random jump; the levels go on from there.
TEST_F(ModelTest, AFirstSceneChosenByHandIsPlayedAsItsOwnLevel) {
    // Saved level 1 would be played as level 1, and saved level 7 would ask for the jump; the
    // choice has to override both.
    for (int saved : {1, 7}) {
        SCOPED_TRACE(testing::Message() << "saved level " << saved);
        SettingsStore::DeleteAll();
        SettingsStore::SetInt("Level", saved);
        Model::ResetProcessStatics();
        // Levels count from 1 and scenes from 0, so level 4 goes with scene index 3 in the load
        // below.
        Model::ChooseFirstLevel(4);
        LoadLevel(6, 3);
        EXPECT_EQ(model().Level.Value(), 4);
        EXPECT_FALSE(SceneManager::hasPendingLoad()) << "the chosen scene is played";
        // Save raises level 4 to 5 and Next moves scene 3 to 4, so level and scene stay one apart.
        model().Save();
        model().SceneController().Next();
        EXPECT_EQ(FollowLoad(), 4);
        EXPECT_EQ(model().Level.Value(), 5) << "the next scene is the next level";
        SceneManager::UnloadActive();
    }
    // Taken by the first model only: without a choice the save counts again.
    SettingsStore::SetInt("Level", 1);
    Model::ResetProcessStatics();
    LoadLevel(6, 3);
    EXPECT_EQ(model().Level.Value(), 1);
}

// Each scene keeps the best stars of its won plays; a loss or fewer stars leave them as they are.
TEST_F(ModelTest, BestStarsOfASceneAreKeptFromItsWins) {
    struct Play {
        int  scene;
        bool win;
        int  stars;
        int  bestBefore, bestAfter;
    };
    // The order of the rows matters, because all plays share one store: each bestBefore is what
    // the earlier rows of the same scene left. Scene 1 goes 0, 2, 2, 3 while scene 2, played in
    // between, goes 0, 1.
    const Play plays[] = {
        {1, false, 3, 0, 0}, // a loss earns nothing, whatever the HUD lit on the way
        {1, true, 2, 0, 2},  {1, true, 1, 2, 2}, {2, true, 0, 0, 0}, {1, true, 3, 2, 3}, {2, true, 1, 0, 1},
    };
    for (const Play& p : plays) {
        SCOPED_TRACE(testing::Message() << "scene " << p.scene << (p.win ? " won" : " lost") << " with " << p.stars);
        // Each Save raises the stored level, but no later load jumps away from the chosen scene:
        // the first model, at level 1, used up the check.
        LoadLevel(6, p.scene);
        EXPECT_EQ(model().BestStars(), p.bestBefore);
        model().SetIsWin(p.win);
        model().SetCountStars(p.stars);
        model().Save();
        EXPECT_EQ(model().BestStars(), p.bestAfter);
        SceneManager::UnloadActive();
    }
    // The key ends in the scene index, which keeps the scenes' records apart.
    EXPECT_EQ(SettingsStore::GetInt("BestStars1", -1), 3);
    EXPECT_EQ(SettingsStore::GetInt("BestStars2", -1), 1);
}

// ---- Saving ------------------------------------------------------------------------------------------

TEST_F(ModelTest, SaveRaisesTheLevelAndWritesEveryKey) {
    SettingsStore::SetInt("Level", 7);
    Model::ResetProcessStatics();
    LoadLevel();
    FollowLoad(); // the first-game jump of level 7
    ASSERT_EQ(model().Level.Value(), 7);
    std::vector<int> levels;
    // Exactly one value is expected: subscribing does not deliver the current 7, and Save
    // announces the new level once.
    auto             sub = model().Level.Changes().Subscribe([&](const int& v) { levels.push_back(v); });

    SkinController& skin = model().SkinController();
    skin.indexSkin       = 3;
    skin.indexSkinBG     = 2;
    skin.currentProcent  = 0.25f;
    skin.skinIsOpen      = true;
    model().SetTotalCountMoney(1234);
    model().SetCurrentLeaderPosition(77);
    model().Save();

    EXPECT_EQ(model().Level.Value(), 8);
    EXPECT_EQ(levels, (std::vector<int>{8}));
    EXPECT_EQ(SettingsStore::GetInt("Level", 0), 8);
    EXPECT_EQ(SettingsStore::GetInt("SkinIndex", 0), 3);
    EXPECT_EQ(SettingsStore::GetInt("SkinIndexBG", 0), 2);
    EXPECT_FLOAT_EQ(SettingsStore::GetFloat("SkinProgress", -1.0f), 0.25f);
    EXPECT_EQ(SettingsStore::GetInt("SkinIsOpen", 0), 1);
    EXPECT_EQ(SettingsStore::GetInt("TotalCountMoney", 0), 1234);
    EXPECT_EQ(SettingsStore::GetInt("CurrentLeaderPosition", 0), 77);
    // The handler writes to the local vector while the model lives on until TearDown, so it must
    // be gone before the test body ends.
    sub.Dispose();
}

TEST_F(ModelTest, SaveAtTheLargestLevelDoesNotOverflow) {
    // Adding one to INT_MAX would be undefined behaviour for an int; the level has to stay where
    // it is, in the model and in the store.
    SettingsStore::SetInt("Level", INT_MAX);
    Model::ResetProcessStatics();
    LoadLevel();
    FollowLoad();
    model().Save();
    EXPECT_EQ(model().Level.Value(), INT_MAX);
    EXPECT_EQ(SettingsStore::GetInt("Level", 0), INT_MAX);
}

// Reads back what a Save left in DIR/settings.db: kind and value of every key.
std::map<std::string, std::pair<std::string, double>> ReadDatabase(const std::string& file) {
    std::map<std::string, std::pair<std::string, double>> out;
    sqlite3*                                              db = nullptr;
    // Opens a second, read-only connection of its own, so it sees what is in the database and not
    // what the store holds in memory.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file;
        // SQLite can hand back a handle even when opening fails, and it still has to be closed.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, kind, value FROM settings", -1, &st, nullptr) == SQLITE_OK) {
        // The text pointers are valid only until the next step, so each row is copied into strings
        // before the loop goes on.
        while (sqlite3_step(st) == SQLITE_ROW)
            out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = {
                reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_double(st, 2)};
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    // The statement goes before the connection, as sqlite3_close refuses to close while one is
    // open. After a failed prepare it is null, which finalize accepts.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

TEST_F(ModelTest, SaveLeavesTheSevenKeysWithTheirKindsOnDisk) {
    namespace fs       = std::filesystem;
    // The process id keeps test processes that run side by side out of each other's directory; the
    // remove_all clears what an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("ramrun-model-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Opened before the level is loaded, so that the model reads from and saves to this directory.
    SettingsStore::Open(dir.string());
    LoadLevel();
    // One half is exact in binary, so the float comes back from the database as the same double
    // and can be compared with ==.
    model().SkinController().currentProcent = 0.5f;
    model().SetTotalCountMoney(12);
    model().Save();

    // Read while the store is still open: Save itself made the values durable.
    auto rows = ReadDatabase((dir / "settings.db").string());
    using Row = std::pair<std::string, double>;
    // The level was not won, so no star record joins the seven keys.
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows["SkinIndex"], (Row{"int", 1}));
    EXPECT_EQ(rows["SkinIndexBG"], (Row{"int", 1}));
    EXPECT_EQ(rows["SkinProgress"], (Row{"float", 0.5}));
    EXPECT_EQ(rows["SkinIsOpen"], (Row{"int", 0}));
    EXPECT_EQ(rows["Level"], (Row{"int", 2}));
    EXPECT_EQ(rows["TotalCountMoney"], (Row{"int", 12}));
    EXPECT_EQ(rows["CurrentLeaderPosition"], (Row{"int", 10000}));

    // The scene and the store are let go before the directory is removed, so the files are not
    // deleted under an open database.
    SceneManager::UnloadActive();
    SettingsStore::Close();
    SettingsStore::DeleteAll();
    fs::remove_all(dir);
}

// ---- Stored values and set-ups the scene cannot serve ----------------------------------------------------

struct BadSkinCase {
    // Also the suffix of the test's name, so it may hold only letters and digits and must be
    // unique in the table.
    const char* name;
    int         skins, players;
    int         storedIndex;
    bool        open;
    int         wantIndex; // the record's indexSkin (and what Save writes back)
    const char* wantRunner;
    int         wantErrors; // one line per repaired value (index and background index) or runner entry
};
// Without this GoogleTest would print the case as raw bytes.
void PrintTo(const BadSkinCase& c, std::ostream* os) { *os << c.name; }

// An index is kept from 1 up to the number of skins less one: with four skins 3 is valid and 4
// restarts at 1. The case with two players keeps its 3 in the record, as the skin exists, and only
// the runner falls back to entry 0; hence one error instead of two.
const BadSkinCase kBadSkins[] = {
    {"ValidIndexIsKept", 4, 4, 2, true, 2, "Player2", 0},
    {"IndexAboveTheSkinsRestartsAtOne", 4, 4, 57, true, 1, "Player1", 2},
    {"LastSkinIsNotATarget", 4, 4, 4, true, 1, "Player1", 2},
    {"NegativeIndexRestartsAtOne", 4, 4, -3, true, 1, "Player1", 2},
    {"ZeroIndexOfAClosedRecordRestartsAtOne", 4, 4, 0, false, 1, "Player0", 2},
    {"FewerPlayersThanSkinsFallBackToEntryZero", 4, 2, 3, true, 3, "Player0", 1},
    {"NoSkinsLeaveOnlyTargetOne", 0, 4, 2, true, 1, "Player1", 2},
};

class ModelBadSkinCases : public ModelTest, public ::testing::WithParamInterface<BadSkinCase> {};

TEST_P(ModelBadSkinCases, StoredSkinIndexIsServedWithoutCrashing) {
    const BadSkinCase& c = GetParam();
    setup.skins          = c.skins;
    setup.players        = c.players;
    // Both keys get the same value, so a bad index is repaired and logged twice.
    SettingsStore::SetInt("SkinIndex", c.storedIndex);
    SettingsStore::SetInt("SkinIndexBG", c.storedIndex);
    SettingsStore::SetInt("SkinIsOpen", c.open ? 1 : 0);
    // Has to exist before the load, because the repairs are logged while the model reads the
    // store.
    LogCapture log;
    LoadLevel();
    EXPECT_EQ(model().SkinController().indexSkin, c.wantIndex);
    EXPECT_EQ(model().SkinController().indexSkinBG, c.wantIndex);
    ASSERT_TRUE(model().PlayerGO.Value());
    EXPECT_EQ(model().PlayerGO.Value()->name(), c.wantRunner);
    EXPECT_EQ(static_cast<int>(log.err.size()), c.wantErrors) << ::testing::PrintToString(log.err);
    EXPECT_TRUE(Has("FireSet"));
    model().Save();
    EXPECT_EQ(SettingsStore::GetInt("SkinIndex", 0), c.wantIndex);
}

INSTANTIATE_TEST_SUITE_P(Model, ModelBadSkinCases, ::testing::ValuesIn(kBadSkins),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, StoredLevelBelowOneAndANegativeFillAreRepaired) {
    // One bad value of each kind: -4 becomes level 1 and -0.5 becomes fill 0, with one error line
    // each.
    SettingsStore::SetInt("Level", -4);
    SettingsStore::SetFloat("SkinProgress", -0.5f);
    LogCapture log;
    LoadLevel();
    EXPECT_EQ(model().Level.Value(), 1);
    EXPECT_EQ(model().SkinController().currentProcent, 0.0f);
    EXPECT_EQ(log.err.size(), 2u);
    EXPECT_FALSE(SceneManager::hasPendingLoad());
}

TEST_F(ModelTest, RunnerWithoutATypeSpawnsNoFinishSet) {
    setup.runnerHasType = false;
    LogCapture log;
    LoadLevel();
    EXPECT_TRUE(model().PlayerGO.Value());
    EXPECT_FALSE(Has("FireSet"));
    EXPECT_FALSE(Has("ShotSet"));
    ASSERT_EQ(log.err.size(), 1u);
    // The error names the runner, so whoever sets up the level can find the template that lacks
    // its type.
    EXPECT_NE(log.err[0].find("Player0"), std::string::npos);
    Frames(3); // the level goes on
}

TEST_F(ModelTest, MissingTemplatesAndPointsSpawnWhatTheyCanWithoutCrashing) {
    setup.players    = 0;
    setup.enemies    = 0;
    setup.withPoints = false;
    LogCapture log;
    LoadLevel();
    EXPECT_FALSE(model().PlayerGO.Value());
    EXPECT_FALSE(model().EnemyGO.Value());
    EXPECT_FALSE(Has("FireSet"));
    // The missing points add no errors of their own, since there is nothing to place on them.
    EXPECT_EQ(log.err.size(), 3u) << ::testing::PrintToString(log.err); // players, enemies, finish set
    Frames(3);
}

TEST_F(ModelTest, MissingFinishSetForTheTypeAndMissingPointsAreSetUpErrors) {
    setup.type       = PlayerType::Policeman;
    // Leaves only the Fireman's set, while a Policeman needs entry 1.
    setup.finishers  = 1;
    setup.withPoints = false;
    LogCapture log;
    LoadLevel();
    EXPECT_EQ(model().PlayerGO.Value()->transform()->position(), Vec3(0.0f));
    EXPECT_EQ(model().EnemyGO.Value()->transform()->position(), Vec3(0.0f));
    EXPECT_FALSE(Has("FireSet"));
    // The finish point is missing too but is not reported, because there is no set to put there.
    EXPECT_EQ(log.err.size(), 3u) << ::testing::PrintToString(log.err); // two points, the set
}

TEST_F(ModelTest, SpritesOutsideTheirArraysFallBackAndLogOnce) {
    LoadLevel();
    EXPECT_EQ(model().GetSprite(2), "skin2");
    EXPECT_EQ(model().GetSpriteBG(3), "skinBG3");
    LogCapture log;
    // Index 4 is one past the last of four sprites and -1 lies below the first; both fall back to
    // entry 1. The second bad call on the same array logs nothing, so three bad calls make two
    // lines.
    EXPECT_EQ(model().GetSprite(4), "skin1");
    EXPECT_EQ(model().GetSprite(-1), "skin1");
    EXPECT_EQ(model().GetSpriteBG(99), "skinBG1");
    EXPECT_EQ(log.err.size(), 2u); // once per array

    // With a single sprite the fallback entry 1 does not exist either, so entry 0 is served; with
    // no sprites at all the result is an empty name.
    setup.skins = 1;
    model().SceneController().Retry();
    FollowLoad();
    EXPECT_EQ(model().GetSprite(1), "skin0");
    setup.skins = 0;
    model().SceneController().Retry();
    FollowLoad();
    EXPECT_EQ(model().GetSprite(1), "");
    EXPECT_EQ(model().GetSpriteBG(0), "");
}

// ---- Scene flow ----------------------------------------------------------------------------------------

TEST_F(ModelTest, NextLoadsTheFollowingSceneAndAfterTheLastARandomMiddleOne) {
    // The store stays empty, so each model is at level 1 and the only load asked for is the one
    // from Next.
    for (int from = 0; from <= 4; ++from) {
        LoadLevel(6, from);
        model().SceneController().Next();
        EXPECT_EQ(FollowLoad(), from + 1);
    }
    std::set<int> reached;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        Random::Seed(seed);
        // Scene 5 is the last of six and has no follower, so Next has to draw a random one; scenes
        // 0, 1 and 5 itself must not come up.
        LoadLevel(6, 5);
        model().SceneController().Next();
        const int index = FollowLoad();
        EXPECT_GE(index, 2);
        EXPECT_LE(index, 4);
        reached.insert(index);
    }
    EXPECT_EQ(reached, (std::set<int>{2, 3, 4}));
}

TEST_F(ModelTest, NextDrawsItsRandomNumberOnEveryCall) {
    Random::Seed(99);
    Random::Range(2, 5);
    const int second = Random::Range(2, 5);
    LoadLevel(6, 1);
    // Seeded again after the load, so that only the draws made by Next count. Scene 1 has a
    // follower and needs no random scene, yet Next must use up one number, which makes the
    // following draw equal to `second`.
    Random::Seed(99);
    model().SceneController().Next();
    EXPECT_EQ(Random::Range(2, 5), second);
}

TEST_F(ModelTest, RetryLogsAndReloadsTheSameScene) {
    LoadLevel(6, 3);
    model().SetTotalCountMoney(5); // not saved: the reloaded level reads the store again
    LogCapture log;
    model().SceneController().Retry();
    ASSERT_EQ(log.out.size(), 1u);
    // The log line goes out as it is, colour markup included.
    EXPECT_EQ(log.out[0], "<color=yellow>Retry</color>");
    EXPECT_EQ(FollowLoad(), 3);
    ASSERT_NE(Model::Instance(), nullptr);
    EXPECT_EQ(model().TotalCountMoney(), 0);
}

TEST_F(ModelTest, RandomLoadPicksAMiddleSceneAndABuildTooShortIsRefused) {
    // Five scenes narrow the middle to 2 and 3. Each pass starts from the scene the one before it
    // reached.
    LoadLevel(5, 0);
    for (int i = 0; i < 20; ++i) {
        model().SceneController().Load();
        const int index = FollowLoad();
        EXPECT_GE(index, 2);
        EXPECT_LE(index, 3);
    }
    // With two scenes there is no middle scene: the load is refused and the level stays.
    LoadLevel(2, 1);
    // Starts after the load, so only the two refusals are counted: scene 1 is the last of two, so
    // Next needs a random scene just as Load does.
    LogCapture log;
    model().SceneController().Next();
    model().SceneController().Load();
    EXPECT_FALSE(SceneManager::hasPendingLoad());
    EXPECT_EQ(log.err.size(), 2u);
    EXPECT_EQ(SceneManager::activeSceneIndex(), 1);
}

} // namespace
} // namespace rr::test
