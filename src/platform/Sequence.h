#pragma once
// Sequences: timed behaviour written as C++20 coroutines.
//
//     Sequence GameManager::PickPassenger() {
//         hideControls();
//         co_await wait(1.5);      // scaled game seconds
//         co_await waitRealtime(1); // unscaled seconds
//         co_await nextFrame();
//         co_await otherSequence(); // runs it to its end, then goes on
//     }
//
// Starting a sequence (Component::startSequence) runs it at once up to its first
// wait. A wait ends on the first later frame at which its time has passed. A
// sequence belongs to the component that started it and ends with it, or with
// its object being hidden, or with the scene: it is then destroyed without being
// resumed.
#include "platform/CompatStd.h"
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace busline {

enum class WaitKind { None, Scaled, Realtime, NextFrame, Child };

class Sequence {
public:
    struct promise_type {
        WaitKind waitKind = WaitKind::None;
        double waitUntil = 0;                       // clock value at which the wait ends
        uint64_t waitFrame = 0;                     // frame in which the wait began
        std::coroutine_handle<promise_type> child;  // awaited sub-sequence
        std::coroutine_handle<promise_type> parent;
        std::exception_ptr error;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    Handle release() { return std::exchange(h_, nullptr); }
    bool valid() const { return bool(h_); }

    // Awaiting a sequence from another one runs it as a sub-sequence.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        void await_suspend(Handle parent) noexcept {
            parent.promise().waitKind = WaitKind::Child;
            parent.promise().child = child;
            child.promise().parent = parent;
        }
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{release()}; }

private:
    void reset() {
        if (h_) h_.destroy();
        h_ = nullptr;
    }
    Handle h_;
};

// The awaitables. They read the engine's clocks when awaited.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitRealtime {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

inline WaitSeconds waitSeconds(double s) {
    return {s};
}
inline WaitRealtime waitRealtimeSeconds(double s) {
    return {s};
}
inline WaitNextFrame waitOneFrame() {
    return {};
}

// A handle to a started sequence, to stop it. Copyable; stopping twice, or
// stopping a sequence that has ended, does nothing.
class SequenceHandle {
public:
    SequenceHandle() = default;
    explicit SequenceHandle(uint64_t id) : id_(id) {}
    void stop();
    bool running() const;
    uint64_t id() const { return id_; }

private:
    uint64_t id_ = 0;
};

}  // namespace busline
