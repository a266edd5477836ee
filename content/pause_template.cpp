// The pause screen: a dimmed screen with "PAUSED" and "TAP TO RESUME", hidden until the app loses
// its focus (PauseView).
#include "content/screens_templates.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "game/screens/pause_view.h"

namespace rr {

void BuildPausePanel(SceneObject& canvas) {
    using namespace ui_build;
    PanelObjects pause = MakePanel(canvas, "PausePanel", false);
    pause.panel->AddComponent<PauseView>();
    SceneObject& content = *pause.content;

    // The game stays in sight under a dark veil that takes every press.
    SceneObject& veil = *MakeStretched(content, "Veil")->gameObject();
    auto*        dim  = veil.AddComponent<Image>();
    dim->SetSprite(Sprites::kWhite);
    dim->SetColor(Vec4(0.04f, 0.06f, 0.16f, 0.72f));
    dim->SetRaycastTarget(true);

    const Vec4 white(1.0f), gold(1.0f, 0.80f, 0.16f, 1.0f), shadow(0.05f, 0.06f, 0.15f, 0.6f);
    MakeLabel(content, "TitleShadow", "PAUSED", 170.0f, shadow, Vec2(0.5f), Vec2(7.0f, 110.0f), Vec2(1040.0f, 220.0f));
    MakeLabel(content, "Title", "PAUSED", 170.0f, gold, Vec2(0.5f), Vec2(0.0f, 120.0f), Vec2(1040.0f, 220.0f));
    MakeImage(content, "HintPill", Sprites::kPanel, Vec4(1.0f, 1.0f, 1.0f, 0.14f), Vec2(0.5f), Vec2(0.0f, -90.0f),
              Vec2(640.0f, 110.0f));
    MakeLabel(content, "Hint", "TAP TO RESUME", 64.0f, white, Vec2(0.5f), Vec2(0.0f, -88.0f), Vec2(1000.0f, 100.0f));
}

} // namespace rr
