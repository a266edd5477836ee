#include "engine/core/frame_hooks.h"

#include <array>
#include <cstddef>
#include <vector>

namespace rr {
namespace {
// Made at its first use: registrations run while the program's statics are being made.
std::array<std::vector<FrameHooks::Fn>, static_cast<std::size_t>(FrameHook::kCount)>& Points() {
    static std::array<std::vector<FrameHooks::Fn>, static_cast<std::size_t>(FrameHook::kCount)> points;
    return points;
}
} // namespace

bool FrameHooks::Add(FrameHook point, Fn fn) {
    Points()[static_cast<std::size_t>(point)].push_back(fn);
    return true;
}

void FrameHooks::Run(FrameHook point) {
    for (Fn fn : Points()[static_cast<std::size_t>(point)]) fn();
}

} // namespace rr
