#include "engine/ui/sprites.h"

#include <map>

namespace rr {
namespace {
// Native sizes of the generated art, in pixels at the reference resolution.
std::map<std::string, Vec2, std::less<>>& Table() {
    static std::map<std::string, Vec2, std::less<>> t{
        {Sprites::kWhite, {32.0f, 32.0f}},   {Sprites::kPanel, {256.0f, 256.0f}}, {Sprites::kCircle, {128.0f, 128.0f}},
        {Sprites::kStar, {128.0f, 128.0f}},  {Sprites::kCoin, {96.0f, 96.0f}},    {Sprites::kHand, {160.0f, 200.0f}},
        {Sprites::kBar, {512.0f, 48.0f}},
    };
    return t;
}
} // namespace

std::optional<Vec2> SpriteNativeSize(std::string_view name) {
    auto& t  = Table();
    auto  it = t.find(name.empty() ? std::string_view(Sprites::kWhite) : name);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

void RegisterSprite(std::string name, Vec2 nativeSize) { Table()[std::move(name)] = nativeSize; }

} // namespace rr
