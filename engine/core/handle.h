#pragma once
// Handles: every engine object (scene object, transform, component) takes a slot in one handle
// table when it is made; the slot's generation goes up when the object is destroyed, so a handle
// that saw the old generation resolves to nothing, however the memory is reused afterwards.
// Ref<T> (engine/scene/ref.h) is the typed reference built on it; routines keep their owner's
// handle.
#include <cstdint>
#include <vector>

namespace rr {

class Object;

// ---- Handle table ---------------------------------------------------------------------------
struct Handle {
    uint32_t index                           = 0;
    uint32_t generation                      = 0; // 0 never names a live object
    bool     operator==(const Handle&) const = default;
};

class HandleTable {
public:
    static Handle  Acquire(Object* obj);
    static void    Release(Handle h);
    static Object* Resolve(Handle h) {
        if (h.generation == 0 || h.index >= s_slots.size()) return nullptr;
        const Slot& s = s_slots[h.index];
        return s.generation == h.generation ? s.object : nullptr;
    }

private:
    struct Slot {
        Object*  object     = nullptr;
        uint32_t generation = 1;
    };
    static inline std::vector<Slot>     s_slots;
    static inline std::vector<uint32_t> s_free;
};

// ---- Object: what a Ref can point to ------------------------------------------------------------
class Object {
public:
    Object() : m_handle(HandleTable::Acquire(this)) {}
    Object(const Object&)            = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { HandleTable::Release(m_handle); }

    Handle handle() const { return m_handle; }

private:
    Handle m_handle;
};

} // namespace rr
