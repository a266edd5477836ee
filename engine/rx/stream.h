#pragma once
// Event streams: push sequences that can be filtered, mapped, cut short and subscribed to;
// subjects (the sources); the empty event.
#include "engine/rx/subscription.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace rr {

// An event that carries no value.
struct Unit {
    bool operator==(const Unit&) const = default;
};

template <class T> class Stream;

// ---- Subject: a source that delivers to its current subscribers -------------------------------------
// Delivery is synchronous and re-entrant: a handler may publish again (the nested delivery runs to
// its end first), subscribe, or dispose any subscription, its own included; the delivery in progress
// then goes on for the remaining subscribers. Subscribers added during a delivery get the next one.
template <class T> class Subject {
public:
    using Observer = std::function<void(const T&)>;

    Subject() : m_core(std::make_shared<Core>()) {}

    void OnNext(const T& value) const {
        std::shared_ptr<Core> core = m_core; // keeps the list alive if a handler drops the subject
        ++core->depth;
        const size_t n = core->slots.size();
        for (size_t i = 0; i < n; ++i) {
            Slot* s = core->slots[i].get();
            if (s->alive) s->fn(value);
        }
        if (--core->depth == 0 && core->dirty) core->Compact();
    }

    Subscription Subscribe(Observer fn) const {
        auto slot = std::make_unique<Slot>();
        slot->fn  = std::move(fn);
        Slot* raw = slot.get();
        m_core->slots.push_back(std::move(slot));
        std::weak_ptr<Core> weak = m_core;
        return Subscription([weak, raw] {
            if (auto core = weak.lock()) {
                raw->alive  = false;
                core->dirty = true;
                if (core->depth > 0) return; // (the slot may be running: it goes after the delivery)
                // Its handler goes now, its slot with the others once the dead are half of them:
                // compacting the list at every disposal made a scene's teardown, whose thousands
                // of components each drop their subscriptions, grow with the square of its size.
                Observer gone; // (destroyed last: what it holds may dispose of more)
                gone.swap(raw->fn);
                if (2 * ++core->dead > core->slots.size()) core->Compact();
            }
        });
    }

    Stream<T> AsStream() const;
    size_t    subscriberCount() const {
           size_t n = 0;
           for (auto& s : m_core->slots) n += s->alive ? 1 : 0;
        return n;
    }

private:
    struct Slot {
        Observer fn;
        bool     alive = true;
    };
    struct Core {
        std::vector<std::unique_ptr<Slot>> slots;
        int                                depth = 0;
        bool                               dirty = false;
        size_t                             dead  = 0; // slots disposed of outside a delivery, still listed

        void Compact() {
            std::erase_if(slots, [](const std::unique_ptr<Slot>& s) { return !s->alive; });
            dirty = false;
            dead  = 0;
        }
    };
    std::shared_ptr<Core> m_core;
};

// ---- Stream ---------------------------------------------------------------------------------------
template <class T> class Stream {
public:
    using Observer    = std::function<void(const T&)>;
    using SubscribeFn = std::function<Subscription(Observer)>;

    Stream() = default;
    explicit Stream(SubscribeFn subscribe) : m_subscribe(std::move(subscribe)) {}

    Subscription Subscribe(Observer observer) const {
        return m_subscribe ? m_subscribe(std::move(observer)) : Subscription();
    }
    Subscription Subscribe(std::function<void()> observer) const requires(!std::is_same_v<T, void>) {
        return Subscribe([o = std::move(observer)](const T&) { o(); });
    }

    // Only the events for which `pred` holds.
    Stream Where(std::function<bool(const T&)> pred) const {
        auto src = m_subscribe;
        return Stream([src, pred](Observer o) {
            return src([pred, o](const T& v) {
                if (pred(v)) o(v);
            });
        });
    }

    // Each event mapped through `f`.
    template <class F, class R = std::decay_t<std::invoke_result_t<F, const T&>>> Stream<R> Select(F f) const {
        auto src = m_subscribe;
        return Stream<R>([src, f](typename Stream<R>::Observer o) { return src([f, o](const T& v) { o(f(v)); }); });
    }

    Stream<Unit> AsUnit() const {
        return Select([](const T&) { return Unit{}; });
    }

    // The first `count` events, then the subscription ends by itself.
    Stream Take(int count) const {
        auto src = m_subscribe;
        return Stream([src, count](Observer o) {
            auto left = std::make_shared<int>(count);
            auto self = std::make_shared<Subscription>();
            *self     = src([left, o, self](const T& v) {
                if (*left <= 0) return;
                if (--*left == 0) {
                    auto keep = *self;
                    keep.Dispose();
                }
                o(v);
            });
            if (*left <= 0) self->Dispose();
            return *self;
        });
    }
    Stream First() const { return Take(1); }

private:
    SubscribeFn m_subscribe;
};

template <class T> Stream<T> Subject<T>::AsStream() const {
    Subject copy = *this;
    return Stream<T>([copy](typename Stream<T>::Observer o) { return copy.Subscribe(std::move(o)); });
}

} // namespace rr
