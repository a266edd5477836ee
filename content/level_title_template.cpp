#include "content/level_title_template.h"

#include "content/screens_templates.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprites.h"
#include "game/screens/level_title.h"

namespace rr {

void BuildLevelTitle(SceneObject& canvas, const std::string& levelName) {
    using namespace ui_build;
    const Vec2 top(0.5f, 1.0f);
    const Vec4 white(1.0f), gold(1.0f, 0.80f, 0.16f, 1.0f), shade(0.04f, 0.06f, 0.16f, 0.72f);

    PanelObjects panel = MakePanel(canvas, "LevelTitle");
    auto*        title = panel.panel->AddComponent<LevelTitle>();
    // The band sits under the HUD's top row and its progress bar, across the far end of the track:
    // the walls the runner faces first stay clear below it.
    SceneObject& card =
        *MakeRect(*panel.content, "Card", top, top, Vec2(0.0f, -430.0f), Vec2(1000.0f, 230.0f))->gameObject();
    card.AddComponent<CanvasGroup>()->alpha = 0.0f;
    MakeImage(card, "Band", Sprites::kPanel, shade, Vec2(0.5f), Vec2(0.0f), Vec2(1000.0f, 230.0f));
    title->t_level =
        MakeLabel(card, "t_level", "LEVEL", 50.0f, gold, Vec2(0.5f), Vec2(0.0f, 58.0f), Vec2(960.0f, 70.0f));
    title->t_name =
        MakeLabel(card, "t_name", levelName, 104.0f, white, Vec2(0.5f), Vec2(0.0f, -28.0f), Vec2(980.0f, 130.0f));
    title->card      = &card;
    title->levelName = levelName;
    card.SetActive(false);
}

} // namespace rr
