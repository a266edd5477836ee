/*
 * Polls a fire's isDie flag each frame and turns it into a timed walk-off.
 */
#include "game/finish/people.h"

#include "engine/core/time.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/finish/fire.h"

namespace rr {

void People::Update() {
    const Fire* fire = myFire.Get();
    if (!fire || !fire->isDie) return;
    // Latched so the trigger and the delayed destroy are issued once, while the walk repeats.
    if (!_isRun) {
        _isRun = true;
        if (Animator* a = animator.Get()) a->SetTrigger("Run");
        Destroy(gameObject(), 3.0f);
    }
    const Vec3 p = transform()->position();
    transform()->SetPosition(MoveTowards(p, p - kForward, speed * Time::deltaTime()));
}

} // namespace rr
