#pragma once
// Change counters shared by every scene, for caches of what follows from the shape of the
// hierarchy: which object is whose parent, which components an object carries and which of them
// are on their way out, and which objects and components are switched on. A cache keeps the
// counter it was filled at and is good while the counter still reads the same (counters only go
// up).
#include <cstdint>

namespace rr {

class SceneShape {
public:
    // A parent changed, or a component came, started dying or went, or an object went.
    static uint64_t structure() { return s_structure; }
    // structure(), or an object's own active flag flipped.
    static uint64_t activation() { return s_activation; }
    // activation(), or a component's enabled flag flipped.
    static uint64_t switches() { return s_switches; }

    static void StructureChanged() {
        ++s_structure;
        ++s_activation;
        ++s_switches;
    }
    static void ActivationChanged() {
        ++s_activation;
        ++s_switches;
    }
    static void EnabledChanged() { ++s_switches; }

private:
    static inline uint64_t s_structure  = 1;
    static inline uint64_t s_activation = 1;
    static inline uint64_t s_switches   = 1;
};

} // namespace rr
