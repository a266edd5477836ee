#pragma once
// Non-owning, generation-checked references to scene objects and components: a Ref<T> keeps the
// handle (engine/core/handle.h) of its target, so it reads as empty once the target is gone.
#include "engine/core/handle.h"

#include <type_traits>

namespace rr {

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
    bool operator==(const Ref& o) const { return m_handle == o.m_handle && (Get() != nullptr) == (o.Get() != nullptr); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }
    Handle handle() const { return m_handle; }

private:
    Handle m_handle;
};

} // namespace rr
