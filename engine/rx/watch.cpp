#include "engine/rx/watch.h"

#include "engine/core/frame_hooks.h"
#include "engine/routine/routine.h"

namespace rr {
namespace {
std::vector<std::shared_ptr<Watches::Entry>>& List() {
    static std::vector<std::shared_ptr<Watches::Entry>> l;
    return l;
}

Routine TimerRoutine(float seconds, bool repeat, std::function<void(const Unit&)> observer) {
    do {
        co_await WaitForSeconds{seconds};
        observer(Unit{});
    } while (repeat);
}

Stream<Unit> MakeTimer(float seconds, bool repeat) {
    return Stream<Unit>([seconds, repeat](Stream<Unit>::Observer o) {
        RoutineHandle h = Routines::StartGlobal(TimerRoutine(seconds, repeat, std::move(o)));
        return Subscription([h]() mutable { h.Stop(); });
    });
}
} // namespace

void Watches::Add(std::shared_ptr<Entry> e) { List().push_back(std::move(e)); }

void Watches::SampleAll() {
    auto&        l    = List();
    const size_t n    = l.size(); // watches added while sampling start next frame
    size_t       kept = 0;
    for (size_t i = 0; i < n; ++i) {
        std::shared_ptr<Entry> e = l[i]; // a sampler may add watches (reallocation)
        if (e->Sample()) l[kept++] = std::move(e);
    }
    // Move the ones added during sampling down behind the kept ones.
    for (size_t i = n; i < l.size(); ++i) l[kept++] = std::move(l[i]);
    l.resize(kept);
}

void   Watches::Clear() { List().clear(); }
size_t Watches::count() { return List().size(); }

Stream<Unit> Timer(float seconds) { return MakeTimer(seconds, false); }
Stream<Unit> Interval(float seconds) { return MakeTimer(seconds, true); }

// Watches sample once a frame, before the animation step (engine/core/frame_hooks.h).
[[maybe_unused]] const bool kWatchesHooked = FrameHooks::Add(FrameHook::AnimateStart, &Watches::SampleAll);

} // namespace rr
