#pragma once
// Widgets that react to the pointer: Button, Toggle, Slider, Scrollbar, and ScrollRect.
//
// The interface system routes the primary pointer (see ui_system.h): a press goes to the topmost
// pointer target (Graphic::raycastTarget) under it and from there to the first widget on that
// object or above it. A click is a press and a release over the same widget; a press inside and
// a release outside is no click. A widget that is not interactable (its own flag, or a
// CanvasGroup above it) still stops the pointer but does not react. Dragging goes to the first
// Slider, Scrollbar or ScrollRect on or above the pressed object; a ScrollRect's drag starts once
// the pointer has moved kDragThreshold pixels and cancels the click of a button inside it.
#include "engine/core/math.h"
#include "engine/rx/stream.h"
#include "engine/scene/component.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace rr {

struct PointerEventData {
    Vec2 position{0.0f};      // screen pixels
    Vec2 pressPosition{0.0f}; // where the press began
    Vec2 delta{0.0f};         // movement since the last event
};

// Something the interface system delivers pointer events to.
class PointerTarget : public Component {
public:
    virtual bool takesPress() const { return false; }
    virtual bool takesDrag() const { return false; }
    // False while it should not react (its object inactive, disabled, not interactable).
    virtual bool IsInteractable() const { return isActiveAndEnabled(); }

    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}
};

// Base of the interactive widgets: the interactable flag and a colour tint by state.
class Selectable : public PointerTarget {
public:
    bool interactable() const { return m_interactable; }
    void SetInteractable(bool on) { m_interactable = on; }
    // Its own flag, enabled and active, and every CanvasGroup above it interactable.
    bool IsInteractable() const override;
    bool takesPress() const override { return true; }
    // One event per click of any button or toggle (a click sound needs no wiring per button).
    static Stream<Unit> anyClick() { return s_anyClick.AsStream(); }

    // The graphic tinted by state; empty = the Graphic on the same object.
    Ref<Graphic> targetGraphic;
    Vec4         normalColor{1.0f};
    Vec4         pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Vec4         disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    Graphic* ResolvedTargetGraphic() const;
    bool     isPressed() const { return m_pressed; }
    Vec4     currentTint() const;

    void OnPointerDown(const PointerEventData&) override { m_pressed = true; }
    void OnPointerUp(const PointerEventData&) override { m_pressed = false; }

protected:
    static inline Subject<Unit> s_anyClick;

private:
    bool m_interactable = true;
    bool m_pressed      = false;
};

class Button : public Selectable {
public:
    // One event per click (press and release inside while interactable).
    Stream<Unit> onClick() const { return m_onClick.AsStream(); }
    // Clicks it from code, as a tap would (nothing happens while not interactable).
    void Click();

    void OnPointerClick(const PointerEventData&) override { Click(); }

private:
    Subject<Unit> m_onClick;
};

class Toggle : public Selectable {
public:
    bool isOn() const { return m_isOn; }
    // Sends onValueChanged when the state changes.
    void         SetIsOn(bool on);
    void         SetIsOnWithoutNotify(bool on);
    Stream<bool> onValueChanged() const { return m_changed.AsStream(); }

    // Shown while on (enabled), hidden while off; may be empty.
    Ref<Graphic> graphic;

    void OnPointerClick(const PointerEventData&) override;
    void Awake() override;
    void Start() override;

private:
    void          UpdateGraphic() const;
    bool          m_isOn = true;
    Subject<bool> m_changed;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable {
public:
    float minValue() const { return m_min; }
    float maxValue() const { return m_max; }
    // Changing the range re-clamps the value (and notifies when that changes it).
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool wholeNumbers() const { return m_whole; }
    void SetWholeNumbers(bool on);

    float value() const { return m_value; }
    // Clamped to [min, max] (rounded with wholeNumbers); onValueChanged when it changes.
    void          SetValue(float v);
    void          SetValueWithoutNotify(float v);
    float         normalizedValue() const;
    void          SetNormalizedValue(float t);
    Stream<float> onValueChanged() const { return m_changed.AsStream(); }

    SliderDirection direction = SliderDirection::LeftToRight;
    // Optional visuals, kept in step with the value: the fill stretches from the start to the
    // value; the handle's anchors sit at the value. The pointer is measured along the handle's
    // parent rectangle (or the fill's, or the slider's own).
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;

    bool takesDrag() const override { return true; }
    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void UpdateVisuals() const;

private:
    float Clamp(float v) const;
    void  Set(float v, bool notify);
    void  SetFromPointer(Vec2 screen);

    float          m_min = 0.0f, m_max = 1.0f, m_value = 0.0f;
    bool           m_whole = false;
    Subject<float> m_changed;
};

enum class ScrollbarDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Scrollbar : public Selectable {
public:
    // 0–1, clamped. For BottomToTop (the default, as a vertical list uses it) 1 is the top.
    float value() const { return m_value; }
    void  SetValue(float v);
    void  SetValueWithoutNotify(float v);
    // The handle's share of the track, 0–1.
    float         size() const { return m_size; }
    void          SetSize(float s);
    Stream<float> onValueChanged() const { return m_changed.AsStream(); }

    ScrollbarDirection direction = ScrollbarDirection::BottomToTop;
    // Its parent's rectangle is the track; the handle's anchors are set from value and size, so
    // give it a zero sizeDelta to fill them exactly.
    Ref<RectTransform> handleRect;

    bool takesDrag() const override { return true; }
    void OnPointerDown(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void UpdateVisuals() const;

private:
    void           Set(float v, bool notify);
    bool           TrackPoint(Vec2 screen, float& along, UiRect& track) const;
    float          m_value = 0.0f, m_size = 0.2f;
    float          m_grab = 0.0f; // where in the handle it was grabbed (0–1), or -1 on the track
    Subject<float> m_changed;
};

// A vertical scroll view: `content` moves inside `viewport` (its own rectangle when empty).
// The vertical position is 0–1 with 1 showing the top of the content; with `verticalScrollbar`
// set, the scroll bar's value is that position (setting the bar's value scrolls the content, and
// dragging the content moves the bar). Content smaller than the viewport stays at the top.
class ScrollRect : public PointerTarget {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    Ref<Scrollbar>     verticalScrollbar;
    bool               vertical = true;

    float verticalNormalizedPosition() const;
    void  SetVerticalNormalizedPosition(float v); // clamped 0–1

    // Puts the content where the position says (the interface system calls it each pass).
    void UpdateContent();

    bool takesDrag() const override { return vertical; }
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;

    static constexpr float kDragThreshold = 10.0f; // pixels

private:
    RectTransform* ViewportRect() const;
    // Content and viewport heights in the viewport's units; false when either is missing.
    bool  Measure(float& contentHeight, float& viewHeight) const;
    float m_position = 1.0f;
};

} // namespace rr
