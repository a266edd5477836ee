/*
 * Polls the model, a view or an image each frame and copies what it finds into the widget on the
 * same object. Nothing is subscribed or cached: each Update looks up its source and its own widget
 * again, so either may appear or go between frames. The leaderboard marker also reorders its
 * parent's children, because their order decides what is drawn on top.
 */
#include "game/screens/result_labels.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/rect_transform.h"
#include "game/core/model.h"

#include <cmath>

namespace rr {

namespace {
// Update runs every frame, so the text is compared first and an unchanged label is not written
// again.
void SetIfChanged(Text& label, const std::string& text) {
    if (label.text() != text) label.SetText(text);
}
} // namespace

// Only sprite and size follow the source; the shadow keeps its own colour and fill.
void SpriteShadow::Update() {
    Image* from = source.Get();
    Image* me   = GetComponent<Image>();
    if (!from || !me) return;
    if (me->sprite() != from->sprite()) me->SetSprite(from->sprite());
    RectTransform* a = from->rectTransform();
    RectTransform* b = me->rectTransform();
    if (a && b && b->sizeDelta() != a->sizeDelta()) b->SetSizeDelta(a->sizeDelta());
}

void LevelCoinsLabel::Update() {
    const Model* model = Model::Instance();
    Text*        label = GetComponent<Text>();
    if (model && label) SetIfChanged(*label, "+" + std::to_string(model->CountMoney.Value()));
}

// The small term guards against float error: a fill of 0.2699999 gives 26.99999 + 0.001, which
// floors to 27, not 26. A negative fill counts as 0, and just under the cut-off the result is
// still 99%.
std::string FillLabel::TextFor(float fill) {
    if (fill >= 0.9999f) return {};
    return std::to_string(static_cast<int>(std::floor(std::max(0.0f, fill) * 100.0f + 1e-3f))) + "%";
}

void FillLabel::Update() {
    const Image* img   = source.Get();
    Text*        label = GetComponent<Text>();
    if (img && label) SetIfChanged(*label, TextFor(img->fillAmount()));
}

void PenaltyLabel::Update() {
    const LoseView* v     = view.Get();
    Text*           label = GetComponent<Text>();
    const Model*    model = Model::Instance();
    if (!v || !label || !model) return;
    const int walls = model->CountWalls();
    SetIfChanged(*label, "-" + std::to_string(v->countMinus()) + " COINS  (" + std::to_string(walls) +
                             (walls == 1 ? " WALL)" : " WALLS)"));
}

void PlayerRowMarker::Update() {
    Image*           me = GetComponent<Image>();
    LeaderboardView* v  = view.Get();
    if (!me || !v) return;
    Text* row = nullptr;
    for (const Fireman& f : v->firemans())
        if (f.IsPlayer() && f.IndexText() < static_cast<int>(v->textList().size()))
            row = v->textList()[static_cast<size_t>(f.IndexText())].Get();
    // With no row in the list for the player, the bar hides itself.
    me->SetEnabled(row != nullptr);
    if (!row) return;
    Transform* content = transform()->parent();
    // Reorders only while the row is not already last, so a settled list is left alone on later
    // frames.
    if (content && row->transform()->parent() == content && content->children().back() != row->transform()) {
        // The order of this pair matters: the bar is appended first and the row after it, so the
        // row ends up in front of the bar.
        for (Transform* t : {transform(), row->transform()}) { // out and back in: to the end of the list
            t->SetParent(nullptr, false);
            t->SetParent(content, false);
        }
    }
    transform()->SetPosition(row->transform()->position());
    transform()->SetLocalScale(row->transform()->localScale());
}

} // namespace rr
