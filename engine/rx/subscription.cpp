#include "engine/rx/subscription.h"

namespace rr {

Subscription::Subscription(std::function<void()> dispose) : m_state(std::make_shared<State>()) {
    m_state->dispose = std::move(dispose);
}

void Subscription::Dispose() {
    if (!m_state || m_state->done) return;
    m_state->done    = true;
    auto d           = std::move(m_state->dispose);
    m_state->dispose = nullptr;
    if (d) d();
}

Subscription& Subscription::AddTo(SubscriptionSet& set) {
    set.Add(*this);
    return *this;
}

void SubscriptionSet::Add(Subscription s) {
    if (m_disposed) {
        s.Dispose();
        return;
    }
    // Drop finished ones now and then so a set that is fed for a long time stays small.
    if (m_items.size() >= 32) std::erase_if(m_items, [](const Subscription& x) { return x.isDisposed(); });
    m_items.push_back(std::move(s));
}

void SubscriptionSet::Dispose() {
    m_disposed = true;
    Clear();
}

void SubscriptionSet::Clear() {
    auto items = std::move(m_items);
    m_items.clear();
    for (auto& s : items) s.Dispose();
}

} // namespace rr
