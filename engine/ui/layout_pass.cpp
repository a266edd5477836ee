// The interface's layout pass: one walk over every visible canvas, in drawing order, placing each
// element and collecting what is drawn; plain subtrees nothing touched reuse the last pass's elements.
#include "engine/ui/ui_system_state.h"

#include <algorithm>

namespace rr {

// ---- The layout pass ----------------------------------------------------------------------------
void UiSystem::State::Collect() {
    FillPendingList();
    std::swap(elements, lastElements);
    std::swap(drawn, lastDrawn);
    elements.clear();
    drawn.clear();
    tints.clear();
    roots.clear();

    // A canvas that went is taken out where it goes (OnComponentRemoved, DropScene); this is for one
    // that went unseen, and only after components came or went.
    if (stale) std::erase_if(canvases, [](const Ref<Canvas>& r) { return !r; });
    if (planAt != SceneShape::structure() || planOf.size() != canvases.size()) MakePlan();
    ++pass;
    reuse        = lastSwitches == SceneShape::switches() && planAt == SceneShape::structure();
    lastSwitches = SceneShape::switches();
    if (parkRaycast != ui_detail::g_raycastTargetChanges) UnparkAll();
    TakeBackWoken();
    // The canvases in order, less those parked: a canvas left out here is left out of every pass
    // until its watch fires, as nothing it depends on changed.
    size_t kept = 0;
    for (const uint32_t i : live) {
        Canvas* c = canvases[i].Get();
        if (!c) continue; // gone: out of the list at the next change
        if (!c->isActiveAndEnabled() || !c->isRootCanvas()) {
            Park(i, false);
            continue;
        }
        live[kept++] = i;
        if (c->renderMode == RenderMode::ScreenSpaceOverlay) {
            c->PlaceOnScreen();
            roots.push_back({c, false, 0.0f, c->sortingOrder, i, c->localToScreenMatrix()});
        } else if (Transparent(planOf[i])) {
            Park(i, true);
            --kept;
        } else if (const Canvas::RootView view = c->ViewAsRoot(); view.visible) {
            roots.push_back({c, true, view.depth, c->sortingOrder, i, view.toScreen});
        }
    }
    live.resize(kept);
    SortRoots();
    for (const Root& r : roots) Visit(planOf[r.index], nullptr, r.toScreen, r.canvas, 1.0f, true, false, {}, {});
    stale      = false;
    passScreen = Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    passSafe   = Screen::safeArea();
}

// World labels sit in the scene, behind the screen-space interface; farther ones first. Ties keep
// the order the canvases came in (the canvas index breaks them, so the order is total and any sort
// gives the one result). From one pass to the next the order hardly changes (the camera moves,
// every label's depth with it), so the roots are first laid out in the last pass's order and then
// put right by an insertion sort, which has little to do: a sort from scratch of the thousands of
// labels of a long level was most of the interface's cost per frame. When the insertion sort has
// more than a few moves per root to make (the canvases came or went, the camera jumped), std::sort
// does it instead. No std::stable_sort: it would allocate its buffer on every pass.
void UiSystem::State::SortRoots() {
    auto before = [](const Root& a, const Root& b) {
        if (a.world != b.world) return a.world;
        if (a.world ? a.depth != b.depth : a.order != b.order) return a.world ? a.depth > b.depth : a.order < b.order;
        return a.index < b.index;
    };
    // The roots in the last pass's order (rankOf: a canvas's place in it, kNoRank for the rest;
    // kept clear between passes), then those that were no roots then, in canvas order.
    if (rankOf.size() != canvases.size()) rankOf.assign(canvases.size(), kNoRank);
    const auto last = static_cast<uint32_t>(lastOrder.size());
    for (uint32_t k = 0; k < last; ++k)
        if (lastOrder[k] < rankOf.size()) rankOf[lastOrder[k]] = k;
    byRank.assign(last, kNoRank);
    for (uint32_t k = 0; k < roots.size(); ++k)
        if (const uint32_t rank = rankOf[roots[k].index]; rank != kNoRank) byRank[rank] = k;
    arranged.clear();
    for (uint32_t k : byRank)
        if (k != kNoRank) arranged.push_back(roots[k]);
    for (const Root& r : roots)
        if (rankOf[r.index] == kNoRank) arranged.push_back(r);
    for (uint32_t k = 0; k < last; ++k)
        if (lastOrder[k] < rankOf.size()) rankOf[lastOrder[k]] = kNoRank;
    std::swap(roots, arranged);

    const size_t budget = 8 * roots.size() + 64;
    size_t       moves  = 0;
    for (size_t i = 1; i < roots.size() && moves <= budget; ++i) {
        const Root r = roots[i];
        size_t     j = i;
        for (; j > 0 && moves <= budget && before(r, roots[j - 1]); --j, ++moves) roots[j] = roots[j - 1];
        roots[j] = r;
    }
    if (moves > budget) std::sort(roots.begin(), roots.end(), before);

    lastOrder.clear();
    for (const Root& r : roots) lastOrder.push_back(static_cast<uint32_t>(r.index));
}

void UiSystem::State::UnparkAll() {
    // A number no watch set before this holds: every earlier watch is ignored from now on.
    static uint64_t epochs = 0;
    parkEpoch              = ++epochs;
    parkRaycast            = ui_detail::g_raycastTargetChanges;
    parked.assign(canvases.size(), 0);
    live.resize(canvases.size());
    for (uint32_t i = 0; i < live.size(); ++i) live[i] = i;
    woken.clear();
}

void UiSystem::State::TakeBackWoken() {
    if (woken.empty()) return;
    std::sort(woken.begin(), woken.end());
    woken.erase(std::unique(woken.begin(), woken.end()), woken.end());
    std::erase_if(woken, [this](uint32_t i) { return i >= parked.size() || !parked[i]; });
    for (const uint32_t i : woken) parked[i] = 0;
    merged.resize(live.size() + woken.size());
    std::merge(live.begin(), live.end(), woken.begin(), woken.end(), merged.begin());
    std::swap(live, merged);
    woken.clear();
}

// Left out until the canvas is switched (on, off, or its object moved under another canvas: the
// shape changed) or, for one faded out, until a group on its object changes too.
void UiSystem::State::Park(uint32_t canvas, bool faded) {
    parked[canvas] = 1;
    canvases[canvas]->parkWatch().Set(canvas, parkEpoch);
    if (!faded) return;
    const Node& n = nodes[planOf[canvas]];
    for (uint32_t k = n.roleBegin; k < n.roleEnd; ++k)
        if (roleList[k].roles & kCanvasGroup)
            static_cast<CanvasGroup*>(roleList[k].c)->alpha.watch().Set(canvas, parkEpoch);
}

void UiSystem::State::MakePlan() {
    nodes.clear();
    roleList.clear();
    planOf.assign(canvases.size(), kNoPlan);
    for (size_t i = 0; i < canvases.size(); ++i) {
        Canvas* c = canvases[i].Get();
        if (!c || !c->isRootCanvas()) continue;
        planOf[i]             = AddToPlan(c->transform());
        Node&            root = nodes[planOf[i]];
        const Transform* p    = root.t->parent();
        root.firstCanvas      = root.obj->GetComponent<Canvas>();
        root.plainParent =
            !p || (!p->gameObject()->GetComponent<RectTransform>() && !p->gameObject()->GetComponent<Canvas>());
    }
    planAt = SceneShape::structure();
    UnparkAll();
}

uint32_t UiSystem::State::AddToPlan(Transform* t) {
    const auto   index = static_cast<uint32_t>(nodes.size());
    SceneObject* obj   = t->gameObject();
    Node         n{t, obj, obj->GetComponent<RectTransform>(), 0, static_cast<uint32_t>(roleList.size()), 0};
    for (auto& up : obj->components())
        if (const unsigned roles = RolesOf(up.get())) roleList.push_back({up.get(), roles});
    n.roleEnd                  = static_cast<uint32_t>(roleList.size());
    constexpr unsigned kWidget = kScrollRect | kSlider | kScrollbar | kSelectable;
    for (uint32_t k = n.roleBegin; k < n.roleEnd; ++k) {
        n.plain = n.plain && roleList[k].roles == kGraphic;
        n.still = n.still && !(roleList[k].roles & kWidget);
    }
    nodes.push_back(n);
    bool plain = n.plain, still = n.still;
    for (Transform* child : t->children()) {
        const Node& c = nodes[AddToPlan(child)];
        plain         = c.plain && plain;
        still         = c.still && still;
    }
    nodes[index].end   = static_cast<uint32_t>(nodes.size());
    nodes[index].plain = plain;
    nodes[index].still = still;
    return index;
}

bool UiSystem::State::Transparent(uint32_t root) {
    if (root == kNoPlan) return false;
    Node& n = nodes[root];
    if (!n.still) return false;
    // Faded out by a group on the root's own object (the first enabled one that says 0 is
    // enough: the alphas multiply).
    bool faded = false;
    for (uint32_t k = n.roleBegin; k < n.roleEnd && !faded; ++k)
        if ((roleList[k].roles & kCanvasGroup) && roleList[k].c->enabled())
            faded = std::clamp(static_cast<CanvasGroup*>(roleList[k].c)->alpha.get(), 0.0f, 1.0f) == 0.0f;
    if (!faded) return false;
    if (n.hitAt != ui_detail::g_raycastTargetChanges) {
        n.hittable = false;
        for (uint32_t i = root; i < n.end && !n.hittable; ++i)
            for (uint32_t k = nodes[i].roleBegin; k < nodes[i].roleEnd && !n.hittable; ++k)
                n.hittable = (roleList[k].roles & kGraphic) && static_cast<Graphic*>(roleList[k].c)->raycastTarget();
        n.hitAt = ui_detail::g_raycastTargetChanges;
    }
    return !n.hittable;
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
        drawn.push_back(
            {lastDrawn[k].graphic, static_cast<size_t>(static_cast<int64_t>(lastDrawn[k].element) + elementShift)});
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

void UiSystem::State::Visit(uint32_t index, const Node* parent, const Mat4& rootToScreen, Canvas* rootCanvas,
                            float alpha, bool blocks, bool clipped, UiRect clip, const UiRect& parentRect) {
    Node&        n   = nodes[index];
    SceneObject* obj = n.obj;
    if (parent && Reuse(n, *parent, alpha, blocks, clipped, clip, parentRect)) return;
    if (!obj->activeSelf()) return;
    n.seenParentScreen = parent ? parent->screenStamp : 0;
    n.seenParentRect   = parentRect;
    n.seenAlpha        = alpha;
    n.seenBlocks       = blocks;
    n.seenClipped      = clipped;
    n.seenClip         = clip;
    n.elementBegin     = static_cast<uint32_t>(elements.size());
    n.drawnBegin       = static_cast<uint32_t>(drawn.size());

    RectTransform* rt = n.rt;
    // An element kept to the safe area takes its anchors from where its parent lies on the screen.
    if (rt && parent)
        for (uint32_t k = n.roleBegin; k < n.roleEnd; ++k)
            if ((roleList[k].roles & kSafeArea) && roleList[k].c->enabled())
                static_cast<SafeArea*>(roleList[k].c)->FitInto(ScreenBounds(parent->toScreen, parentRect));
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
            alpha *= std::clamp(g->alpha.get(), 0.0f, 1.0f);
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
    elements.push_back(
        {obj, toScreen, rect, alpha, blocks, clipped, clip, rootCanvas->renderMode == RenderMode::WorldSpace});
    for (uint32_t k = n.roleBegin; k < n.roleEnd; ++k) {
        Component*     c     = roleList[k].c;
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
    if (UiSystem* s = instance()) s->m_state->Collect();
}

} // namespace rr
