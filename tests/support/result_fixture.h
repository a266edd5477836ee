#pragma once
// A small level for the result screens: a model with four skins, a canvas with the win and the
// lose panel, the interface on a 1080 x 1920 screen. The saved progress is put in the settings
// store (in memory) before the scene loads.
#include "tests/support/ui_fixture.h"

#include "content/result_templates.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "game/core/model.h"
#include "game/screens/canvas_controller.h"
#include "game/screens/lose_view.h"
#include "game/screens/win_view.h"

#include <functional>
#include <map>
#include <string>

namespace rr::test {

struct ResultRunnerType : Component, IRunnerTypeSource {
    PlayerType RunnerType() const override { return PlayerType::Fireman; }
};

class ResultScreenTest : public UiSceneTest {
protected:
    void SetUp() override {
        UiSceneTest::SetUp();
        SettingsStore::DeleteAll();
        Model::ResetProcessStatics();
        RegisterResultArt();
    }
    void TearDown() override {
        UiSceneTest::TearDown();
        Model::ResetProcessStatics();
        SettingsStore::DeleteAll();
    }

    // Stores the progress, loads the level and runs one frame (every Start).
    void Load(int total, int place, std::function<void(Model&)> setUp = {}) {
        SettingsStore::SetInt("TotalCountMoney", total);
        SettingsStore::SetInt("CurrentLeaderPosition", place);
        // Two scenes alike, so Next has somewhere to go.
        auto build = [setUp](Scene& s) {
            auto* m = s.CreateObject("Level")->AddComponent<Model>();
            for (int i = 0; i < 4; ++i) {
                m->skinSprites.push_back(SkinPictureName(i));
                m->skinSpritesBG.push_back(SkinBackgroundName(i));
                m->players.emplace_back("Runner" + std::to_string(i),
                                        [](SceneObject& o) { o.AddComponent<ResultRunnerType>(); });
            }
            m->finishers = {Template("FireSet", [](SceneObject&) {}), Template("ShotSet", [](SceneObject&) {})};
            m->xBonus    = 0;
            if (setUp) setUp(*m);
            SceneObject* canvas = s.CreateObject("Canvas");
            canvas->AddComponent<Canvas>();
            canvas->AddComponent<CanvasController>();
            BuildWinPanel(*canvas);
            BuildLosePanel(*canvas);
        };
        LoadBuild({SceneDesc{"Level1", build}, SceneDesc{"Level2", build}});
        Frame();
    }

    Model&    model() const { return *Model::Instance(); }
    WinView&  win() { return *scene().Find("WinPanel", true)->GetComponent<WinView>(); }
    LoseView& lose() { return *scene().Find("LosePanel", true)->GetComponent<LoseView>(); }
    bool      Shown(const char* panel) {
             SceneObject* p = scene().Find(panel, true);
             return p && p->transform()->GetChild(0)->gameObject()->activeInHierarchy();
    }

    // Frames until `notDone` is false; false if that takes more than `seconds` of game time.
    bool RunWhile(const std::function<bool()>& notDone, double seconds = 30.0) {
        const double until = Time::timeAsDouble() + seconds;
        while (notDone()) {
            if (Time::timeAsDouble() > until) return false;
            Frame();
        }
        return true;
    }
    // Until the show of a board is over: the sequence and the row move.
    bool RunShow(const LeaderboardView& v) {
        return RunWhile([&] { return !v.isSequenceDone() || v.isMoving(); });
    }

    static std::string RowText(const LeaderboardView& v, int row) {
        return v.textList()[static_cast<size_t>(row)]->text();
    }
    static std::string Coins(const LeaderboardView& v, int row) {
        return v.listCountMoney()[static_cast<size_t>(row)]->text();
    }
    static float RowY(const LeaderboardView& v, int row) {
        return v.textList()[static_cast<size_t>(row)]->transform()->localPosition().y;
    }
    // The place a row shows ("489. YOU" -> 489).
    static int Place(const LeaderboardView& v, int row) { return std::stoi(RowText(v, row)); }
};

} // namespace rr::test
