#pragma once
// Emoji: a place for emoji reactions on screen, kept so that scenes can carry it. It holds the
// emoji objects and a camera, and does nothing yet: nothing calls ShowEmoji.
#include "engine/camera/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

#include <string>
#include <vector>

namespace rr {

class Emoji : public Component {
public:
    std::vector<Ref<SceneObject>> emojies;
    // No activation hook of its own: it has nothing to set up.

private:
    void ShowEmoji(const std::string& /*msg*/) {}

    Ref<Camera> cam;
};

} // namespace rr
