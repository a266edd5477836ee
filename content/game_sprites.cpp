// The game's own pictures in the sprite table (engine/ui/sprites.h): the runner marker of the HUD,
// the fire of the fire-hose finish and the target of the shooting finish. Drawn with the engine's
// shapes (signed distances in pixels, negative inside).
#include "content/game_sprites.h"

#include "engine/ui/sprites.h"

#include <algorithm>
#include <cmath>

namespace rr {
namespace {
using namespace sprite_draw;

Vec4 White(float a) { return Vec4(1.0f, 1.0f, 1.0f, a); }

float SdRunner(Vec2 p) {
    float d = SdCircle(p, {72, 20}, 12);                         // head
    d       = std::min(d, SdSegment(p, {66, 40}, {56, 74}, 11)); // torso
    d       = std::min(d, SdSegment(p, {64, 44}, {86, 58}, 6));  // front arm
    d       = std::min(d, SdSegment(p, {86, 58}, {96, 44}, 5.5f));
    d       = std::min(d, SdSegment(p, {62, 46}, {44, 56}, 6)); // back arm
    d       = std::min(d, SdSegment(p, {44, 56}, {34, 46}, 5.5f));
    d       = std::min(d, SdSegment(p, {56, 74}, {76, 92}, 7.5f)); // front leg
    d       = std::min(d, SdSegment(p, {76, 92}, {72, 116}, 6.5f));
    d       = std::min(d, SdSegment(p, {56, 74}, {42, 96}, 7.5f)); // back leg
    d       = std::min(d, SdSegment(p, {42, 96}, {22, 100}, 6.5f));
    return d;
}

float SdFlame(Vec2 p, float s, Vec2 c) {
    // A teardrop: a disc with a pointed top, flickered a little on the sides.
    Vec2  q = (p - c) / s;
    float d = SdCircle(q, {0, 18}, 30);
    d       = std::min(d, SdPolygon(q, {{-28, 10}, {0, -50}, {28, 10}}));
    d -= 2.0f * std::sin(q.y * 0.25f);
    return d * s;
}

} // namespace

void AddGameSprites() {
    static bool done = false;
    if (done) return;
    done = true;
    AddSpriteArt("runner", 128, 128, 0, [](Vec2 p, float, float) { return White(Coverage(SdRunner(p))); });
    AddSpriteArt("fire", 128, 128, 0, [](Vec2 p, float, float) {
        Vec4 o = Fill({0.95f, 0.35f, 0.08f}, SdFlame(p, 1.0f, {64, 70}));
        o      = Over(o, Fill({1.0f, 0.70f, 0.15f}, SdFlame(p, 0.62f, {64, 86})));
        return Over(o, Fill({1.0f, 0.95f, 0.55f}, SdFlame(p, 0.3f, {64, 100})));
    });
    AddSpriteArt("target", 128, 128, 0, [](Vec2 p, float, float) {
        Vec2 c{64, 64};
        Vec4 o = Fill({0.85f, 0.12f, 0.12f}, SdCircle(p, c, 62));
        o      = Over(o, Fill({1, 1, 1}, SdCircle(p, c, 48)));
        o      = Over(o, Fill({0.85f, 0.12f, 0.12f}, SdCircle(p, c, 34)));
        o      = Over(o, Fill({1, 1, 1}, SdCircle(p, c, 20)));
        return Over(o, Fill({0.85f, 0.12f, 0.12f}, SdCircle(p, c, 8)));
    });
}

} // namespace rr
