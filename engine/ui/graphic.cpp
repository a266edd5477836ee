/*
 * Carries a graphic's values to its draw command and to copies of the component. FillCommand
 * writes just the fields of its own kind, so the rectangle, colour and clipping are the caller's
 * to fill. CopyTo adds a component to the target and goes through the public setters, the shared
 * ones first, so a waiting draw list is filled before a drawn value changes.
 */
#include "engine/ui/graphic.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace rr {

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }
Canvas*        Graphic::canvas() const { return Canvas::RootOf(transform()); }

// NaN is caught first because std::clamp would let it through: its comparisons with NaN are false.
void Image::SetFillAmount(float amount) { m_fillAmount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f); }

bool Image::SetNativeSize() {
    auto           size = SpriteNativeSize(m_sprite.get());
    RectTransform* rt   = rectTransform();
    if (!size || !rt) return false;
    // A native size is a fixed size: the anchors close to one point so sizeDelta is the size.
    rt->SetAnchors(rt->anchorMin(), rt->anchorMin());
    rt->SetSizeDelta(*size);
    return true;
}

void Image::FillCommand(UiDrawCmd& cmd) const {
    cmd.kind       = UiDrawCmd::Kind::Sprite;
    cmd.sprite     = m_sprite;
    cmd.fill       = m_fillMethod;
    cmd.fillAmount = m_fillAmount;
    cmd.fillOrigin = m_fillOrigin;
}

void Graphic::CopyGraphicTo(Graphic& copy) const {
    copy.SetColor(m_color);
    copy.SetRaycastTarget(m_raycastTarget);
}

Component* Image::CopyTo(SceneObject& target) const {
    auto* copy = target.AddComponent<Image>();
    CopyGraphicTo(*copy);
    copy->SetSprite(m_sprite);
    copy->SetFillMethod(m_fillMethod);
    copy->SetFillAmount(m_fillAmount);
    copy->SetFillOrigin(m_fillOrigin);
    return copy;
}

Component* Text::CopyTo(SceneObject& target) const {
    auto* copy = target.AddComponent<Text>();
    CopyGraphicTo(*copy);
    copy->SetText(m_text);
    copy->SetFontSize(m_fontSize);
    copy->SetAlignment(m_alignment);
    copy->SetBold(m_bold);
    return copy;
}

void Text::FillCommand(UiDrawCmd& cmd) const {
    cmd.kind     = UiDrawCmd::Kind::Text;
    cmd.text     = m_text;
    // Still in canvas units, while the command is read in pixels: the caller has to scale it.
    cmd.fontSize = m_fontSize;
    cmd.bold     = m_bold;
    cmd.align    = m_alignment;
}

} // namespace rr
