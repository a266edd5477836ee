#pragma once
// Timed routines on C++20 coroutines.
//
//   Routine Blink(Ref<Light> light) {
//       co_await WaitForSeconds(0.5f);   // resumes at the first frame at or after the time
//       if (!light) co_return;           // check Refs after each wait
//       co_await NextFrame();
//       co_await OtherRoutine();         // one after another
//       co_await WhenAll(A(), B());      // waiting for several
//   }
//
// A routine is started on a component (it ends when the component goes) or on the global
// dispatcher (it runs to its end). Starting runs the first step at once, up to the first wait.
// The frame loop resumes waits in the order of its contract: physics-tick waits after the physics
// tick, frame and timed waits after the frame ticks.
#include "engine/core/handle.h"

#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace rr {

struct RoutineRecord; // one per started routine tree (scheduler-owned)
struct RoutineJoin;   // WhenAll bookkeeping

// ---- The coroutine type -------------------------------------------------------------------------
class [[nodiscard]] Routine {
public:
    struct promise_type {
        RoutineRecord*          record       = nullptr; // the tree this frame runs in
        std::coroutine_handle<> continuation = nullptr; // parent waiting with co_await
        RoutineJoin*            join         = nullptr; // parent waiting in WhenAll

        Routine             get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool                    await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void                    await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void         return_void() {}
        void         unhandled_exception();

        // Frames are kept for reuse once their routine ends: the game starts routines at every
        // charge, kick and stun, and a frame of a size seen before then costs no allocation.
        static void* operator new(std::size_t size);
        static void  operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, nullptr)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            m_handle = std::exchange(o.m_handle, nullptr);
        }
        return *this;
    }
    ~Routine() { Reset(); }

    // co_await a routine: it runs now and the caller goes on when it has finished.
    struct Awaiter {
        Handle                  child;
        bool                    await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void                    await_resume() const noexcept {}
    };
    Awaiter operator co_await() & noexcept { return Awaiter{m_handle}; }
    Awaiter operator co_await() && noexcept { return Awaiter{m_handle}; }

    Handle release() { return std::exchange(m_handle, nullptr); }
    Handle handle() const { return m_handle; }

private:
    void Reset() {
        if (m_handle) m_handle.destroy();
        m_handle = nullptr;
    }
    Handle m_handle = nullptr;
};

// ---- Waits --------------------------------------------------------------------------------------
struct WaitForSeconds { // game time
    // A constructor, so that WaitForSeconds(t) builds on Clang 14 too (it has no C++20 aggregate
    // initialisation with parentheses; GCC has).
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
    bool  await_ready() const noexcept { return false; }
    void  await_suspend(Routine::Handle h) const;
    void  await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct NextPhysicsTick {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Suspends while the condition holds; checked once per frame after the frame ticks.
struct WaitWhile {
    std::function<bool()> condition;
    bool                  await_ready() const { return !condition(); }
    void                  await_suspend(Routine::Handle h);
    void                  await_resume() const noexcept {}
};

inline WaitWhile WaitUntil(std::function<bool()> condition) {
    return WaitWhile{[c = std::move(condition)] { return !c(); }};
}

// Runs all routines side by side; the caller goes on when the last one has finished.
struct RoutineJoin {
    int                     remaining = 0;
    std::coroutine_handle<> parent;
};
struct WhenAllAwaiter {
    std::vector<Routine> routines;
    RoutineJoin          join;
    bool                 await_ready() const noexcept { return routines.empty(); }
    bool                 await_suspend(Routine::Handle parent);
    void                 await_resume() const noexcept {}
};
template <class... R> WhenAllAwaiter WhenAll(R&&... routines) {
    WhenAllAwaiter w;
    (w.routines.push_back(std::forward<R>(routines)), ...);
    return w;
}
WhenAllAwaiter WhenAll(std::vector<Routine> routines);

// ---- Starting and stopping -------------------------------------------------------------------------
// A weak handle to a started routine tree.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineRecord> r) : m_record(std::move(r)) {}
    bool IsRunning() const;
    void Stop();

private:
    std::weak_ptr<RoutineRecord> m_record;
};

class Routines {
public:
    // Starts on an owner (a component's handle); the routine stops when the owner is destroyed.
    static RoutineHandle StartOwned(Routine routine, Handle owner);
    // Starts on the global dispatcher; the routine runs to its end.
    static RoutineHandle StartGlobal(Routine routine);
    // Stops every routine whose owner is this handle (called when a component goes).
    static void StopOwned(Handle owner);
    // Stops every routine whose owner `owns` says yes to, in one pass (a scene that goes: one by
    // one, each would look through every routine).
    static void   StopOwnedBy(const std::function<bool(Handle owner)>& owns);
    static void   StopAll();
    static size_t RunningCount();

    // ---- Called by the frame loop
    static void ResumePhysicsTickWaits();
    static void ResumeFrameWaits(); // next-frame waits, due timed waits, finished WaitWhile
};

} // namespace rr
