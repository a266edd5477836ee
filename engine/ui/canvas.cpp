/*
 * Works out how canvas units map to screen pixels. Overlay roots take their scale from the screen
 * or its safe area, and PlaceOnScreen() writes that into the Transform; world-space canvases go
 * through Project(), which gives point, depth, scale and visibility together. Whether a canvas is
 * a root decides between these paths and its own RectTransform, and that answer is cached against
 * SceneShape::structure().
 */
#include "engine/ui/canvas.h"

#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rr {

float Canvas::ScaleFactorFor(Vec2 screen, Vec2 reference, float match) {
    if (reference.x <= 0.0f || reference.y <= 0.0f) return 1.0f;
    // Asked several times a pass with the same screen and canvas: the last answer is kept.
    struct Last {
        // References that get this far are positive, so the -1 start values cannot match a real
        // request.
        Vec2  screen{-1.0f}, reference{-1.0f};
        float match = -1.0f, factor = 1.0f;
    };
    static Last last;
    if (screen == last.screen && reference == last.reference && match == last.match) return last.factor;
    // Stored before clamping, so a repeated call with the same raw arguments hits.
    last.screen    = screen;
    last.reference = reference;
    last.match     = match;
    // At least one pixel per axis keeps the logarithms finite.
    screen         = glm::max(screen, Vec2(1.0f));
    match          = std::clamp(match, 0.0f, 1.0f);
    // Blending in log space: halving the width and doubling the height cancel out at 0.5.
    float w     = std::log2(screen.x / reference.x);
    float h     = std::log2(screen.y / reference.y);
    // Twice the reference width at the reference height gives w = 1, h = 0; a match of 0.5 then
    // yields 2^0.5, about 1.41.
    last.factor = std::exp2(w + (h - w) * match);
    return last.factor;
}

float Canvas::ExpandFactorFor(Vec2 safeArea, Vec2 reference) {
    if (reference.x <= 0.0f || reference.y <= 0.0f) return 1.0f;
    safeArea = glm::max(safeArea, Vec2(1.0f));
    // The tighter axis wins: 1080×1800 against 1080×1920 gives min(1, 0.9375) = 0.9375.
    return std::min(safeArea.x / reference.x, safeArea.y / reference.y);
}

Canvas* Canvas::RootOf(const Transform* t) {
    Canvas* root = nullptr;
    // Walks on to the top after a hit, so the last canvas found is the outermost.
    for (; t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) root = c;
    return root;
}

bool Canvas::isRootCanvas() const {
    // The counter starts at 1 and m_rootAt at 0, so the first call does the walk.
    if (m_rootAt == SceneShape::structure()) return m_root;
    bool root = true;
    for (const Transform* p = transform()->parent(); p && root; p = p->parent())
        root = !p->gameObject()->GetComponent<Canvas>();
    m_root   = root;
    m_rootAt = SceneShape::structure();
    return root;
}

Camera* Canvas::projectionCamera() const {
    if (Camera* c = worldCamera.Get(); c && c->isActiveAndEnabled()) return c;
    return Camera::main();
}

Canvas::Projection Canvas::Project() const {
    Projection out;
    Camera*    cam = projectionCamera();
    if (!cam) return out;
    Vec3 p    = cam->WorldToScreenPoint(transform()->position());
    // Depth and point are filled in even if a later test leaves the projection hidden; scale then
    // stays 0.
    out.depth = p.z;
    out.point = Vec2(p.x, p.y);
    // Written as a negated comparison so that a NaN depth is rejected as well.
    if (!(p.z > cam->nearClipPlane) || !std::isfinite(p.x) || !std::isfinite(p.y)) return out;
    float tanHalf = std::tan(glm::radians(cam->verticalFieldOfView()) * 0.5f);
    if (!(tanHalf > 0.0f)) return out;
    // The view is 2 * depth * tanHalf world units high at that depth. With 1920 pixels, depth 10
    // and a 90 degree field, that is 96 pixels per unit; a canvas scale of 0.01 makes it 0.96 per
    // canvas unit.
    float pixelsPerWorldUnit = static_cast<float>(Screen::height()) / (2.0f * p.z * tanHalf);
    out.scale                = std::abs(transform()->lossyScale().x) * pixelsPerWorldUnit;
    out.visible              = true;
    return out;
}

float Canvas::scaleFactor() const {
    if (renderMode == RenderMode::ScreenSpaceOverlay && screenMatchMode == ScreenMatchMode::Expand)
        return ExpandFactorFor(Screen::safeArea().size(), referenceResolution);
    if (renderMode == RenderMode::ScreenSpaceOverlay)
        return ScaleFactorFor(Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())),
                              referenceResolution, matchWidthOrHeight);
    Projection p = Project();
    return p.visible ? p.scale : 0.0f;
}

UiRect Canvas::rect() const {
    if (renderMode == RenderMode::ScreenSpaceOverlay && isRootCanvas()) {
        float  s    = scaleFactor();
        // A 1080×2400 screen at scale 1 spans (-540, -1200) to (540, 1200).
        Vec2   size = Vec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())) / s;
        UiRect r;
        r.min = -size * 0.5f;
        r.max = size * 0.5f;
        return r;
    }
    if (auto* rt = gameObject()->GetComponent<RectTransform>()) return rt->rect();
    return UiRect{};
}

Mat4 Canvas::localToScreenMatrix() const {
    if (!isRootCanvas()) return UiLocalToScreen(transform());
    // Built from the screen size alone, so the result does not depend on PlaceOnScreen() having
    // run.
    if (renderMode == RenderMode::ScreenSpaceOverlay) {
        float s = scaleFactor();
        Vec3  centre(static_cast<float>(Screen::width()) * 0.5f, static_cast<float>(Screen::height()) * 0.5f, 0.0f);
        return glm::scale(glm::translate(Mat4(1.0f), centre), Vec3(s));
    }
    return ToScreen(Project());
}

Mat4 Canvas::ToScreen(const Projection& p) {
    return glm::scale(glm::translate(Mat4(1.0f), Vec3(p.point, 0.0f)), Vec3(p.scale));
}

// Meant for root canvases: the world-space branch does not test for that. One Project() call
// serves visibility, depth and matrix.
Canvas::RootView Canvas::ViewAsRoot() const {
    RootView v;
    v.visible = isActiveAndEnabled();
    if (renderMode == RenderMode::ScreenSpaceOverlay) {
        v.toScreen = localToScreenMatrix();
        return v;
    }
    const Projection p = Project();
    v.visible          = v.visible && p.visible;
    v.depth            = p.depth;
    v.toScreen         = ToScreen(p);
    return v;
}

bool Canvas::isVisible() const {
    if (!isActiveAndEnabled()) return false;
    if (renderMode == RenderMode::ScreenSpaceOverlay) return true;
    return Project().visible;
}

float Canvas::depth() const { return renderMode == RenderMode::WorldSpace ? Project().depth : 0.0f; }

void Canvas::PlaceOnScreen() {
    if (renderMode != RenderMode::ScreenSpaceOverlay || !isRootCanvas()) return;
    Transform* t = transform();
    float      s = scaleFactor();
    const Vec3 centre(static_cast<float>(Screen::width()) * 0.5f, static_cast<float>(Screen::height()) * 0.5f, 0.0f);
    // A canvas at the root already in place is left as it is (each layout pass asks this; setting
    // the same pose again would only renew the transform's stamps).
    const Quat identity = QuatIdentity();
    const Vec3 scale(s);
    // Compares bits, so a zero of the other sign counts as different and merely causes another
    // write.
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    // Only without a parent are the local values also the world pose, which is what makes this
    // shortcut valid.
    if (!t->parent() && same(t->localPosition(), centre) && same(t->localRotation(), identity) &&
        same(t->localScale(), scale))
        return;
    t->SetPosition(centre);
    t->SetRotation(QuatIdentity());
    Vec3 ps  = t->parent() ? t->parent()->lossyScale() : Vec3(1.0f);
    auto div = [](float a, float b) { return b != 0.0f ? a / b : a; };
    // Divides out the parent's scale so the world scale comes to s: 2 under a parent scale of 4 is
    // stored as 0.5. A zero parent axis keeps s.
    t->SetLocalScale(Vec3(div(s, ps.x), div(s, ps.y), div(s, ps.z)));
}

void Canvas::Awake() { PlaceOnScreen(); }

} // namespace rr
