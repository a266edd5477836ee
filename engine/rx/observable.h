#pragma once
// Observable values: a value holder that notifies its subscribers on each change and gives the
// current value to a new subscriber at once.
#include "engine/rx/stream.h"

namespace rr {

template <class T> class ReactiveProperty {
public:
    ReactiveProperty() = default;
    explicit ReactiveProperty(T initial) : m_value(std::move(initial)) {}
    ReactiveProperty(const ReactiveProperty&)            = delete;
    ReactiveProperty& operator=(const ReactiveProperty&) = delete;

    const T& Value() const { return m_value; }
    // Notifies only when the value changes.
    void SetValue(const T& v) {
        if (v == m_value) return;
        m_value = v;
        m_changed.OnNext(m_value);
    }
    // Notifies even when the value stays the same.
    void SetValueAndForceNotify(const T& v) {
        m_value = v;
        m_changed.OnNext(m_value);
    }

    // The current value now, then every change.
    Subscription Subscribe(std::function<void(const T&)> fn) const {
        fn(m_value);
        return m_changed.Subscribe(std::move(fn));
    }
    Stream<T> AsStream() const {
        const ReactiveProperty* self = this;
        return Stream<T>([self](typename Stream<T>::Observer o) { return self->Subscribe(std::move(o)); });
    }
    // Only the changes from now on.
    Stream<T> Changes() const { return m_changed.AsStream(); }

private:
    T          m_value{};
    Subject<T> m_changed;
};

using IntReactiveProperty = ReactiveProperty<int>;

} // namespace rr
