// Routine scheduler.
//
// Contents
//   1. Records: one per started routine tree; owns the root coroutine frame.
//   2. Wait lists: what each kind of wait registers, and when the frame loop resumes it.
//   3. Coroutine plumbing: final suspend, co_await of a child, WhenAll.
#include "engine/routine/routine.h"

#include "engine/core/frame_hooks.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

#include <algorithm>
#include <exception>
#include <string>

namespace rr {

// ---- 0. Memory for frames and records ----------------------------------------------------------
namespace {
// Freed blocks by size class (multiples of 64 bytes up to 4 KiB), each class a list threaded
// through the blocks themselves, kept for the next frame or record of that size. Main thread only;
// nothing is given back, so it holds the most the game ever had running at once. Under
// AddressSanitizer every block goes straight back, so a use after the end is still caught.
class BlockPool {
public:
    void* Take(std::size_t size) {
#ifndef __SANITIZE_ADDRESS__
        const std::size_t k = ClassOf(size);
        if (k < kClasses) {
            if (Free* b = m_free[k]) {
                m_free[k] = b->next;
                return b;
            }
            return ::operator new((k + 1) * kGrain);
        }
#endif
        return ::operator new(size);
    }
    void Give(void* p, std::size_t size) noexcept {
#ifndef __SANITIZE_ADDRESS__
        if (const std::size_t k = ClassOf(size); k < kClasses) {
            auto* b   = static_cast<Free*>(p);
            b->next   = m_free[k];
            m_free[k] = b;
            return;
        }
#endif
        (void)size;
        ::operator delete(p);
    }

private:
    struct Free {
        Free* next;
    };
    static constexpr std::size_t kGrain = 64, kClasses = 64;
    static std::size_t           ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }
    Free*                        m_free[kClasses] = {};
};

BlockPool& Pool() {
    static BlockPool* pool = new BlockPool; // lives to the very end: frames may go in static teardown
    return *pool;
}

// The records' shared_ptr control blocks come from the same pool.
template <class T> struct PoolAllocator {
    using value_type = T;
    PoolAllocator()  = default;
    template <class U> PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T*                      allocate(std::size_t n) { return static_cast<T*>(Pool().Take(n * sizeof(T))); }
    void                    deallocate(T* p, std::size_t n) noexcept { Pool().Give(p, n * sizeof(T)); }
    template <class U> bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
};
} // namespace

void* Routine::promise_type::operator new(std::size_t size) { return Pool().Take(size); }
void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept { Pool().Give(frame, size); }

// ---- 1. Records ---------------------------------------------------------------------------------
struct RoutineRecord : std::enable_shared_from_this<RoutineRecord> {
    Routine::Handle root;
    Handle          owner;
    bool            owned   = false;
    bool            alive   = true;  // false once stopped
    bool            done    = false; // the root returned
    int             running = 0;     // resume depth: a running frame is never destroyed
};

namespace {

struct Entry {
    std::shared_ptr<RoutineRecord> record;
    std::coroutine_handle<>        handle;
    double                         due   = 0.0;     // timed waits
    uint64_t                       frame = 0;       // frame it was registered in
    std::function<bool()>*         cond  = nullptr; // WaitWhile (lives in the waiting frame)
};

struct Scheduler {
    std::vector<std::shared_ptr<RoutineRecord>> records;
    std::vector<Entry>                          frameWaits, timedWaits, whileWaits, physicsWaits;
    std::vector<Entry>                          scratch;
    size_t                                      ownedCount = 0; // records with an owner
};

Scheduler& S() {
    static Scheduler s;
    return s;
}

bool OwnerGone(const RoutineRecord& r) { return r.owned && HandleTable::Resolve(r.owner) == nullptr; }

void Retire(const std::shared_ptr<RoutineRecord>& rec) {
    if (rec->root) {
        rec->root.destroy();
        rec->root = nullptr;
    }
    rec->alive          = false;
    auto&        v      = S().records;
    const size_t before = v.size();
    v.erase(std::remove(v.begin(), v.end(), rec), v.end());
    if (rec->owned && v.size() < before) --S().ownedCount;
}

void Kill(const std::shared_ptr<RoutineRecord>& rec) {
    rec->alive = false;
    if (rec->running == 0) Retire(rec);
}

void Resume(const std::shared_ptr<RoutineRecord>& rec, std::coroutine_handle<> h) {
    if (!rec->alive) return;
    if (OwnerGone(*rec)) {
        Kill(rec);
        return;
    }
    ++rec->running;
    h.resume();
    --rec->running;
    if (rec->running == 0 && (rec->done || !rec->alive)) Retire(rec);
}

std::shared_ptr<RoutineRecord> RecordOf(Routine::Handle h) { return h.promise().record->shared_from_this(); }

RoutineHandle Start(Routine routine, Handle owner, bool owned) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    auto rec           = std::allocate_shared<RoutineRecord>(PoolAllocator<RoutineRecord>{});
    rec->root          = h;
    rec->owner         = owner;
    rec->owned         = owned;
    h.promise().record = rec.get();
    S().records.push_back(rec);
    if (owned) ++S().ownedCount;
    RoutineHandle handle{rec};
    Resume(rec, h);
    return handle;
}

// Resumes every entry of `list` for which `ready` holds; entries added meanwhile wait their turn.
// The frame loop never calls this re-entrantly, so one scratch list serves.
template <class Ready> void ResumeReady(std::vector<Entry>& list, Ready ready) {
    auto& batch = S().scratch;
    batch.clear();
    auto waiting = [&](Entry& e) {
        if (!e.record->alive) return false;
        if (OwnerGone(*e.record)) {
            Kill(e.record);
            return false;
        }
        return !ready(e);
    };
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (waiting(list[i])) {
            if (kept != i) list[kept] = std::move(list[i]);
            ++kept;
        } else if (list[i].record->alive) {
            batch.push_back(std::move(list[i]));
        }
    }
    list.resize(kept, Entry{});
    for (Entry& e : batch)
        if (e.record->alive) Resume(e.record, e.handle);
    batch.clear();
}

} // namespace

// ---- 2. Wait lists ------------------------------------------------------------------------------
void WaitForSeconds::await_suspend(Routine::Handle h) const {
    S().timedWaits.push_back(Entry{RecordOf(h), h, Time::timeAsDouble() + seconds, Time::frameCount(), nullptr});
}

void NextFrame::await_suspend(Routine::Handle h) const {
    S().frameWaits.push_back(Entry{RecordOf(h), h, 0.0, Time::frameCount(), nullptr});
}

void NextPhysicsTick::await_suspend(Routine::Handle h) const {
    S().physicsWaits.push_back(Entry{RecordOf(h), h, 0.0, Time::frameCount(), nullptr});
}

void WaitWhile::await_suspend(Routine::Handle h) {
    S().whileWaits.push_back(Entry{RecordOf(h), h, 0.0, Time::frameCount(), &condition});
}

void Routines::ResumePhysicsTickWaits() {
    ResumeReady(S().physicsWaits, [](Entry&) { return true; });
}

void Routines::ResumeFrameWaits() {
    const uint64_t frame = Time::frameCount();
    const double   now   = Time::timeAsDouble();
    // A wait never ends in the frame that started it: a 0.01 s wait at 60 per second is the next frame.
    // Waits are asked for in float seconds (0.1f is a hair above 0.1): a microsecond of slack lets
    // a wait end in the frame that reaches its time rather than one frame later.
    constexpr double kTimeSlack = 1e-6;
    ResumeReady(S().frameWaits, [&](Entry& e) { return e.frame < frame; });
    ResumeReady(S().timedWaits, [&](Entry& e) { return e.frame < frame && now + kTimeSlack >= e.due; });
    ResumeReady(S().whileWaits, [&](Entry& e) { return e.frame < frame && !(*e.cond)(); });
}

// ---- Starting and stopping ----------------------------------------------------------------------
RoutineHandle Routines::StartOwned(Routine routine, Handle owner) { return Start(std::move(routine), owner, true); }
RoutineHandle Routines::StartGlobal(Routine routine) { return Start(std::move(routine), Handle{}, false); }

void Routines::StopOwned(Handle owner) {
    // Called for every component that goes; most own no routine, so look before copying anything.
    // The matches are collected first: ending a frame may start or end other routines.
    if (S().ownedCount == 0) return;
    std::vector<std::shared_ptr<RoutineRecord>> owned;
    for (auto& rec : S().records)
        if (rec->owned && rec->owner == owner) owned.push_back(rec);
    for (auto& rec : owned) Kill(rec);
}

void Routines::StopOwnedBy(const std::function<bool(Handle owner)>& owns) {
    std::vector<std::shared_ptr<RoutineRecord>> owned;
    for (auto& rec : S().records)
        if (rec->owned && owns(rec->owner)) owned.push_back(rec);
    if (owned.empty()) return;
    // Ended as Kill ends them, but taken off the list together at the end.
    for (auto& rec : owned) {
        rec->alive = false;
        if (rec->running == 0 && rec->root) {
            rec->root.destroy();
            rec->root = nullptr;
        }
    }
    auto& v = S().records;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [](const auto& r) {
                               const bool gone = !r->alive && !r->root && r->running == 0;
                               if (gone && r->owned) --S().ownedCount;
                               return gone;
                           }),
            v.end());
}

void Routines::StopAll() {
    auto copy = S().records;
    for (auto& rec : copy) Kill(rec);
    S().frameWaits.clear();
    S().timedWaits.clear();
    S().whileWaits.clear();
    S().physicsWaits.clear();
}

size_t Routines::RunningCount() { return S().records.size(); }

bool RoutineHandle::IsRunning() const {
    auto r = m_record.lock();
    return r && r->alive && !r->done;
}

void RoutineHandle::Stop() {
    if (auto r = m_record.lock()) Kill(r);
}

// ---- 3. Coroutine plumbing ----------------------------------------------------------------------
std::coroutine_handle<>
Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.join) {
        if (--p.join->remaining == 0) return p.join->parent;
        return std::noop_coroutine();
    }
    if (p.continuation) return p.continuation;
    if (p.record) p.record->done = true;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        LogError(std::string("routine ended by an error: ") + e.what());
    } catch (...) {
        LogError("routine ended by an unknown error");
    }
}

std::coroutine_handle<> Routine::Awaiter::await_suspend(Handle parent) noexcept {
    child.promise().record       = parent.promise().record;
    child.promise().continuation = parent;
    return child;
}

bool WhenAllAwaiter::await_suspend(Routine::Handle parent) {
    join.parent    = parent;
    join.remaining = static_cast<int>(routines.size()) + 1; // +1: none may resume the parent before we return
    for (Routine& r : routines) {
        Routine::Handle h = r.handle();
        if (!h || h.done()) {
            --join.remaining;
            continue;
        }
        h.promise().record = parent.promise().record;
        h.promise().join   = &join;
        h.resume();
    }
    return --join.remaining != 0; // all done already: go on at once
}

WhenAllAwaiter WhenAll(std::vector<Routine> routines) {
    WhenAllAwaiter w;
    w.routines = std::move(routines);
    return w;
}

// The frame loop resumes waits where the frame order puts them (engine/core/frame_hooks.h).
[[maybe_unused]] const bool kTickWaitsHooked =
    FrameHooks::Add(FrameHook::PhysicsTickEnd, &Routines::ResumePhysicsTickWaits);
[[maybe_unused]] const bool kFrameWaitsHooked = FrameHooks::Add(FrameHook::UpdatesEnd, &Routines::ResumeFrameWaits);

} // namespace rr
