#pragma once
// Runs the sequences of one scene: resumes those whose waits are over, and
// ends those whose component or object has gone, without resuming them.
#include <cstdint>
#include <vector>

#include "platform/Sequence.h"

namespace busline {

class Component;

class SequenceScheduler {
public:
    SequenceScheduler() = default;
    ~SequenceScheduler();
    SequenceScheduler(const SequenceScheduler&) = delete;
    SequenceScheduler& operator=(const SequenceScheduler&) = delete;

    // Runs the sequence at once up to its first wait; returns its id (0 when it
    // ended without waiting).
    uint64_t start(Component* owner, Sequence sequence);
    void stop(uint64_t id);
    bool running(uint64_t id) const;
    // Resumes every sequence whose wait is over.
    void resumeDue();
    void stopAll();
    size_t count() const;

private:
    struct Entry {
        uint64_t id = 0;
        Component* owner = nullptr;
        Sequence::Handle root;
        Sequence::Handle current;
        bool running = false;
        bool cancelled = false;
    };
    bool due(const Entry& e) const;
    // Resumes the entry's innermost sequence until it waits or ends. Returns
    // false when the entry is over.
    bool advance(size_t index);
    void destroyChain(Entry& e);
    Entry* findEntry(uint64_t id);
    void compact();

    std::vector<Entry> entries_;
    uint64_t nextId_ = 0;
    bool resuming_ = false;
    size_t ended_ = 0;
};

}  // namespace busline
