/*
 * Slides an object between two points once viewToShot has set isActive. Update then calls Move
 * each frame, which steps by frame time and flips moveForward at the ends.
 */
#include "game/finish/move_target.h"

#include "engine/core/time.h"
#include "game/core/message.h"

namespace rr {

void MoveTarget::Start() {
    Messages(MessageService::viewToShot).Subscribe([this] { isActive = true; }).AddTo(this);
}

void MoveTarget::Update() {
    if (isActive) Move();
}

void MoveTarget::Move() {
    const Transform* low  = point1.Get();
    const Transform* high = point2.Get();
    if (!low || !high) return; // a mover without its turning points stands still
    const float step = speed * Time::deltaTime();
    Vec3        p    = transform()->localPosition();
    if (moveForward) {
        p.x -= step;
        transform()->SetLocalPosition(p);
        // Turning needs x past both points, so swapped points work too: with -2 and 2 it turns
        // below -2.
        if (p.x <= high->localPosition().x && p.x < low->localPosition().x) moveForward = false;
    } else {
        p.x += step;
        transform()->SetLocalPosition(p);
        if (p.x >= low->localPosition().x && p.x > high->localPosition().x) moveForward = true;
    }
}

} // namespace rr
