#include "game/screens/progress_view.h"

#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/ui/rect_transform.h"
#include "game/core/model.h"

#include <algorithm>
#include <cmath>

namespace rr {

namespace {

// Where the markers' parent sits: 239 canvas units in from the bar's left end.
constexpr float kMarkerOrigin = 239.0f;

// A copy of an interface element (its rectangle, images, labels and children) under `parent`,
// keeping the element's local pose. Wall markers are plain elements, so this is all a marker needs.
SceneObject* CopyElement(const SceneObject& src, Transform* parent) {
    Scene*       scene = src.scene();
    SceneObject* copy  = scene->CreateObject(src.name(), parent);
    copy->SetTag(src.tag());
    copy->SetLayer(src.layer());
    copy->SetActive(src.activeSelf());

    for (const auto& c : src.components()) {
        if (const auto* rt = dynamic_cast<const RectTransform*>(c.get())) {
            auto* to = copy->AddComponent<RectTransform>();
            to->SetAnchors(rt->anchorMin(), rt->anchorMax());
            to->SetPivot(rt->pivot());
            to->SetSizeDelta(rt->sizeDelta());
            to->SetAnchoredPosition(rt->anchoredPosition());
        } else if (const auto* img = dynamic_cast<const Image*>(c.get())) {
            auto* to = copy->AddComponent<Image>();
            to->SetSprite(img->sprite());
            to->SetColor(img->color());
            to->SetRaycastTarget(img->raycastTarget());
            to->SetFillMethod(img->fillMethod());
            to->SetFillAmount(img->fillAmount());
            to->SetFillOrigin(img->fillOrigin());
            to->SetEnabled(img->enabled());
        } else if (const auto* txt = dynamic_cast<const Text*>(c.get())) {
            auto* to = copy->AddComponent<Text>();
            to->SetText(txt->text());
            to->SetFontSize(txt->fontSize());
            to->SetColor(txt->color());
            to->SetAlignment(txt->alignment());
            to->SetBold(txt->bold());
            to->SetRaycastTarget(txt->raycastTarget());
            to->SetEnabled(txt->enabled());
        }
    }
    // The Transform's own pose last: the rectangle takes its anchored position back from it.
    const Transform* from = src.transform();
    copy->transform()->SetLocalPosition(from->localPosition());
    copy->transform()->SetLocalRotation(from->localRotation());
    copy->transform()->SetLocalScale(from->localScale());

    for (const Transform* child : from->children()) CopyElement(*child->gameObject(), copy->transform());
    return copy;
}

// The backdrop of the rating: green for a clean hit, warm orange for the miss (the wall stands),
// a cool blue for a hit that was too much but broke the wall and paid in full.
Vec4 MessageColor(const std::string& msg) {
    if (msg == "GREAT") return Vec4(0.16f, 0.78f, 0.34f, 0.96f);
    if (msg == "TOO WEAK") return Vec4(0.98f, 0.58f, 0.12f, 0.96f);
    if (msg == "TOO STRONG") return Vec4(0.16f, 0.52f, 0.96f, 0.96f);
    return Vec4(0.24f, 0.28f, 0.44f, 0.96f); // any other text: a neutral slate
}

} // namespace

void ProgressView::RefreshMoneyValue(const std::string& value) {
    if (Text* label = t_CountMoney.Get()) label->SetText(value);
}

void ProgressView::RefreshLevelValue(const std::string& value) {
    if (Text* label = t_Level.Get()) label->SetText(value);
}

float ProgressView::GetProgress(float zPos) {
    const Model* model  = Model::Instance();
    const float  zStart = model && model->pointStart ? model->pointStart->position().z : 0.0f;
    const float  zEnd   = model && model->pointEnd ? model->pointEnd->position().z : 0.0f;
    if (pathLenght == 0.0f) pathLenght = zEnd - zStart;
    // A track of no length has nothing to divide: a point past its start counts as the end.
    if (pathLenght == 0.0f) return zPos > zStart ? 1.0f : 0.0f;
    return std::clamp((zPos - zStart) / pathLenght, 0.0f, 1.0f);
}

void ProgressView::Place(Transform* marker, float p) const {
    if (!marker) return;
    const Image* bar = i_Progress.Get();
    const float  w   = bar && bar->rectTransform() ? bar->rectTransform()->sizeDelta().x : 0.0f;
    Vec3         at  = marker->localPosition();
    at.x             = p * w - kMarkerOrigin;
    marker->SetLocalPosition(at);
}

void ProgressView::RefreshPlayerPos(float z) {
    if (z < lastPosPlayer) return;
    lastPosPlayer = z;
    const float p = GetProgress(z);
    if (Image* marker = i_PlayerPos.Get()) Place(marker->transform(), p);
    if (Image* bar = i_Progress.Get()) bar->SetFillAmount(p);
}

void ProgressView::RefreshEnemyPos(float z) {
    if (z < lastPosEnemy) return;
    lastPosEnemy  = z;
    const float p = GetProgress(z);
    if (Image* marker = i_EnemyPos.Get()) Place(marker->transform(), p);
}

void ProgressView::ShowMessage(const std::string& msg) {
    Text* label = t_Message.Get();
    if (!label) return;
    label->gameObject()->SetActive(true);
    label->SetText(msg);
    if (Image* backdrop = label->GetComponent<Image>()) backdrop->SetColor(MessageColor(msg));
    if (Animator* pop = a_Message.Get()) pop->SetEnabled(true);
}

void ProgressView::CheckMedal(int countMoney) {
    if (countMoney == 0) return;
    const Model* model = Model::Instance();
    if (!model) return;
    // Single precision on purpose: with no walls the ratio is infinite and earns every star.
    const float x     = static_cast<float>(countMoney) / static_cast<float>(model->CountWalls()) * 100.0f;
    const int   stars = x >= 80.0f ? 3 : x >= 50.0f ? 2 : 1;
    OpenStar(stars);
}

void ProgressView::OpenStar(int count) {
    Model* model = Model::Instance();
    if (!model) return;
    for (int i = model->CountStars(); i < count; ++i) {
        // The count is the level's result; a HUD short of star images still earns the star.
        if (i >= 0 && static_cast<size_t>(i) < i_stars.size())
            if (Image* star = i_stars[static_cast<size_t>(i)].Get()) {
                star->SetSprite(s_star);
                if (auto* pop = star->GetComponent<Animator>()) pop->SetEnabled(true);
            }
        model->SetCountStars(model->CountStars() + 1);
    }
}

void ProgressView::SetWall(float zPosition) {
    const float  p      = GetProgress(zPosition - 2.0f);
    const Image* marker = i_WallPos.Get();
    Transform*   parent = i_path.Get();
    if (!marker || !parent) {
        LogError("ProgressView: " + ToString() + " has no wall marker or no parent for it");
        return;
    }
    Scene* scene = marker->gameObject()->scene();
    scene->BeginBuild();
    SceneObject* copy = CopyElement(*marker->gameObject(), parent);
    scene->EndBuild();
    copy->SetActive(true);
    Place(copy->transform(), p);
}

} // namespace rr
