// WallLabelWindow: the wall labels sleep while they cannot show and wake as the camera comes near.
// What a player sees must not change at any moment: each case plays twice, once as it ships and
// once with every label woken before every Update pass (each then runs its Update every frame, as
// before the window), and every label's alpha must be the same to the bit in every frame.
#include "bench/race_bot.h"
#include "tests/support/scene_fixture.h"

#include "engine/camera/camera.h"
#include "engine/scene/scene.h"
#include "engine/ui/canvas.h"
#include "game/core/message.h"
#include "game/race/wall/wall_label_fade.h"
#include "game/race/wall/wall_label_window.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

namespace rr::test {
namespace {

void FindLabels(const SceneObject& obj, std::vector<Ref<WallLabelFade>>& out) {
    for (const auto& c : obj.components())
        if (auto* label = dynamic_cast<WallLabelFade*>(c.get())) out.emplace_back(label);
    for (const Transform* child : obj.transform()->children()) FindLabels(*child->gameObject(), out);
}

// Every label's alpha in every frame, and the most labels asleep at once in the race (from a second
// after the first label showed whole).
struct Film {
    std::vector<std::vector<uint32_t>> frames;
    size_t                             labels = 0, asleep = 0;
};

// Plays `frames` frames of the active scene with `step` before each; with `everyFrame` every label
// is woken at the head of every Update pass. Labels are looked up after the first frame (they
// start there).
Film Record(int frames, bool everyFrame, const std::function<void(int)>& step) {
    Film                            film;
    std::vector<Ref<WallLabelFade>> labels;
    int                             shown = -1; // the frame a label first showed whole
    for (int f = 0; f < frames; ++f) {
        step(f);
        if (f == 1) {
            Scene* scene = SceneManager::activeScene();
            for (SceneObject* root : scene->RootObjects()) FindLabels(*root, labels);
            if (everyFrame)
                scene->BeforeUpdates([labels] {
                    for (const auto& l : labels)
                        if (l) l->WakeUp();
                });
        }
        std::vector<uint32_t> alphas;
        for (const auto& l : labels) alphas.push_back(l ? std::bit_cast<uint32_t>(l->alpha()) : 0xdeadu);
        film.frames.push_back(std::move(alphas));
        size_t asleep = 0;
        for (const auto& l : labels) {
            asleep += l && l->isSleeping();
            if (shown < 0 && l && l->alpha() == 1.0f) shown = f;
        }
        if (shown >= 0 && f >= shown + 60) film.asleep = std::max(film.asleep, asleep);
    }
    film.labels = labels.size();
    return film;
}

void ExpectSame(const Film& windowed, const Film& everyFrame) {
    ASSERT_EQ(windowed.frames.size(), everyFrame.frames.size());
    for (size_t f = 0; f < windowed.frames.size(); ++f)
        ASSERT_EQ(windowed.frames[f], everyFrame.frames[f]) << "the labels' alphas part in frame " << f;
}

// ---- Shipped levels, played by the bot, with and without the opening flight ------------------------
TEST(WallLabelWindowLevelTest, LabelsShowAsTheyDidInEveryFrameOfALevel) {
    struct Case {
        int    level;
        bool   flight;
        double seconds;
    };
    bench::SilenceLog();
    for (const Case c : {Case{0, true, 24.0}, Case{11, true, 40.0}, Case{4, false, 30.0}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.level + 1 << (c.flight ? " with" : " without")
                                        << " the opening flight");
        Film films[2];
        for (int everyFrame = 0; everyFrame < 2; ++everyFrame) {
            bench::LevelSession session(c.level, bench::BuildLevels(), {.openingFlight = c.flight});
            const auto          frames = static_cast<int>(c.seconds * 60.0);
            films[everyFrame]          = Record(frames, everyFrame, [&](int) { session.Step(); });
        }
        ExpectSame(films[0], films[1]);
        // The labels behind the camera and those far ahead sleep.
        EXPECT_GE(films[0].asleep, films[0].labels / 2) << "of " << films[0].labels;
    }
}

// ---- A camera that moves as no level moves it -------------------------------------------------------
class WallLabelWindowTest : public SceneTest {
protected:
    // Labels every 4 units from z 0 to 200 and a main camera at z 0, or with `moverFirst` a camera
    // that a component made before the labels moves 0.5 units forward in every Update.
    struct Mover : Component {
        void Update() override { transform()->SetPosition(transform()->position() + Vec3(0.0f, 0.0f, 0.5f)); }
    };
    void Build(bool moverFirst) {
        LoadScene([=, this](Scene& s) {
            auto makeCamera = [&] {
                SceneObject* cam = s.CreateObject("Camera");
                cam->SetTag("MainCamera");
                camera = cam->AddComponent<Camera>();
                if (moverFirst) cam->AddComponent<Mover>();
            };
            if (moverFirst) makeCamera();
            for (int i = 0; i <= 50; ++i) {
                SceneObject* label = s.CreateObject("Canvas");
                label->transform()->SetPosition({0.0f, 1.0f, 4.0f * static_cast<float>(i)});
                label->AddComponent<CanvasGroup>();
                label->AddComponent<WallLabelFade>();
            }
            if (!moverFirst) makeCamera();
        });
    }
    void MoveCamera(float z) { camera->transform()->SetPosition({0.0f, 0.0f, z}); }

    Camera* camera = nullptr;
};

TEST_F(WallLabelWindowTest, LabelsShowAsTheyDidWhereverTheCameraGoes) {
    struct Case {
        const char*              what;
        bool                     moverFirst;
        std::function<void(int)> move; // before frame f (the race starts before frame 2)
    };
    const Case cases[] = {
        {"forward at a runner's pace", false, [this](int f) { MoveCamera(0.2f * static_cast<float>(f)); }},
        {"forward fast, then cut back to the start", false,
         [this](int f) { MoveCamera(f < 60 ? 3.0f * static_cast<float>(f) : 1.0f); }},
        {"jumps both ways, past whole windows", false,
         [this](int f) { MoveCamera(f % 20 < 10 ? 150.0f : 10.0f + static_cast<float>(f % 7)); }},
        {"the camera off and on again", false,
         [this](int f) {
             MoveCamera(60.0f);
             camera->SetEnabled(f % 30 < 15);
         }},
        {"moved during the pass, before the labels read it", true, [](int) {}},
        {"labels destroyed in and out of reach as it passes", false,
         [this](int f) {
             MoveCamera(static_cast<float>(f));
             if (f == 48 || f == 80)
                 for (SceneObject* root : SceneManager::activeScene()->RootObjects())
                     if (root->name() == "Canvas" && static_cast<int>(root->transform()->position().z) % 12 == f % 12)
                         Destroy(root);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Film films[2];
        for (int everyFrame = 0; everyFrame < 2; ++everyFrame) {
            Build(c.moverFirst);
            films[everyFrame] = Record(120, everyFrame, [&](int f) {
                if (f == 2) Publish(MessageController::Create(nullptr, MessageService::startGame));
                c.move(f);
                Frame();
            });
            SceneManager::UnloadActive();
        }
        ExpectSame(films[0], films[1]);
    }
}

// A label that starts after the others (a wall placed in the middle of a run) takes its place in
// the window: it shows as it comes within reach, and sleeps once the camera is past.
TEST_F(WallLabelWindowTest, ALabelThatStartsLateJoinsTheWindow) {
    Build(false);
    Publish(MessageController::Create(nullptr, MessageService::startGame));
    Frames(30);
    SceneObject* late = SceneManager::activeScene()->CreateObject("Late");
    late->transform()->SetPosition({0.0f, 1.0f, 90.0f});
    auto* group = late->AddComponent<CanvasGroup>();
    auto* label = late->AddComponent<WallLabelFade>();
    Frame(); // it starts, and hears the next start of the race
    Publish(MessageController::Create(nullptr, MessageService::startGame));
    Frames(30);
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_TRUE(label->isSleeping());
    MoveCamera(80.0f);
    Frame();
    EXPECT_FALSE(label->isSleeping());
    EXPECT_EQ(group->alpha, 1.0f);
    MoveCamera(100.0f);
    Frames(2);
    EXPECT_TRUE(label->isSleeping());
    EXPECT_EQ(group->alpha, 0.0f);
}

} // namespace
} // namespace rr::test
