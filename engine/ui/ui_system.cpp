// The interface system: layout, pointer routing and the draw list.
//
// Contents
//   1. Install and canvas bookkeeping
//   2. The layout pass (one walk over every visible canvas, in drawing order)
//   3. Hit testing and pointer routing
//   4. The draw list
#include "engine/ui/ui_system.h"

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/scene_shape.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstring>
#include <limits>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace rr {

namespace {
Mat4 LocalMatrix(const Transform* t) {
    return glm::translate(Mat4(1.0f), t->localPosition()) * glm::mat4_cast(t->localRotation()) *
           glm::scale(Mat4(1.0f), t->localScale());
}

UiRect Intersect(const UiRect& a, const UiRect& b) {
    UiRect r{glm::max(a.min, b.min), glm::min(a.max, b.max)};
    r.max = glm::max(r.max, r.min);
    return r;
}

UiRect ScreenBounds(const Mat4& m, const UiRect& r) {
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
};
unsigned CastRoles(Component* c) {
    unsigned roles = 0;
    if (dynamic_cast<ScrollRect*>(c)) roles |= kScrollRect;
    if (dynamic_cast<Slider*>(c)) roles |= kSlider;
    if (dynamic_cast<Scrollbar*>(c)) roles |= kScrollbar;
    if (dynamic_cast<CanvasGroup*>(c)) roles |= kCanvasGroup;
    if (dynamic_cast<Selectable*>(c)) roles |= kSelectable;
    if (dynamic_cast<Graphic*>(c)) roles |= kGraphic;
    if (dynamic_cast<RectMask2D*>(c)) roles |= kMask;
    return roles;
}
unsigned RolesOf(Component* c) {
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
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool SameBits(const UiRect& a, const UiRect& b) {
    return SameBits(a.min.x, b.min.x) && SameBits(a.min.y, b.min.y) && SameBits(a.max.x, b.max.x) &&
           SameBits(a.max.y, b.max.y);
}

bool ToLocal(const Mat4& m, Vec2 screen, Vec2& local) {
    float a = m[0][0], b = m[1][0], c = m[0][1], d = m[1][1];
    float det = a * d - b * c;
    if (std::abs(det) < 1e-12f) return false;
    Vec2 v(screen.x - m[3][0], screen.y - m[3][1]);
    local = Vec2((d * v.x - b * v.y) / det, (-c * v.x + a * v.y) / det);
    return true;
}
} // namespace

struct UiSystem::State : Scene::Listener {
    // ---- Canvases as they come and go
    std::vector<Ref<Canvas>> canvases;
    void OnComponentAdded(Component* c) override {
        stale = true;
        if (auto* canvas = dynamic_cast<Canvas*>(c)) canvases.emplace_back(canvas);
    }
    void OnComponentRemoved(Component* c) override {
        FillPendingList(); // the list of this frame may still need the graphic that goes
        stale = true;
        if (!dynamic_cast<Canvas*>(c)) return;
        std::erase_if(canvases, [c](const Ref<Canvas>& r) { return !r || r.Get() == c; });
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
        UiRect       clip; // screen pixels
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
        bool           plain = true;
        // What the last pass that reached it handed it and made of it: its elements and drawn
        // graphics there, [elementBegin, elementEnd) and [drawnBegin, drawnEnd).
        uint64_t       seenPass = 0, seenTree = 0, seenParentScreen = 0;
        UiRect         seenParentRect, seenClip;
        float          seenAlpha   = 0.0f;
        bool           seenBlocks  = false, seenClipped = false;
        uint32_t       elementBegin = 0, elementEnd = 0, drawnBegin = 0, drawnEnd = 0;
        // A root only: its object's first Canvas, and whether its parent (if any) carries neither
        // a Canvas nor a RectTransform, so a world-space root's rectangle is its own alone.
        Canvas*        firstCanvas = nullptr;
        bool           plainParent = false;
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
    uint64_t              pass = 0, lastSwitches = 0;
    bool                  reuse = false;
    bool     Reuse(Node& n, const Node& parent, float alpha, bool blocks, bool clipped, const UiRect& clip,
                   const UiRect& parentRect);
    static constexpr uint32_t kNoPlan = ~0u;
    void     MakePlan();
    uint32_t AddToPlan(Transform* t);
    // Kept between passes (cleared, not freed): a layout pass costs no allocation.
    std::vector<Element>                      elements, lastElements; // this pass's and the last one's
    std::vector<Drawn>                        drawn, lastDrawn;
    std::vector<std::pair<const Graphic*, Vec4>> tints; // few: one per visible selectable
    std::vector<Root>                         roots;
    UiDrawList                                list;
    // The frame whose pass the list is from; with listFilled false the list is still to be filled
    // from that pass (elements, drawn, tints above) at its first use.
    uint64_t                                  listFrame  = std::numeric_limits<uint64_t>::max();
    bool                                      listFilled = true;
    // Whether the last pass may be out of date for reasons other than the game's own moves:
    // components came or went (a scene load, new objects whose Starts just ran) or the screen
    // changed size since.
    bool stale = true;
    Vec2 passScreen{-1.0f};
    bool PassOutOfDate() const {
        return stale || passScreen != Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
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
    void Visit(uint32_t index, const Node* parent, const Mat4& rootToScreen, Canvas* rootCanvas, float alpha, bool blocks,
               bool clipped, UiRect clip, const UiRect& parentRect);
    const Element* Hit(Vec2 screen) const;
    void           Press(Vec2 pos);
    void           Drag(Vec2 pos);
    void           Release(Vec2 pos);
    void           FillList();
    // Fills the list of this frame if it waits: before the pass it is to be filled from is
    // overwritten or a graphic it reads changes or goes.
    void           FillPendingList() {
        if (!listFilled && listFrame == Time::frameCount()) FillList();
    }
};

// ---- 1. Install and canvas bookkeeping ------------------------------------------------------------
namespace {
UiSystem*& Instance() {
    static UiSystem* s = nullptr;
    return s;
}
} // namespace

UiSystem::UiSystem() : m_state(new State) {}
UiSystem::~UiSystem() { delete m_state; }

UiSystem* UiSystem::Install() {
    UiSystem*& s = Instance();
    if (s) return s;
    s = new UiSystem();
    FrameLoop::AddSystem(s);
    Scene::AddListener(s->m_state);
    if (Scene* scene = SceneManager::activeScene())
        for (SceneObject* root : scene->RootObjects()) s->m_state->Scan(root->transform());
    return s;
}

void UiSystem::Uninstall() {
    UiSystem*& s = Instance();
    if (!s) return;
    ui_detail::g_listPendingFrame = ~uint64_t(0);
    FrameLoop::RemoveSystem(s);
    Scene::RemoveListener(s->m_state);
    delete s;
    s = nullptr;
}

UiSystem* UiSystem::instance() { return Instance(); }

// ---- 2. The layout pass ----------------------------------------------------------------------------
void UiSystem::State::Collect() {
    FillPendingList();
    std::swap(elements, lastElements);
    std::swap(drawn, lastDrawn);
    elements.clear();
    drawn.clear();
    tints.clear();
    roots.clear();

    std::erase_if(canvases, [](const Ref<Canvas>& r) { return !r; });
    if (planAt != SceneShape::structure() || planOf.size() != canvases.size()) MakePlan();
    ++pass;
    reuse        = lastSwitches == SceneShape::switches() && planAt == SceneShape::structure();
    lastSwitches = SceneShape::switches();
    for (size_t i = 0; i < canvases.size(); ++i) {
        Canvas* c = canvases[i].Get();
        if (!c->isActiveAndEnabled() || !c->isRootCanvas()) continue;
        if (c->renderMode == RenderMode::ScreenSpaceOverlay) {
            c->PlaceOnScreen();
            roots.push_back({c, false, 0.0f, c->sortingOrder, i, c->localToScreenMatrix()});
        } else if (const Canvas::RootView view = c->ViewAsRoot(); view.visible) {
            roots.push_back({c, true, view.depth, c->sortingOrder, i, view.toScreen});
        }
    }
    // World labels sit in the scene, behind the screen-space interface; farther ones first. Ties
    // keep the order the canvases came in. A stable insertion sort: there are few roots, and
    // std::stable_sort would allocate its buffer on every pass.
    auto before = [](const Root& a, const Root& b) {
        if (a.world != b.world) return a.world;
        if (a.world) return a.depth > b.depth;
        return a.order < b.order;
    };
    for (size_t i = 1; i < roots.size(); ++i) {
        const Root r = roots[i];
        size_t     j = i;
        for (; j > 0 && before(r, roots[j - 1]); --j) roots[j] = roots[j - 1];
        roots[j] = r;
    }
    for (const Root& r : roots) Visit(planOf[r.index], nullptr, r.toScreen, r.canvas, 1.0f, true, false, {}, {});
    stale      = false;
    passScreen = Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

void UiSystem::State::MakePlan() {
    nodes.clear();
    roleList.clear();
    planOf.assign(canvases.size(), kNoPlan);
    for (size_t i = 0; i < canvases.size(); ++i) {
        Canvas* c = canvases[i].Get();
        if (!c || !c->isRootCanvas()) continue;
        planOf[i]         = AddToPlan(c->transform());
        Node&      root   = nodes[planOf[i]];
        const Transform* p = root.t->parent();
        root.firstCanvas  = root.obj->GetComponent<Canvas>();
        root.plainParent  = !p || (!p->gameObject()->GetComponent<RectTransform>() && !p->gameObject()->GetComponent<Canvas>());
    }
    planAt = SceneShape::structure();
}

uint32_t UiSystem::State::AddToPlan(Transform* t) {
    const auto index = static_cast<uint32_t>(nodes.size());
    SceneObject* obj = t->gameObject();
    Node         n{t, obj, obj->GetComponent<RectTransform>(), 0, static_cast<uint32_t>(roleList.size()), 0};
    for (auto& up : obj->components())
        if (const unsigned roles = RolesOf(up.get())) roleList.push_back({up.get(), roles});
    n.roleEnd = static_cast<uint32_t>(roleList.size());
    for (uint32_t k = n.roleBegin; k < n.roleEnd; ++k) n.plain = n.plain && roleList[k].roles == kGraphic;
    nodes.push_back(n);
    bool plain = n.plain;
    for (Transform* child : t->children()) plain = nodes[AddToPlan(child)].plain && plain;
    nodes[index].end   = static_cast<uint32_t>(nodes.size());
    nodes[index].plain = plain;
    return index;
}

// Takes a plain subtree's elements and drawn graphics from the last pass when nothing below it
// was touched and it is entered as then: its layout would place nothing anew (every element is
// where its values put it) and make the same elements.
bool UiSystem::State::Reuse(Node& n, const Node& parent, float alpha, bool blocks, bool clipped, const UiRect& clip,
                            const UiRect& parentRect) {
    if (!reuse || !n.plain || n.seenPass + 1 != pass || n.seenParentScreen != parent.screenStamp ||
        n.seenBlocks != blocks || n.seenClipped != clipped || !SameBits(n.seenAlpha, alpha) ||
        !SameBits(n.seenParentRect, parentRect) || (clipped && !SameBits(n.seenClip, clip)) ||
        n.seenTree != n.t->treeStamp())
        return false;
    const auto elementShift = static_cast<int64_t>(elements.size()) - n.elementBegin;
    const auto drawnShift   = static_cast<int64_t>(drawn.size()) - n.drawnBegin;
    elements.insert(elements.end(), lastElements.begin() + n.elementBegin, lastElements.begin() + n.elementEnd);
    for (uint32_t k = n.drawnBegin; k < n.drawnEnd; ++k)
        drawn.push_back({lastDrawn[k].graphic, static_cast<size_t>(static_cast<int64_t>(lastDrawn[k].element) + elementShift)});
    // Everything below now stands where it is in this pass's lists.
    const uint32_t end = n.end;
    for (uint32_t i = static_cast<uint32_t>(&n - nodes.data()); i < end; ++i) {
        Node& d = nodes[i];
        if (d.seenPass + 1 != pass) continue; // not reached by the last pass (inactive): nothing to move
        d.seenPass     = pass;
        d.elementBegin = static_cast<uint32_t>(d.elementBegin + elementShift);
        d.elementEnd   = static_cast<uint32_t>(d.elementEnd + elementShift);
        d.drawnBegin   = static_cast<uint32_t>(d.drawnBegin + drawnShift);
        d.drawnEnd     = static_cast<uint32_t>(d.drawnEnd + drawnShift);
    }
    return true;
}

void UiSystem::State::Visit(uint32_t index, const Node* parent, const Mat4& rootToScreen, Canvas* rootCanvas, float alpha,
                            bool blocks, bool clipped, UiRect clip, const UiRect& parentRect) {
    Node&        n   = nodes[index];
    SceneObject* obj = n.obj;
    if (parent && Reuse(n, *parent, alpha, blocks, clipped, clip, parentRect)) return;
    if (!obj->activeSelf()) return;
    n.seenParentScreen  = parent ? parent->screenStamp : 0;
    n.seenParentRect    = parentRect;
    n.seenAlpha         = alpha;
    n.seenBlocks        = blocks;
    n.seenClipped       = clipped;
    n.seenClip          = clip;
    n.elementBegin      = static_cast<uint32_t>(elements.size());
    n.drawnBegin        = static_cast<uint32_t>(drawn.size());

    RectTransform* rt = n.rt;
    if (rt && parent) rt->Apply(parentRect);

    // Widgets put their moving parts in place before those are measured.
    for (uint32_t k = n.roleBegin; k < n.roleEnd; ++k) {
        Component* c = roleList[k].c;
        if (!c->enabled()) continue;
        const unsigned roles = roleList[k].roles;
        if (roles & kScrollRect) static_cast<ScrollRect*>(c)->UpdateContent();
        else if (roles & kSlider) static_cast<Slider*>(c)->UpdateVisuals();
        else if (roles & kScrollbar) static_cast<Scrollbar*>(c)->UpdateVisuals();
        else if (roles & kCanvasGroup) {
            auto* g = static_cast<CanvasGroup*>(c);
            alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
            blocks = blocks && g->blocksRaycasts;
        }
        if (roles & kSelectable) {
            auto* sel = static_cast<Selectable*>(c);
            if (Graphic* target = sel->ResolvedTargetGraphic()) SetTint(target, sel->currentTint());
        }
    }

    // The screen matrix: the root's own, or the parent's times the local one, made again only
    // when one of them changed (compared bit for bit, so what is kept is what would be made).
    if (!parent) {
        if (n.screenStamp == 0 || std::memcmp(&n.toScreen, &rootToScreen, sizeof(Mat4)) != 0) {
            n.toScreen    = rootToScreen;
            n.screenStamp = ++screenClock;
        }
    } else {
        const uint64_t stamp = n.t->localStamp();
        if (stamp != n.localStamp || n.localStamp == 0) {
            n.local       = LocalMatrix(n.t);
            n.localStamp  = stamp;
            n.parentStamp = 0;
        }
        if (n.parentStamp != parent->screenStamp) {
            n.toScreen    = parent->toScreen * n.local;
            n.parentStamp = parent->screenStamp;
            n.screenStamp = ++screenClock;
        }
    }
    const Mat4& toScreen = n.toScreen;
    UiRect      rect;
    if (parent) {
        if (rt) rect = rt->rect(parentRect);
    } else if (rootCanvas->renderMode == RenderMode::WorldSpace && n.plainParent && n.firstCanvas &&
               n.firstCanvas->renderMode == RenderMode::WorldSpace) {
        if (rt) rect = rt->rect(UiRect{}); // what Canvas::rect() works out, without looking up the parents again
    } else {
        rect = rootCanvas->rect();
    }

    const size_t element = elements.size();
    elements.push_back({obj, toScreen, rect, alpha, blocks, clipped, clip});
    for (uint32_t k = n.roleBegin; k < n.roleEnd; ++k) {
        Component* c     = roleList[k].c;
        const unsigned roles = roleList[k].roles;
        if ((roles & kGraphic) && c->enabled()) drawn.push_back({static_cast<Graphic*>(c), element});
        if ((roles & kMask) && c->enabled()) {
            UiRect bounds = ScreenBounds(toScreen, rect);
            clip          = clipped ? Intersect(clip, bounds) : bounds;
            clipped       = true;
        }
    }

    // Children in index order: their drawing order. This element's rectangle is their parent's.
    for (uint32_t child = index + 1; child < n.end; child = nodes[child].end)
        Visit(child, &n, rootToScreen, rootCanvas, alpha, blocks, clipped, clip, rect);
    n.elementEnd = static_cast<uint32_t>(elements.size());
    n.drawnEnd   = static_cast<uint32_t>(drawn.size());
    n.seenPass   = pass;
    // After this pass placed what it moved below: a next pass would place nothing there again.
    n.seenTree = n.t->treeStamp();
}

void UiSystem::Layout() {
    if (UiSystem* s = Instance()) s->m_state->Collect();
}

// ---- 3. Hit testing and pointer routing -------------------------------------------------------------
const UiSystem::State::Element* UiSystem::State::Hit(Vec2 screen) const {
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        const Element& e = elements[it->element];
        if (!it->graphic->raycastTarget() || !e.blocksRaycasts) continue;
        if (e.clipped && !e.clip.Contains(screen)) continue;
        Vec2 local;
        if (!ToLocal(e.toScreen, screen, local)) continue;
        if (e.rect.Contains(local)) return &e;
    }
    return nullptr;
}

SceneObject* UiSystem::Raycast(Vec2 screen) {
    UiSystem* s = Instance();
    if (!s) return nullptr;
    s->m_state->Collect();
    const State::Element* e = s->m_state->Hit(screen);
    return e ? e->object : nullptr;
}

namespace {
// The first enabled pointer target on `obj` or above it (up to its canvas) that takes presses
// (or drags).
PointerTarget* Handler(SceneObject* obj, bool forDrag) {
    for (Transform* t = obj ? obj->transform() : nullptr; t; t = t->parent()) {
        for (auto& up : t->gameObject()->components())
            if (auto* p = dynamic_cast<PointerTarget*>(up.get()); p && p->enabled() && (forDrag ? p->takesDrag() : p->takesPress()))
                return p;
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isRootCanvas()) break;
    }
    return nullptr;
}
} // namespace

void UiSystem::State::Press(Vec2 pos) {
    const Element* hit = Hit(pos);
    SceneObject*   obj = hit ? hit->object : nullptr;
    PointerTarget* p   = Handler(obj, false);
    PointerTarget* d   = Handler(obj, true);
    // A widget that does not react still holds the pointer: nothing behind it gets the press.
    press            = p && p->IsInteractable() ? p : nullptr;
    drag             = d && d->IsInteractable() ? d : nullptr;
    eligibleForClick = press.Get() != nullptr;
    dragging         = false;
    pressPosition = lastPosition = pos;

    PointerEventData e{pos, pos, Vec2(0.0f)};
    if (PointerTarget* t = press.Get()) t->OnPointerDown(e);
    // A slider or scroll bar drags from the press on; a scroll view behind a button waits for
    // the pointer to travel, so a tap stays a tap.
    if (PointerTarget* t = drag.Get(); t && t == press.Get()) {
        dragging = true;
        t->OnBeginDrag(e);
    }
}

void UiSystem::State::Drag(Vec2 pos) {
    PointerTarget* t = drag.Get();
    if (!t) return;
    if (!dragging) {
        if (glm::length(pos - pressPosition) < ScrollRect::kDragThreshold) return;
        dragging = true;
        if (t != press.Get()) eligibleForClick = false; // the scroll view took over: no click
        t->OnBeginDrag({pos, pressPosition, Vec2(0.0f)});
        if (!(t = drag.Get())) return;
    }
    if (pos != lastPosition) {
        PointerEventData e{pos, pressPosition, pos - lastPosition};
        lastPosition = pos;
        t->OnDrag(e);
    }
}

void UiSystem::State::Release(Vec2 pos) {
    Drag(pos);
    if (PointerTarget* t = drag.Get(); t && dragging) t->OnEndDrag({pos, pressPosition, Vec2(0.0f)});
    drag     = nullptr;
    dragging = false;

    Ref<PointerTarget> pressed = press;
    press                      = nullptr;
    PointerTarget* t           = pressed.Get();
    if (!t) return;
    PointerEventData e{pos, pressPosition, Vec2(0.0f)};
    t->OnPointerUp(e);
    // A click needs the release over the same widget it was pressed on.
    Collect();
    const Element* hit = Hit(pos);
    if (eligibleForClick && (t = pressed.Get()) && hit && Handler(hit->object, false) == t && t->IsInteractable())
        t->OnPointerClick(e);
    eligibleForClick = false;
}

void UiSystem::PreUpdate() {
    State& s = *m_state;
    const Vec2 pos      = Input::mousePosition();
    const bool pressed  = Input::GetMouseButtonDown();
    const bool released = Input::GetMouseButtonUp();
    const bool held     = Input::GetMouseButton();
    // The pass of the last Render still stands unless a press needs a hit test now (a release
    // lays out for its own test) or it may be out of date: the layout is idempotent, and the
    // setters of the widgets and rectangles apply at once, so a second pass between that
    // Render and the Updates changes nothing the game reads. (It was most of the interface's
    // cost per frame.)
    if (pressed || s.PassOutOfDate()) s.Collect();
    if (pressed && released && held) {
        // Up, then down again between two frames: finish the old press first.
        s.Release(pos);
        s.Collect();
        s.Press(pos);
        return;
    }
    if (pressed) s.Press(pos);
    if (held && !pressed) s.Drag(pos);
    if (released) s.Release(pos);
}

// ---- 4. The draw list -------------------------------------------------------------------------------
void UiSystem::State::FillList() {
    listFilled                    = true;
    ui_detail::g_listPendingFrame = ~uint64_t(0);
    list.Clear();
    list.cmds.reserve(drawn.size());
    for (const Drawn& d : drawn) {
        const Element& e     = elements[d.element];
        Vec4           color = d.graphic->color();
        if (const Vec4* tint = FindTint(d.graphic)) color *= *tint;
        color.a *= e.alpha;
        if (color.a <= 0.0f) continue;

        UiDrawCmd cmd;
        d.graphic->FillCommand(cmd);
        const Mat4& m = e.toScreen;
        Vec2        pivot(m[3][0], m[3][1]);
        Vec2        axisX(m[0][0], m[0][1]), axisY(m[1][0], m[1][1]);
        Vec2        scale(glm::length(axisX), glm::length(axisY));
        cmd.min      = pivot + e.rect.min * scale;
        cmd.max      = pivot + e.rect.max * scale;
        cmd.rotation = scale.x > 0.0f ? glm::degrees(std::atan2(axisX.y, axisX.x)) : 0.0f;
        Vec2 size    = e.rect.size();
        cmd.pivot    = Vec2(size.x != 0.0f ? -e.rect.min.x / size.x : 0.5f, size.y != 0.0f ? -e.rect.min.y / size.y : 0.5f);
        cmd.color    = color;
        if (cmd.kind == UiDrawCmd::Kind::Text) cmd.fontSize *= scale.y;
        cmd.clip = e.clipped;
        if (e.clipped) {
            cmd.clipMin = e.clip.min;
            cmd.clipMax = e.clip.max;
        }
        list.cmds.push_back(std::move(cmd));
    }
}

// The layout pass of the frame (the game reads the positions it places), and the list to be
// filled from it when someone asks: headless nobody does, and filling it was a good part of the
// interface's cost per frame.
void UiSystem::Render() {
    State& s = *m_state;
    s.Collect();
    s.listFrame                   = Time::frameCount();
    s.listFilled                  = false;
    ui_detail::g_listPendingFrame = s.listFrame;
}

const UiDrawList& UiSystem::drawList() {
    static const UiDrawList empty;
    UiSystem* s = Instance();
    if (!s) return empty;
    State& st = *s->m_state;
    if (st.listFrame != Time::frameCount()) { // no pass in this frame yet: one now
        st.Collect();
        st.listFrame = Time::frameCount();
        st.FillList();
    } else if (!st.listFilled) {
        st.FillList();
    }
    return st.list;
}

void ui_detail::FillPendingList() {
    if (UiSystem* s = UiSystem::instance()) s->m_state->FillPendingList();
    else g_listPendingFrame = ~uint64_t(0);
}

std::optional<Vec2> UiSystem::ElementCenter(std::string_view name) {
    UiSystem* s = Instance();
    if (!s) return std::nullopt;
    State& st = *s->m_state;
    st.Collect();
    for (auto it = st.elements.rbegin(); it != st.elements.rend(); ++it) {
        if (it->object->name() != name || !it->object->activeInHierarchy()) continue;
        Vec4 c = it->toScreen * Vec4(it->rect.center(), 0.0f, 1.0f);
        return Vec2(c.x, c.y);
    }
    return std::nullopt;
}

} // namespace rr
