#include "game/race/wall/wall_label_window.h"

#include "engine/camera/camera.h"
#include "engine/scene/scene.h"
#include "engine/scene/transform.h"
#include "game/race/wall/wall_label_fade.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace rr {

namespace {
// The window of each live scene; a scene's own step holds its window, so the entry of a scene
// that is gone reads expired (even when a new scene takes its address).
std::vector<std::pair<const Scene*, std::weak_ptr<WallLabelWindow>>>& Windows() {
    static std::vector<std::pair<const Scene*, std::weak_ptr<WallLabelWindow>>> windows;
    return windows;
}
} // namespace

WallLabelWindow& WallLabelWindow::Of(Scene& scene) {
    auto& windows = Windows();
    std::erase_if(windows, [](const auto& w) { return w.second.expired(); });
    for (auto& [s, w] : windows)
        if (s == &scene) return *w.lock();
    auto window = std::make_shared<WallLabelWindow>();
    windows.emplace_back(&scene, window);
    scene.BeforeUpdates([window] { window->Step(); });
    return *window;
}

void WallLabelWindow::Add(WallLabelFade& label) {
    m_labels.push_back({label.transform()->position().z, Ref<WallLabelFade>(&label)});
    m_sorted = false;
}

void WallLabelWindow::Tell(size_t begin, size_t end, bool in) {
    for (size_t i = begin; i < end; ++i)
        if (WallLabelFade* label = m_labels[i].label.Get()) label->OnWindow(in);
}

void WallLabelWindow::Step() {
    // The ends: the labels from kNearGone to kGoneFrom ahead of the camera, and the margin;
    // without a camera every label shows (at the alpha of its fade-in alone).
    float from = std::numeric_limits<float>::lowest(), to = std::numeric_limits<float>::max();
    if (const Camera* cam = Camera::main()) {
        const float at = cam->transform()->position().z;
        from           = at + WallLabelFade::kNearGone - kMargin;
        to             = at + WallLabelFade::kGoneFrom + kMargin;
    }
    if (!m_sorted) {
        // Labels came (a level's first frame): place them all, then tell each where it stands.
        std::erase_if(m_labels, [](const Entry& e) { return !e.label; });
        std::stable_sort(m_labels.begin(), m_labels.end(), [](const Entry& a, const Entry& b) { return a.z < b.z; });
        m_sorted = true;
        m_lo = m_hi = 0;
        Tell(0, m_labels.size(), false);
    }
    const auto lo = static_cast<size_t>(
        std::lower_bound(m_labels.begin(), m_labels.end(), from, [](const Entry& e, float z) { return e.z < z; }) -
        m_labels.begin());
    const auto hi = static_cast<size_t>(
        std::upper_bound(m_labels.begin(), m_labels.end(), to, [](float z, const Entry& e) { return z < e.z; }) -
        m_labels.begin());
    // Only those that crossed an end hear of it: [m_lo, m_hi) was in, [lo, hi) is in now (the two
    // may overlap or lie apart after a jump of the camera).
    Tell(m_lo, std::min(m_hi, lo), false);
    Tell(std::max(m_lo, hi), m_hi, false);
    Tell(lo, std::min(hi, m_lo), true);
    Tell(std::max(lo, m_hi), hi, true);
    m_lo = lo;
    m_hi = std::max(lo, hi);
}

} // namespace rr
