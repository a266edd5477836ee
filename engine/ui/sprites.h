#pragma once
// The sprites an Image can show, by name. The renderer generates an atlas with these names; the
// native pixel sizes here are what Image::SetNativeSize uses (headless too). The renderer may
// register the sizes of its generated art at start-up so both agree.
#include "engine/core/math.h"

#include <optional>
#include <string>
#include <string_view>

namespace rr {

namespace Sprites {
inline constexpr const char* kWhite  = "white";  // plain quad ("" draws the same)
inline constexpr const char* kPanel  = "panel";  // rounded panel
inline constexpr const char* kCircle = "circle";
inline constexpr const char* kStar   = "star";
inline constexpr const char* kCoin   = "coin";
inline constexpr const char* kHand   = "hand";
inline constexpr const char* kBar    = "bar";    // progress-bar track
} // namespace Sprites

// Native size in pixels of a sprite; empty for an unknown name.
std::optional<Vec2> SpriteNativeSize(std::string_view name);
// Adds or replaces a sprite's native size (the renderer calls this for the art it generates).
void                RegisterSprite(std::string name, Vec2 nativeSize);

} // namespace rr
