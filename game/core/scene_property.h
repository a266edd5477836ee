#pragma once
// SceneProperty: which level scene comes next. Scene numbers are the engine's build indices.
//
// The build is laid out so that scene 0 is where the game starts, scenes 1 and count - 1 are
// reached only in order, and the random picks use scenes 2 .. count - 2. Loads take effect at the
// end of the frame; an index outside the build is refused by the scene manager (one error line,
// the current scene stays), so a build that is too short for a random pick cannot crash.
namespace rr {

class SceneProperty {
public:
    // The scene after the active one; after the last scene, a random one of 2 .. count - 2.
    void Next();
    // The active scene again (logs "<color=yellow>Retry</color>").
    void Retry();
    // A random scene of 2 .. count - 2.
    void Load();
};

} // namespace rr
