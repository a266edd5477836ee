#pragma once
// What an interface element shows: Graphic (colour, pointer target) with Image and Text.
// A Graphic needs a RectTransform on its object and a Canvas above it to be drawn.
#include "engine/core/math.h"
#include "engine/core/time.h"
#include "engine/scene/component.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/sprites.h"

#include <cstdint>
#include <string>

namespace rr {

class RectTransform;
class Canvas;

namespace ui_detail {
// The draw list of a frame is filled when it is first asked for, from the layout pass of that
// frame's Render and the graphics as they are (see UiSystem::drawList). A graphic about to change
// in the same frame, after that pass, fills the list first, so the list shows what the pass saw.
inline uint64_t g_listPendingFrame = ~uint64_t(0); // the frame whose list waits, or none
// Renewed whenever a graphic starts or stops taking the pointer: the layout pass keeps, per root
// canvas, whether anything under it may be hit, until this moves on.
inline uint64_t g_raycastTargetChanges = 0;
void            FillPendingList();
inline void     BeforeGraphicChange() {
        if (g_listPendingFrame == Time::frameCount()) FillPendingList();
}

// A value the draw list reads from a graphic. Setting it fills a waiting list first, so every
// setter of a drawn value keeps the list right by construction: a graphic's setter is one
// assignment to its DrawnValue field.
template <class T> class DrawnValue {
public:
    DrawnValue(T v = T{}) : m_value(std::move(v)) {}
    DrawnValue& operator=(T v) {
        BeforeGraphicChange();
        m_value = std::move(v);
        return *this;
    }
    DrawnValue& operator=(const DrawnValue&) = delete;
    const T&    get() const { return m_value; }
                operator const T&() const { return m_value; }

private:
    T m_value;
};
} // namespace ui_detail

class Graphic : public Component {
public:
    Vec4 color() const { return m_color; }
    void SetColor(Vec4 c) { m_color = c; }
    // Takes the pointer (the topmost target under the pointer gets it; the widget that reacts is
    // the first Button/Toggle/Slider/Scrollbar/ScrollRect on it or above it).
    bool raycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool on) {
        if (on != m_raycastTarget) ++ui_detail::g_raycastTargetChanges;
        m_raycastTarget = on;
    }

    RectTransform* rectTransform() const;
    Canvas*        canvas() const;

    // The draw command (rect, colour, etc. filled by the interface system) of this graphic.
    virtual void FillCommand(UiDrawCmd& cmd) const = 0;

protected:
    void CopyGraphicTo(Graphic& copy) const; // colour and pointer-target flag

private:
    ui_detail::DrawnValue<Vec4> m_color{Vec4(1.0f)};
    bool                        m_raycastTarget = true; // not drawn
};

class Image : public Graphic {
public:
    // A sprite of the generated atlas (see sprites.h); "" draws a plain quad.
    const std::string& sprite() const { return m_sprite; }
    void               SetSprite(std::string name) { m_sprite = std::move(name); }

    // Filling: None draws the whole sprite; otherwise fillAmount (0–1) of it is shown.
    FillMethod fillMethod() const { return m_fillMethod; }
    void       SetFillMethod(FillMethod m) { m_fillMethod = m; }
    float      fillAmount() const { return m_fillAmount; }
    void       SetFillAmount(float amount); // clamped to 0–1 (NaN reads as 0)
    // false: horizontal fills from the left, vertical from the bottom, radial clockwise from the
    // top; true: from the right, from the top, radial clockwise from the bottom.
    bool fillOrigin() const { return m_fillOrigin; }
    void SetFillOrigin(bool other) { m_fillOrigin = other; }

    // Gives the rectangle the sprite's native pixel size (as canvas units); an unknown sprite
    // leaves the size as it is. Returns whether the size was set.
    bool SetNativeSize();

    void       FillCommand(UiDrawCmd& cmd) const override;
    Component* CopyTo(SceneObject& target) const override;

private:
    ui_detail::DrawnValue<std::string> m_sprite;
    ui_detail::DrawnValue<FillMethod>  m_fillMethod{FillMethod::None};
    ui_detail::DrawnValue<float>       m_fillAmount{1.0f};
    ui_detail::DrawnValue<bool>        m_fillOrigin{false};
};

// A text label. Rich-text colour tags (<color=#rrggbb>…</color>, <b>…</b>) are passed through
// to the renderer unchanged; fontSize is in canvas units (the draw command gets pixels).
class Text : public Graphic {
public:
    const std::string& text() const { return m_text; }
    void               SetText(std::string t) { m_text = std::move(t); }
    float              fontSize() const { return m_fontSize; }
    void               SetFontSize(float s) { m_fontSize = s; }
    TextAlign          alignment() const { return m_alignment; }
    void               SetAlignment(TextAlign a) { m_alignment = a; }
    bool               bold() const { return m_bold; }
    void               SetBold(bool b) { m_bold = b; }

    void       FillCommand(UiDrawCmd& cmd) const override;
    Component* CopyTo(SceneObject& target) const override;

private:
    ui_detail::DrawnValue<std::string> m_text;
    ui_detail::DrawnValue<float>       m_fontSize{36.0f};
    ui_detail::DrawnValue<TextAlign>   m_alignment{TextAlign::MiddleCenter};
    ui_detail::DrawnValue<bool>        m_bold{true};
};

} // namespace rr
