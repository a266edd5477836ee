#pragma once
// Per-frame watches and timers.
//
// A watch samples a value once per frame (in the frame loop's watch step) and delivers the first
// sample and every sample that differs from the one before. Timers fire on game time from the
// main-thread scheduler, at the first frame at or after their time.
#include "engine/rx/stream.h"

#include <memory>
#include <vector>

namespace rr {

class Watches {
public:
    // Registers a sampler that is called every frame until `alive` returns false.
    struct Entry {
        virtual ~Entry()      = default;
        virtual bool Sample() = 0; // false: done, drop it
    };
    static void   Add(std::shared_ptr<Entry> e);
    static void   SampleAll(); // the frame loop calls this once per frame
    static void   Clear();
    static size_t count();
};

// Delivers sampler() once per frame: the first sample and every changed one.
template <class T> Stream<T> ObserveEveryValueChanged(std::function<T()> sampler) {
    return Stream<T>([sampler](typename Stream<T>::Observer o) {
        struct W : Watches::Entry {
            std::function<T()>           sampler;
            typename Stream<T>::Observer observer;
            T                            last{};
            bool                         first = true;
            bool                         alive = true;
            bool                         Sample() override {
                if (!alive) return false;
                T v = sampler();
                if (first || !(v == last)) {
                                            first = false;
                                            last  = v;
                                            observer(v);
                }
                return alive;
            }
        };
        auto w      = std::make_shared<W>();
        w->sampler  = sampler;
        w->observer = std::move(o);
        Watches::Add(w);
        std::weak_ptr<W> weak = w;
        return Subscription([weak] {
            if (auto p = weak.lock()) p->alive = false;
        });
    });
}

// One event after `seconds` of game time, then the stream ends.
Stream<Unit> Timer(float seconds);
// An event every `seconds` of game time (the first after `seconds`).
Stream<Unit> Interval(float seconds);

} // namespace rr
