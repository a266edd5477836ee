/*
 * Builds a small HUD scene from a HudLevel and surrounds each test with a fresh set of engine
 * services. SetUp clears the stored settings and the model's process-wide state, installs
 * animation and interface, and starts recording messages. A test then calls Build, which fills the
 * scene and runs a frame, before it uses the accessors. These look up the current model and scene
 * on each call, so they keep no pointers from an earlier Build. Results are read through them or
 * from `heard`.
 */
#pragma once
// A level reduced to what the race HUD and the flying coins work with: the model with a runner
// (and optionally an opponent) and the track points, a camera, and the canvas with the HUD. The
// fixture records every message of the hub.
#include "tests/support/scene_fixture.h"

#include "content/hud_template.h"
#include "engine/anim/animator.h"
#include "engine/camera/camera.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/screens/canvas_controller.h"
#include "game/screens/progress_presenter.h"
#include "game/screens/progress_view.h"

#include <functional>
#include <string>
#include <vector>

namespace rr::test {
namespace {

// Lets the otherwise bare runner answer for its type through the interface, with a fixed value.
struct HudRunnerTag : Component, IRunnerTypeSource {
    PlayerType RunnerType() const override { return PlayerType::Fireman; }
};

// The defaults give a track of 100 units with the runner at its start; playerZ = 25 would put it a
// quarter of the way along.
struct HudLevel {
    float zStart       = 0.0f;
    float zEnd         = 100.0f;
    float playerZ      = 0.0f; // where the runner is spawned
    bool  withEnemy    = false;
    bool  withCanvas   = true;
    float finishTime   = 10.0f;
    std::function<void(Scene&)> extra; // more objects
};

class HudTest : public SceneTest {
protected:
    void SetUp() override {
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
        Input::SetScreenSize(1080, 1920);
        AnimationSystem::Install();
        UiSystem::Install();
        m_sub = Messages().Subscribe([this](const MessageController& m) {
            heard.push_back({m.ID(), m.Data(), Time::timeAsDouble(), m.Sender()});
        });
    }
    void TearDown() override {
        // The subscription's callback holds `this`, so it ends before anything else is taken down,
        // and later messages are not recorded.
        m_sub.Dispose();
        SceneTest::TearDown();
        // The systems go after the base teardown, which can still use them, and in the reverse of
        // the order they were installed.
        UiSystem::Uninstall();
        AnimationSystem::Uninstall();
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
    }

    static SceneObject* Point(Scene& s, const char* name, Vec3 at) {
        SceneObject* o = s.CreateObject(name);
        o->transform()->SetPosition(at);
        return o;
    }

    void Build(HudLevel level = {}) {
        // `level` is captured by value, so the builder has its own copy and does not depend on
        // Build's parameter.
        LoadScene([level](Scene& s) {
            Model* m            = s.CreateObject("Model")->AddComponent<Model>();
            m->deleteAllSaves   = true;
            m->isWithEnemy      = level.withEnemy;
            m->FinishTime       = level.finishTime;
            m->pointForPlayer   = Point(s, "PointForPlayer", Vec3(0.0f, 0.0f, level.playerZ))->transform();
            // The opponent's point is 3 units to the side at z = 0, whatever playerZ and zStart
            // are.
            m->pointFotEnemy    = Point(s, "PointForEnemy", Vec3(3.0f, 0.0f, 0.0f))->transform();
            // The finisher stands 6 units past the end of the track: z = 106 for the default zEnd
            // of 100.
            m->pointForFinisher = Point(s, "PointForFinisher", Vec3(0.0f, 0.0f, level.zEnd + 6.0f))->transform();
            m->pointStart       = Point(s, "PointStart", Vec3(0.0f, 0.0f, level.zStart))->transform();
            m->pointEnd         = Point(s, "PointEnd", Vec3(0.0f, 0.0f, level.zEnd))->transform();
            m->players          = {Template("Runner", [](SceneObject& r) { r.AddComponent<HudRunnerTag>(); })};
            m->enemies          = {Template("Rival", [](SceneObject&) {})};
            m->finishers = {Template("FireSet", [](SceneObject&) {}), Template("ShotSet", [](SceneObject&) {})};

            SceneObject* cam = Point(s, "Camera", Vec3(1.5f, 6.0f, -8.0f));
            cam->SetTag("MainCamera");
            cam->transform()->SetEulerAngles(Vec3(25.0f, 0.0f, 0.0f));
            cam->AddComponent<Camera>();

            if (level.withCanvas) Instantiate(HudCanvasTemplate());
            // Runs last, so a test's additions can find the model, the track points, the camera
            // and any canvas already in the scene.
            if (level.extra) level.extra(s);
        });
        Frame(); // every Start runs
    }

    Model&             model() const { return *Model::Instance(); }
    // The lookup is dereferenced unchecked, as in presenter(), so both need a scene that has a
    // "HudPanel"; content() depends on it too.
    ProgressView&      hud() const { return *SceneManager::activeScene()->Find("HudPanel")->GetComponent<ProgressView>(); }
    ProgressPresenter& presenter() const {
        return *SceneManager::activeScene()->Find("HudPanel")->GetComponent<ProgressPresenter>();
    }
    SceneObject* content() const { return hud().transform()->GetChild(0)->gameObject(); }
    SceneObject* player() const { return model().PlayerGO.Value().Get(); }
    SceneObject* enemy() const { return model().EnemyGO.Value().Get(); }

    static void Send(int id, std::string data = {}, Component* sender = nullptr) {
        Publish(MessageController::Create(sender, id, std::move(data)));
    }

    // Counts from SetUp onwards. Build does not clear `heard`, so messages sent while the scene
    // loads and in its first frame are included; compare two counts to measure one step.
    int HeardCount(int id) const {
        int n = 0;
        for (const Heard& h : heard) n += h.id == id ? 1 : 0;
        return n;
    }

    // `time` is the game time at which the message was heard, so differences between entries are
    // in game seconds.
    struct Heard {
        int            id;
        std::string    data;
        double         time;
        Ref<Component> sender;
    };
    std::vector<Heard> heard;

private:
    Subscription m_sub;
};

} // namespace
} // namespace rr::test
