#pragma once
// Non-owning, generation-checked references to scene objects and components.
//
// Every engine object takes a slot in one handle table when it is made; the slot's generation goes
// up when the object is destroyed. A Ref<T> keeps the slot and the generation it saw, so it reads
// as empty once the target is gone, however the memory is reused afterwards.
#include <cstdint>
#include <vector>

namespace rr {

class Object;

// ---- Handle table ---------------------------------------------------------------------------
struct Handle {
    uint32_t index      = 0;
    uint32_t generation = 0; // 0 never names a live object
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

// ---- Ref<T> -------------------------------------------------------------------------------------
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : m_handle(target ? static_cast<const Object*>(target)->handle() : Handle{}) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    // The target, or nullptr once it was destroyed (or when the Ref never had one).
    T*       Get() const { return static_cast<T*>(HandleTable::Resolve(m_handle)); }
    T*       operator->() const { return Get(); }
    T&       operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool     operator==(const Ref& o) const { return m_handle == o.m_handle && (Get() != nullptr) == (o.Get() != nullptr); }
    bool     operator==(std::nullptr_t) const { return Get() == nullptr; }
    Handle   handle() const { return m_handle; }

private:
    Handle m_handle;
};

} // namespace rr
