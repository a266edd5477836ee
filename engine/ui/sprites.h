#pragma once
// The sprites an Image can show, by name: one table of every sprite with its pixels (drawn in code,
// CPU only, headless too; the renderer puts them into one atlas when it starts) and its native size
// (what Image::SetNativeSize gives, in canvas units at the reference resolution; the pixel size
// unless the row says otherwise). The engine's own sprites:
//
//   "white"    plain quad ("" draws the same)
//   "panel"    rounded panel, white (tint it); nine-sliced, so corners stay round at any size
//   "button"   pill-shaped rounded button with a soft lower edge; nine-sliced
//   "bar"      progress-bar track: a rounded bar; nine-sliced (fill it horizontally for a bar)
//   "circle"   filled disc (radial fills make timers and pie charts)
//   "ring"     circle outline
//   "soft"     soft round glow, fading to transparent at the edge
//   "star"     five-pointed star, white (tint yellow for lit, grey for unlit)
//   "coin"     gold coin with a rim and a shine (already coloured; leave tint white)
//   "hand"     pointing hand icon (the tutorial hand), white with a dark outline
//   "check"    tick mark
//   "cross"    an X
//   "arrow"    arrow pointing right (rotate it)
//   "chequer"  black-and-white chequered square (finish flag)
//   "flag"     a finish flag on a pole
//   "lock"     a padlock
//   "medal"    a round medal with a ribbon
// Everything is white or light unless said otherwise, so a tint colours it.
// All of this is CPU work and headless-safe; only the upload needs a GL context.
// The game adds its own pictures (AddSpriteArt: content/game_sprites.cpp, the result screens) before
// the renderer starts; the shapes below (signed distances in pixels, negative inside) are there to
// draw them with.
#include "engine/core/math.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

namespace Sprites {
inline constexpr const char* kWhite  = "white"; // plain quad ("" draws the same)
inline constexpr const char* kPanel  = "panel"; // rounded panel
inline constexpr const char* kCircle = "circle";
inline constexpr const char* kStar   = "star";
inline constexpr const char* kCoin   = "coin";
inline constexpr const char* kHand   = "hand";
inline constexpr const char* kBar    = "bar"; // progress-bar track
} // namespace Sprites

struct SpriteArt {
    std::string          name;
    int                  width = 0, height = 0;
    int                  border = 0; // nine-slice border in pixels (0: stretched whole)
    std::vector<uint8_t> rgba;       // width × height × 4, top row first
};

// Straight RGBA of the pixel at p (pixels, y down) of a w × h sprite.
using SpriteShade = std::function<Vec4(Vec2 p, float w, float h)>;

// Adds (or replaces) a sprite drawn by `shade` at width × height pixels; it goes into the atlas of
// every renderer started later. Its native size is `nativeSize`, else one set before by
// RegisterSprite, else the pixel size.
void AddSpriteArt(std::string name, int width, int height, int border, SpriteShade shade,
                  std::optional<Vec2> nativeSize = std::nullopt);
// Sets a sprite's native size (a name without art gets a row of its own: SetNativeSize knows it,
// the atlas draws it as a plain quad).
void RegisterSprite(std::string name, Vec2 nativeSize);
// Native size of a sprite ("" is "white"); empty for an unknown name.
std::optional<Vec2> SpriteNativeSize(std::string_view name);

namespace sprite_draw {
float             Coverage(float d); // anti-aliased coverage of a distance
float             SdCircle(Vec2 p, Vec2 c, float r);
float             SdRoundRect(Vec2 p, Vec2 c, Vec2 half, float r);
float             SdSegment(Vec2 p, Vec2 a, Vec2 b, float r);
float             SdPolygon(Vec2 p, const std::vector<Vec2>& v); // a simple polygon, even-odd
std::vector<Vec2> StarPoints(Vec2 c, float outer, float inner, int points = 5);
Vec4              Over(Vec4 base, Vec4 top); // paints top over base (straight alpha)
Vec4              Fill(Vec3 rgb, float d);   // the colour where d is inside
} // namespace sprite_draw

// The names of every sprite with art, in atlas order (the engine's, then the added ones).
const std::vector<std::string>& SpriteArtNames();
// Draws one sprite; an unknown name (or one without art) gives an empty SpriteArt (width 0).
SpriteArt GenerateSpriteArt(std::string_view name);

} // namespace rr
