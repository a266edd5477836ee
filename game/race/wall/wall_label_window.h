#pragma once
// WallLabelWindow: the stretch of road ahead of the camera where a wall's HP label can show, and
// the labels in it. A label (WallLabelFade) is seen only between kNearGone and kGoneFrom units
// ahead of the camera; everywhere else its alpha is 0 and its Update would set 0 again, frame
// after frame, for every wall of the level. So once its fade-in is over a label sleeps while it
// is out of the window, and the window wakes it as the camera comes within reach.
//
// One window per scene, made by the first label that starts in it; it holds the labels ordered
// by their depth along the road and, at the head of every Update pass (Scene::BeforeUpdates),
// finds the window's two ends for the main camera by binary search and tells only the labels
// that crossed an end. It reads the camera where the labels' Updates read it, before any Update
// of the frame, so a label wakes in the very frame its alpha would leave 0; the margin covers a
// camera that something moves during the pass before the labels read it. Walls stand where the
// level put them: a label's depth is read once, when it starts.
#include "engine/scene/ref.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace rr {

class Scene;
class WallLabelFade;

class WallLabelWindow {
public:
    static constexpr float kMargin = 5.0f; // world units beyond either end that still count as in

    // The window of `scene`, made (and added to its Update pass) on first use.
    static WallLabelWindow& Of(Scene& scene);

    void   Add(WallLabelFade& label);               // a label that started; told where it stands from the next pass on
    void   Step();                                  // the head of each Update pass
    size_t inWindow() const { return m_hi - m_lo; } // labels in the window after the last step (tests)

private:
    struct Entry {
        float              z;
        Ref<WallLabelFade> label;
    };
    void Tell(size_t begin, size_t end, bool in);

    std::vector<Entry> m_labels; // by z (then in the order they started), once sorted
    bool               m_sorted = true;
    size_t             m_lo = 0, m_hi = 0; // the labels in the window: [m_lo, m_hi)
};

} // namespace rr
