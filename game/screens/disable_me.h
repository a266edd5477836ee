#pragma once
// DisableMe: lets an animation clip switch itself off at its end. A clip event (or an interface
// control) calls Disable to stop the animation component and hide the whole object, or
// DisableAnimator to stop the animation alone. Showing the object again and enabling the
// animation component plays the clip from its start.
#include "engine/anim/animator.h"
#include "engine/scene/component.h"

namespace rr {

class DisableMe : public Component {
public:
    void Start() override;

    // Disables the animation component, then deactivates this component's own scene object.
    void Disable();
    // Disables the animation component only.
    void DisableAnimator();

    // The animation component to switch off; the one on the same scene object unless set.
    void SetAnimator(Ref<Animator> animator) { _animator = animator; }

private:
    // A clip event may come before Start has run (the object was shown in this frame), so the
    // animator is looked up on first use as well.
    Animator* TheAnimator();

    Ref<Animator> _animator;
};

} // namespace rr
