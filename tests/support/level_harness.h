#pragma once
// The level harness: the one fixture of every test that runs a level. It installs the servers a
// level needs (physics, animation, the interface), records every message of the hub, steps frames,
// drives the pointer by hand or lets the level bot play (level_bot.h, the benchmarks' player), and
// reads the model and the runners. A level comes one of three ways, a fixture class each:
//   RaceTest        a small race built in code: a runner from a runner template, walls, stop lines
//                   and a finish line at chosen z (race_enemy_fixture.h adds the opponent's lane);
//   HudTest         a level reduced to what the race HUD and the flying coins work with: the model
//                   and the track points, a camera, the canvas with the HUD;
//   LevelSceneTest  the scene of a level file (LevelSpec), built as the game builds it.
#include "tests/support/level_bot.h"
#include "tests/support/level_support.h"
#include "tests/support/scene_fixture.h"

#include "content/hud_template.h"
#include "content/level_scene.h"
#include "content/race_templates.h"
#include "engine/anim/animator.h"
#include "engine/anim/state_machine.h"
#include "engine/camera/camera.h"
#include "engine/physics/physics.h"
#include "engine/platform/haptics.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/player_controller.h"
#include "game/race/player_model.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_model.h"
#include "game/race/wall/wall_view.h"
#include "game/race/wall_move.h"
#include "game/screens/canvas_controller.h"
#include "game/screens/progress_presenter.h"
#include "game/screens/progress_view.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rr::test {

// A message of the hub as the harness heard it.
struct Heard {
    int            id;
    std::string    data;
    double         time;
    Ref<Component> sender;
};

// ---- The harness ----------------------------------------------------------------------------------------
class LevelHarness : public SceneTest {
protected:
    struct Servers {
        bool physics     = true;
        bool animation   = true;
        bool ui          = false;
        bool phoneScreen = false; // a 1080 x 1920 screen (put back by Input::Reset afterwards)
    };
    explicit LevelHarness(Servers servers) : m_servers(servers) {}

    void SetUp() override {
        if (m_servers.phoneScreen) Input::SetScreenSize(1080, 1920);
        if (m_servers.physics) PhysicsWorld::Install();
        if (m_servers.animation) AnimationSystem::Install();
        if (m_servers.ui) UiSystem::Install();
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
        Haptics::ResetCount();
        Messages()
            .Subscribe([this](const MessageController& m) {
                heard.push_back({m.ID(), m.Data(), Time::timeAsDouble(), m.Sender()});
                if (m_bot) m_bot->OnMessage(m);
            })
            .AddTo(m_subs);
    }
    void TearDown() override {
        m_subs.Dispose();
        m_bot.reset();
        SceneTest::TearDown();
        if (m_servers.ui) UiSystem::Uninstall();
        if (m_servers.animation) AnimationSystem::Uninstall();
        if (m_servers.physics) PhysicsWorld::Uninstall();
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
    }

    // ---- What the hub said
    std::vector<Heard> Of(int id) const {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.id == id) out.push_back(h);
        return out;
    }
    int HeardCount(int id) const {
        int n = 0;
        for (const Heard& h : heard) n += h.id == id ? 1 : 0;
        return n;
    }
    bool HeardAny(int id) const { return HeardCount(id) > 0; }
    // The ratings of the player's runs ("TOO WEAK", "GREAT", "TOO STRONG"), in order.
    std::vector<std::string> Ratings() const {
        std::vector<std::string> out;
        for (const Heard& h : Of(MessageService::damage)) out.push_back(h.data);
        return out;
    }
    static void Send(int id, std::string data = {}, Component* sender = nullptr) {
        Publish(MessageController::Create(sender, id, std::move(data)));
    }

    // ---- Frames
    // Frames while `notDone` holds; false if it still holds after `seconds` of game time.
    bool RunWhile(const std::function<bool()>& notDone, double seconds) {
        const double until = Time::timeAsDouble() + seconds;
        while (notDone()) {
            if (Time::timeAsDouble() > until) return false;
            Frame();
        }
        return true;
    }

    // ---- The bot
    // Lets the level bot play from where the level stands (the start screen) until the race is over
    // or `seconds` of game time have passed; true when the runner reached the finish stage.
    // `eachFrame` (may be empty) looks at the level after every frame. The bot judges its charges
    // by `botHand` (exact unless a test sets it).
    bool PlayWithBot(double seconds, const std::function<void()>& eachFrame = {}) {
        m_bot.emplace(botHand);
        const double until = Time::timeAsDouble() + seconds;
        while (m_bot->phase() != LevelBot::Phase::Done && Time::timeAsDouble() < until) {
            m_bot->Drive();
            Frame();
            if (eachFrame) eachFrame();
        }
        return m_bot->finishedRace();
    }

    std::vector<Heard>  heard;
    LogCapture          log;     // the rating lines, the model's set-up notes, the walls' coin notes
    LevelBot::Judgement botHand; // how the bot of PlayWithBot judges a charge

private:
    Servers                 m_servers;
    std::optional<LevelBot> m_bot;
    SubscriptionSet         m_subs;
};

// ---- RaceTest: a race built in code ---------------------------------------------------------------------
struct WallAt {
    WallType type;
    float    z;
};

struct RaceLevel {
    int                         skin = 0; // entry of RunnerTemplates()
    std::vector<WallAt>         walls;
    std::vector<float>          stopLines;
    float                       finishZ = -1000.0f; // none when below -100
    bool                        canvas  = false;    // a level canvas (CanvasController) for the coins
    std::function<void(Scene&)> extra;              // more objects
};

class RaceTest : public LevelHarness {
protected:
    RaceTest() : LevelHarness({}) {}

    // ---- Building
    void Build(RaceLevel level) {
        walls.clear();
        LoadScene([this, level](Scene& s) {
            SceneObject* ground = s.CreateObject("Ground");
            ground->transform()->SetPosition({0.0f, -0.5f, 50.0f});
            ground->AddComponent<BoxCollider>()->SetSize({20.0f, 1.0f, 200.0f});

            SceneObject* point    = s.CreateObject("PointForPlayer");
            SceneObject* game     = s.CreateObject("Model");
            auto*        model    = game->AddComponent<Model>();
            model->deleteAllSaves = true;
            model->pointForPlayer = point->transform();
            model->players        = {RunnerTemplates()[static_cast<size_t>(level.skin)]};

            for (const WallAt& w : level.walls)
                walls.emplace_back(
                    Instantiate(WallTemplate(w.type), {0.0f, 0.0f, w.z})->GetComponent<WallController>());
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

    std::vector<Ref<WallController>> walls;
};

// ---- HudTest: the race HUD and the coins ----------------------------------------------------------------
struct HudRunnerTag : Component, IRunnerTypeSource {
    PlayerType RunnerType() const override { return PlayerType::Fireman; }
};

struct HudLevel {
    float                       zStart     = 0.0f;
    float                       zEnd       = 100.0f;
    float                       playerZ    = 0.0f; // where the runner is spawned
    bool                        withEnemy  = false;
    bool                        withCanvas = true;
    float                       finishTime = 10.0f;
    std::function<void(Scene&)> extra; // more objects
};

class HudTest : public LevelHarness {
protected:
    HudTest() : LevelHarness({.physics = false, .ui = true, .phoneScreen = true}) {}

    static SceneObject* Point(Scene& s, const char* name, Vec3 at) {
        SceneObject* o = s.CreateObject(name);
        o->transform()->SetPosition(at);
        return o;
    }

    void Build(HudLevel level = {}) {
        LoadScene([level](Scene& s) {
            Model* m            = s.CreateObject("Model")->AddComponent<Model>();
            m->deleteAllSaves   = true;
            m->isWithEnemy      = level.withEnemy;
            m->FinishTime       = level.finishTime;
            m->pointForPlayer   = Point(s, "PointForPlayer", Vec3(0.0f, 0.0f, level.playerZ))->transform();
            m->pointFotEnemy    = Point(s, "PointForEnemy", Vec3(3.0f, 0.0f, 0.0f))->transform();
            m->pointForFinisher = Point(s, "PointForFinisher", Vec3(0.0f, 0.0f, level.zEnd + 6.0f))->transform();
            m->pointStart       = Point(s, "PointStart", Vec3(0.0f, 0.0f, level.zStart))->transform();
            m->pointEnd         = Point(s, "PointEnd", Vec3(0.0f, 0.0f, level.zEnd))->transform();
            m->players          = {Template("Runner", [](SceneObject& r) { r.AddComponent<HudRunnerTag>(); })};
            m->enemies          = {Template("Rival", [](SceneObject&) {})};
            m->finishers        = {Template("FireSet", [](SceneObject&) {}), Template("ShotSet", [](SceneObject&) {})};

            SceneObject* cam = Point(s, "Camera", Vec3(1.5f, 6.0f, -8.0f));
            cam->SetTag("MainCamera");
            cam->transform()->SetEulerAngles(Vec3(25.0f, 0.0f, 0.0f));
            cam->AddComponent<Camera>();

            if (level.withCanvas) Instantiate(HudCanvasTemplate());
            if (level.extra) level.extra(s);
        });
        Frame(); // every Start runs
    }

    Model&        model() const { return *Model::Instance(); }
    ProgressView& hud() const { return *SceneManager::activeScene()->Find("HudPanel")->GetComponent<ProgressView>(); }
    ProgressPresenter& presenter() const {
        return *SceneManager::activeScene()->Find("HudPanel")->GetComponent<ProgressPresenter>();
    }
    SceneObject* content() const { return hud().transform()->GetChild(0)->gameObject(); }
    SceneObject* player() const { return model().PlayerGO.Value().Get(); }
    SceneObject* enemy() const { return model().EnemyGO.Value().Get(); }
};

// ---- LevelSceneTest: the scene of a level file ----------------------------------------------------------
class LevelSceneTest : public LevelHarness {
protected:
    LevelSceneTest() : LevelHarness({.ui = true}) {}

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
};

} // namespace rr::test
