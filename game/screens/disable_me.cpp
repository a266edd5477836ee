/*
 * Switches off an animator, which is looked up once and then kept, either alone or together with
 * the whole scene object.
 */
#include "game/screens/disable_me.h"

#include "engine/scene/scene_object.h"

namespace rr {

void DisableMe::Start() { TheAnimator(); }

Animator* DisableMe::TheAnimator() {
    if (!_animator) _animator = GetComponent<Animator>();
    return _animator.Get();
}

void DisableMe::Disable() {
    DisableAnimator();
    gameObject()->SetActive(false);
}

void DisableMe::DisableAnimator() {
    if (Animator* a = TheAnimator()) a->SetEnabled(false);
}

} // namespace rr
