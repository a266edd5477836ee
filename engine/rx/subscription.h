#pragma once
// Subscriptions and subscription sets.
//
// A Subscription is a handle that ends a subscription when disposed. Dropping the handle does
// not end it: bind it to a component's life (AddTo(component)) or put it in a SubscriptionSet.
#include <functional>
#include <memory>
#include <vector>

namespace rr {

class SubscriptionSet;

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> dispose);

    void Dispose();
    bool isDisposed() const { return !m_state || m_state->done; }

    // Ends when the owner is destroyed: a component (or its scene object going), or anything else
    // that runs actions when it goes (OnDestroyDo).
    template <class Owner>
    requires requires(Owner* o, std::function<void()> f) { o->OnDestroyDo(std::move(f)); }
    Subscription& AddTo(Owner* owner) {
        if (owner) owner->OnDestroyDo([s = *this]() mutable { s.Dispose(); });
        return *this;
    }
    // Ends when the set is disposed.
    Subscription& AddTo(SubscriptionSet& set);

private:
    struct State {
        std::function<void()> dispose;
        bool                  done = false;
    };
    std::shared_ptr<State> m_state;
};

// Disposes all its subscriptions together. Adding to a disposed set disposes at once.
class SubscriptionSet {
public:
    SubscriptionSet() = default;
    ~SubscriptionSet() { Dispose(); }
    SubscriptionSet(const SubscriptionSet&)            = delete;
    SubscriptionSet& operator=(const SubscriptionSet&) = delete;

    void   Add(Subscription s);
    void   Dispose();
    void   Clear(); // disposes the current ones, stays usable
    bool   isDisposed() const { return m_disposed; }
    size_t count() const { return m_items.size(); }

private:
    std::vector<Subscription> m_items;
    bool                      m_disposed = false;
};

} // namespace rr
