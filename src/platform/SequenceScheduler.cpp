/*
 * Runs coroutines in steps. An awaitable only notes in the promise what it waits for; once per
 * pass resumeDue() compares those notes with the engine's clocks and advance() resumes whatever is
 * due. An entry holds a chain of frames from the root to the innermost awaited sequence, and only
 * the innermost is resumed. Ended entries stay in the vector, marked as cancelled, until compact()
 * removes them, so that indices stay good during a pass.
 */
#include "platform/SequenceScheduler.h"

#include <algorithm>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace busline {

namespace {
// Scaled waits are sums of frame durations; allow for their rounding so that
// 90 frames of 1/60 s end a 1.5 s wait.
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

void WaitSeconds::await_suspend(Sequence::Handle h) const noexcept {
    auto& p = h.promise();
    Engine& e = Engine::current();
    p.waitKind = WaitKind::Scaled;
    p.waitUntil = e.time() + seconds;
    p.waitFrame = e.frameCount();
}

void WaitRealtime::await_suspend(Sequence::Handle h) const noexcept {
    auto& p = h.promise();
    Engine& e = Engine::current();
    p.waitKind = WaitKind::Realtime;
    // Uses the unscaled clock, so the wait goes on at the same pace when game time is slowed or
    // stopped.
    p.waitUntil = e.unscaledTime() + seconds;
    p.waitFrame = e.frameCount();
}

// Leaves waitUntil alone, since due() does not look at it for this kind.
void WaitNextFrame::await_suspend(Sequence::Handle h) const noexcept {
    auto& p = h.promise();
    p.waitKind = WaitKind::NextFrame;
    p.waitFrame = Engine::current().frameCount();
}

void SequenceHandle::stop() {
    // Id 0 stands for no sequence, and a handle may outlive the engine; both cases do nothing.
    if (id_ && Engine::exists()) Engine::current().scene().sequences().stop(id_);
}

bool SequenceHandle::running() const {
    return id_ && Engine::exists() && Engine::current().scene().sequences().running(id_);
}

SequenceScheduler::~SequenceScheduler() {
    stopAll();
}

uint64_t SequenceScheduler::start(Component* owner, Sequence sequence) {
    if (!sequence.valid()) return 0;
    Entry e;
    e.id = ++nextId_;
    e.owner = owner;
    e.root = sequence.release();
    e.current = e.root;
    entries_.push_back(e);
    // Recorded before the first run, because the sequence may end during it and advance() then
    // takes the id out of this list again.
    if (owner) owner->sequences_.push_back(e.id);
    const uint64_t id = e.id;
    if (!advance(entries_.size() - 1)) return 0;
    return id;
}

// The pointer is good only until entries_ grows or is compacted, so don't keep it across a resume.
SequenceScheduler::Entry* SequenceScheduler::findEntry(uint64_t id) {
    // Ids grow with the position, so search from where the id would be.
    for (size_t i = entries_.size(); i-- > 0;)
        if (entries_[i].id == id) return &entries_[i];
    return nullptr;
}

void SequenceScheduler::destroyChain(Entry& e) {
    // Innermost first: each frame owns nothing of its parent.
    std::vector<Sequence::Handle> chain;
    // Follows the child links from the root. advance() clears a link before it destroys a finished
    // child, so the walk does not meet a frame that is gone.
    for (Sequence::Handle h = e.root; h; h = h.promise().child) chain.push_back(h);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) it->destroy();
    e.root = e.current = nullptr;
}

void SequenceScheduler::stop(uint64_t id) {
    Entry* e = findEntry(id);
    if (!e || e->cancelled) return;
    // The entry is only marked, not erased: a pass or a running advance() may be holding an index
    // into the vector.
    e->cancelled = true;
    ++ended_;
    if (e->owner) std::erase(e->owner->sequences_, id);
    // A sequence that stops itself is destroyed once it has suspended.
    if (!e->running) destroyChain(*e);
}

bool SequenceScheduler::running(uint64_t id) const {
    for (auto& e : entries_)
        if (e.id == id) return !e.cancelled && e.root;
    return false;
}

bool SequenceScheduler::due(const Entry& e) const {
    const auto& p = e.current.promise();
    const Engine& eng = Engine::current();
    // Tested before the clocks, so even a wait of 0 seconds lasts until a later frame and a loop
    // of such waits cannot hang one.
    if (eng.frameCount() <= p.waitFrame) return false;
    switch (p.waitKind) {
        case WaitKind::Scaled:
            return eng.time() + kTimeEpsilon >= p.waitUntil;
        case WaitKind::Realtime:
            return eng.unscaledTime() + kTimeEpsilon >= p.waitUntil;
        case WaitKind::NextFrame:
            return true;
        // Child does not get here, as advance() steps straight into the awaited sequence and makes
        // it the current one.
        default:
            return true;
    }
}

bool SequenceScheduler::advance(size_t index) {
    Sequence::Handle h = entries_[index].current;
    const uint64_t id = entries_[index].id;
    for (;;) {
        entries_[index].running = true;
        // Cleared so that the kind seen after the resume comes from this step; a leftover Child
        // would send the loop into a child that has already finished.
        h.promise().waitKind = WaitKind::None;
        h.resume();
        // The vector may have grown while the sequence ran.
        Entry& e = entries_[index];
        e.running = false;
        // The sequence was stopped during its own step. It is suspended now, and only a suspended
        // coroutine may be destroyed.
        if (e.cancelled) {
            destroyChain(e);
            return false;
        }
        if (h.done()) {
            auto& p = h.promise();
            // An error in a sub-sequence is not thrown into the sequence awaiting it: it is logged
            // here and the whole chain goes, parents included.
            if (p.error) {
                try {
                    std::rethrow_exception(p.error);
                } catch (const std::exception& ex) {
                    const std::string who =
                        e.owner ? e.owner->typeName() + " on " + e.owner->gameObject().path()
                                : "sequence";
                    Log::error(who + " (sequence): " + ex.what());
                }
                // A failing step ends the whole sequence.
                e.cancelled = true;
                ++ended_;
                if (e.owner) std::erase(e.owner->sequences_, id);
                destroyChain(e);
                return false;
            }
            Sequence::Handle parent = p.parent;
            if (!parent) {
                e.cancelled = true;
                ++ended_;
                if (e.owner) std::erase(e.owner->sequences_, id);
                destroyChain(e);
                return false;
            }
            // Unlinked before it is destroyed, so destroyChain() cannot reach it again. The loop
            // then resumes the parent at once, in the same frame.
            parent.promise().child = nullptr;
            h.destroy();
            h = parent;
            e.current = parent;
            continue;
        }
        auto& p = h.promise();
        // A new sequence is suspended before its first line, so the next turn of the loop starts
        // it without losing a frame.
        if (p.waitKind == WaitKind::Child) {
            h = p.child;
            e.current = h;
            continue;
        }
        return true;
    }
}

void SequenceScheduler::resumeDue() {
    resuming_ = true;
    // Fixed at the start: sequences started during the pass are added behind this point and have
    // already run to their first wait.
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = entries_[i];
        if (e.cancelled || !e.root) continue;
        if (!due(e)) continue;
        // Nothing may use e after this call, since a sequence that starts another can make the
        // vector move.
        advance(i);
    }
    resuming_ = false;
    compact();
}

void SequenceScheduler::compact() {
    // Erasing waits until a quarter of the entries or 64 of them have ended. With 100 entries, 24
    // ended ones stay (96 < 100) and the 25th triggers the removal.
    if (ended_ * 4 < entries_.size() && ended_ < 64) return;
    std::erase_if(entries_, [](const Entry& e) { return e.cancelled || !e.root; });
    ended_ = 0;
}

void SequenceScheduler::stopAll() {
    for (auto& e : entries_) {
        if (!e.root) continue;
        if (e.running) {
            // Its frame is executing and cannot be destroyed yet; advance() does so as soon as it
            // suspends.
            e.cancelled = true;
            continue;
        }
        e.cancelled = true;
        destroyChain(e);
    }
    // During a pass resumeDue() is still walking by index, so removal is left to its compact().
    if (!resuming_) {
        std::erase_if(entries_, [](const Entry& x) { return !x.root && !x.running; });
        ended_ = 0;
    }
}

size_t SequenceScheduler::count() const {
    size_t n = 0;
    for (auto& e : entries_)
        if (!e.cancelled && e.root) ++n;
    return n;
}

}  // namespace busline
