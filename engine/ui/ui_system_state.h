#pragma once
// Inside the interface system (engine/ui/): its state (UiSystem::State: the canvases, the kept plan
// of their trees, the elements of the last layout pass, the pointer, the draw list) and the small
// helpers its passes share. Only the interface system's sources include it:
//   ui_system.cpp     install, canvas bookkeeping and the draw list
//   layout_pass.cpp   the layout pass (one walk over every visible canvas, in drawing order)
//   pointer.cpp       hit testing and pointer routing
#include "engine/ui/ui_system.h"

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_shape.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/safe_area.h"
#include "engine/ui/widgets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <vector>

namespace rr {

namespace ui_pass {
inline Mat4 LocalMatrix(const Transform* t) {
    return glm::translate(Mat4(1.0f), t->localPosition()) * glm::mat4_cast(t->localRotation()) *
           glm::scale(Mat4(1.0f), t->localScale());
}

inline UiRect Intersect(const UiRect& a, const UiRect& b) {
    UiRect r{glm::max(a.min, b.min), glm::min(a.max, b.max)};
    r.max = glm::max(r.max, r.min);
    return r;
}

inline UiRect ScreenBounds(const Mat4& m, const UiRect& r) {
    UiRect out{Vec2(std::numeric_limits<float>::max()), Vec2(std::numeric_limits<float>::lowest())};
    for (Vec2 c : {r.min, Vec2(r.max.x, r.min.y), r.max, Vec2(r.min.x, r.max.y)}) {
        Vec4 p  = m * Vec4(c, 0.0f, 1.0f);
        out.min = glm::min(out.min, Vec2(p));
        out.max = glm::max(out.max, Vec2(p));
    }
    return out;
}

// A screen point in the local units of a 2D affine matrix (false when it is degenerate).
// What the layout pass does with a component, by its dynamic type. Worked out with dynamic_cast
// once per type: every pass visits each component of the interface twice a frame, and a failing
// dynamic_cast walks the class hierarchy comparing type names.
enum : unsigned {
    kScrollRect  = 1u << 0,
    kSlider      = 1u << 1,
    kScrollbar   = 1u << 2,
    kCanvasGroup = 1u << 3,
    kSelectable  = 1u << 4,
    kGraphic     = 1u << 5,
    kMask        = 1u << 6,
    kSafeArea    = 1u << 7,
};
inline unsigned CastRoles(Component* c) {
    unsigned roles = 0;
    if (dynamic_cast<ScrollRect*>(c)) roles |= kScrollRect;
    if (dynamic_cast<Slider*>(c)) roles |= kSlider;
    if (dynamic_cast<Scrollbar*>(c)) roles |= kScrollbar;
    if (dynamic_cast<CanvasGroup*>(c)) roles |= kCanvasGroup;
    if (dynamic_cast<Selectable*>(c)) roles |= kSelectable;
    if (dynamic_cast<Graphic*>(c)) roles |= kGraphic;
    if (dynamic_cast<RectMask2D*>(c)) roles |= kMask;
    if (dynamic_cast<SafeArea*>(c)) roles |= kSafeArea;
    return roles;
}
inline unsigned RolesOf(Component* c) {
    struct Entry {
        const std::type_info* type  = nullptr;
        unsigned              roles = 0;
    };
    constexpr size_t      kSlots = 128;
    static Entry          known[kSlots];
    const std::type_info* type = &typeid(*c);
    size_t                h    = (reinterpret_cast<uintptr_t>(type) >> 4) % kSlots;
    for (size_t probe = 0; probe < kSlots; ++probe, h = (h + 1) % kSlots) {
        if (known[h].type == type) return known[h].roles;
        if (!known[h].type) {
            known[h] = {type, CastRoles(c)};
            return known[h].roles;
        }
    }
    return CastRoles(c); // more classes than slots
}

// Bit for bit, as a kept result must be what would be worked out again (0 and -0 differ).
inline bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
inline bool SameBits(const UiRect& a, const UiRect& b) {
    return SameBits(a.min.x, b.min.x) && SameBits(a.min.y, b.min.y) && SameBits(a.max.x, b.max.x) &&
           SameBits(a.max.y, b.max.y);
}

} // namespace ui_pass
using namespace ui_pass;

struct UiSystem::State : Scene::Listener {
    // ---- Canvases as they come and go
    std::vector<Ref<Canvas>> canvases;
    void                     OnComponentAdded(Component* c) override {
        stale = true;
        if (auto* canvas = dynamic_cast<Canvas*>(c)) canvases.emplace_back(canvas);
    }
    void OnComponentRemoved(Component* c) override {
        FillPendingList(); // the list of this frame may still need the graphic that goes
        stale = true;
        if (!dynamic_cast<Canvas*>(c)) return;
        std::erase_if(canvases, [c](const Ref<Canvas>& r) { return !r || r.Get() == c; });
    }
    void DropScene(const Scene* scene) {
        FillPendingList(); // the list of this frame may still need the graphics that go
        stale = true;
        std::erase_if(canvases, [scene](const Ref<Canvas>& r) { return !r || r->gameObject()->scene() == scene; });
    }
    void Scan(Transform* t) {
        for (auto* c : t->gameObject()->GetComponents<Canvas>()) OnComponentAdded(c);
        for (Transform* child : t->children()) Scan(child);
    }

    // ---- The last layout pass (valid until the scene changes; rebuilt before every use)
    struct Element {
        SceneObject* object;
        Mat4         toScreen;
        UiRect       rect;
        float        alpha;
        bool         blocksRaycasts;
        bool         clipped;
        UiRect       clip;  // screen pixels
        bool         world; // under a world-space root canvas
    };
    struct Drawn {
        Graphic* graphic;
        size_t   element;
    };
    // Canvases at the root of the drawing order, as the layout pass sorts them.
    struct Root {
        Canvas* canvas;
        bool    world;
        float   depth;
        int     order;
        size_t  index;
        Mat4    toScreen;
    };

    // ---- The plan: the objects under every root canvas, depth-first (parents before children,
    // siblings by index), each with its RectTransform and the components the pass acts on. It
    // stands while the shape of the scene does (SceneShape::structure()), so a pass does not ask
    // every object for its components again; and each node keeps its local and screen matrices
    // until its transform, or the screen matrix it hangs from, changes.
    struct Node {
        Transform*     t;
        SceneObject*   obj;
        RectTransform* rt;        // the first live one on the object, or none
        uint32_t       end;       // one past the last node below it
        uint32_t       roleBegin; // its components with a role, in component order: roles[roleBegin, roleEnd)
        uint32_t       roleEnd;
        uint64_t       localStamp  = 0; // the transform's local stamp `local` was made at (0: none yet)
        uint64_t       parentStamp = 0; // screenStamp of the parent `toScreen` was made from
        uint64_t       screenStamp = 0; // renewed whenever toScreen changes (0: none yet)
        Mat4           local{1.0f};
        Mat4           toScreen{1.0f};
        // Only graphics (or nothing) on it and below: no widget, group, mask or selectable, whose
        // state a pass must read. Such a subtree that nothing touched, entered as before, comes
        // out of a pass as before.
        bool plain = true;
        // What the last pass that reached it handed it and made of it: its elements and drawn
        // graphics there, [elementBegin, elementEnd) and [drawnBegin, drawnEnd).
        uint64_t seenPass = 0, seenTree = 0, seenParentScreen = 0;
        UiRect   seenParentRect, seenClip;
        float    seenAlpha  = 0.0f;
        bool     seenBlocks = false, seenClipped = false;
        uint32_t elementBegin = 0, elementEnd = 0, drawnBegin = 0, drawnEnd = 0;
        // A root only: its object's first Canvas, and whether its parent (if any) carries neither
        // a Canvas nor a RectTransform, so a world-space root's rectangle is its own alone.
        Canvas* firstCanvas = nullptr;
        bool    plainParent = false;
        // No widget on it or below it (graphics, groups and masks only): a pass places no moving
        // parts there. A root only: whether a graphic under it takes the pointer, as of
        // ui_detail::g_raycastTargetChanges == hitAt.
        bool     still    = true;
        bool     hittable = true;
        uint64_t hitAt    = ~uint64_t(0);
    };
    struct Role {
        Component* c;
        unsigned   roles;
    };
    std::vector<Node>     nodes;
    std::vector<Role>     roleList;
    std::vector<uint32_t> planOf; // per canvas (same index): its root node, or kNoPlan when not a root
    uint64_t              planAt      = 0;
    uint64_t              screenClock = 0;
    // Passes so far, and whether this one may take subtrees from the last (no flag and nothing in
    // the scene's shape changed in between: what is active and enabled is as it was).
    uint64_t pass = 0, lastSwitches = 0;
    bool     reuse = false;
    bool     Reuse(Node& n, const Node& parent, float alpha, bool blocks, bool clipped, const UiRect& clip,
                   const UiRect& parentRect);
    // A world-space root that the pass leaves out: faded out to nothing by a CanvasGroup on its own
    // object, with nothing under it that takes the pointer or places moving parts. It would add
    // only elements of alpha 0, which draw nothing and cannot be hit (a level's labels of the walls
    // far ahead; the pass was a walk over all of them at every frame).
    bool Transparent(uint32_t root);
    // Canvases a pass leaves out until a watch on them fires (ui_detail::ParkWatch): switched off,
    // or a world-space root that Transparent leaves out. `parked`: per canvas; `live`: the others
    // in canvas order, the ones each pass looks at; `woken`: those whose watch fired since the
    // last pass. All come back in when the plan is made again (canvases came or went, the shape
    // changed) or a graphic starts or stops taking the pointer (parkRaycast).
    std::vector<uint8_t>      parked;
    std::vector<uint32_t>     live, woken, merged;
    uint64_t                  parkEpoch = 0, parkRaycast = 0;
    void                      UnparkAll();
    void                      TakeBackWoken();
    void                      Park(uint32_t canvas, bool faded);
    static constexpr uint32_t kNoPlan = ~0u;
    void                      MakePlan();
    uint32_t                  AddToPlan(Transform* t);
    // Kept between passes (cleared, not freed): a layout pass costs no allocation.
    std::vector<Element>                         elements, lastElements; // this pass's and the last one's
    std::vector<Drawn>                           drawn, lastDrawn;
    std::vector<std::pair<const Graphic*, Vec4>> tints; // few: one per visible selectable
    std::vector<Root>                            roots;
    // The roots' drawing order, sorted from the last pass's order (SortRoots): the canvas indices
    // of the last pass's roots in order, each canvas's place in it while sorting (kNoRank: none),
    // and scratch lists.
    void                      SortRoots();
    static constexpr uint32_t kNoRank = ~0u;
    std::vector<uint32_t>     lastOrder, rankOf, byRank;
    std::vector<Root>         arranged;
    UiDrawList                list;
    // The frame whose pass the list is from; with listFilled false the list is still to be filled
    // from that pass (elements, drawn, tints above) at its first use.
    uint64_t listFrame  = std::numeric_limits<uint64_t>::max();
    bool     listFilled = true;
    // Whether the last pass may be out of date for reasons other than the game's own moves:
    // components came or went (a scene load, new objects whose Starts just ran) or the screen
    // changed size since.
    bool       stale = true;
    Vec2       passScreen{-1.0f};
    ScreenArea passSafe;
    bool       PassOutOfDate() const {
              return stale || passScreen != Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())) ||
                     passSafe != Screen::safeArea();
    }

    // ---- Pointer state between frames
    Ref<PointerTarget> press, drag;
    bool               eligibleForClick = false;
    bool               dragging         = false;
    Vec2               pressPosition{0.0f}, lastPosition{0.0f};

    void SetTint(const Graphic* g, Vec4 tint) {
        for (auto& t : tints)
            if (t.first == g) {
                t.second = tint;
                return;
            }
        tints.emplace_back(g, tint);
    }
    const Vec4* FindTint(const Graphic* g) const {
        for (auto& t : tints)
            if (t.first == g) return &t.second;
        return nullptr;
    }

    void Collect();
    // `parentRect`: the rectangle of the node's parent (RectTransform::parentRect); `parent`: the
    // parent's node, or none for a root (then `rootToScreen` is the canvas's matrix).
    void           Visit(uint32_t index, const Node* parent, const Mat4& rootToScreen, Canvas* rootCanvas, float alpha,
                         bool blocks, bool clipped, UiRect clip, const UiRect& parentRect);
    const Element* Hit(Vec2 screen) const;
    void           Press(Vec2 pos);
    void           Drag(Vec2 pos);
    void           Release(Vec2 pos);
    void           FillList();
    // Fills the list of this frame if it waits: before the pass it is to be filled from is
    // overwritten or a graphic it reads changes or goes.
    void FillPendingList() {
        if (!listFilled && listFrame == Time::frameCount()) FillList();
    }
};

} // namespace rr
