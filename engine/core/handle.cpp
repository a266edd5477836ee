/*
 * Slots are reused last released first, and the table grows only when none is free.
 */
#include "engine/core/handle.h"

namespace rr {

Handle HandleTable::Acquire(Object* obj) {
    uint32_t index;
    if (!s_free.empty()) {
        index = s_free.back();
        s_free.pop_back();
    } else {
        index = static_cast<uint32_t>(s_slots.size());
        s_slots.push_back({});
    }
    s_slots[index].object = obj;
    return Handle{index, s_slots[index].generation};
}

void HandleTable::Release(Handle h) {
    if (h.generation == 0 || h.index >= s_slots.size()) return;
    Slot& s = s_slots[h.index];
    // A second Release of the same handle stops here; otherwise its index would enter the free
    // list twice and two objects would share a slot.
    if (s.generation != h.generation) return;
    s.object = nullptr;
    if (++s.generation == 0) s.generation = 1;
    s_free.push_back(h.index);
}

} // namespace rr
