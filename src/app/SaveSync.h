#pragma once
// Keeps a lasting copy of the save folder in step with the settings store,
// where the folder itself lives in memory: in the browser the store writes to
// Emscripten's file system, and only a copy into the browser's storage
// (IndexedDB) outlives the page. A copy follows each commit, one copy at a
// time; commits made while one runs are taken by one more after it. A copy
// the browser refuses is logged and tried again after a pause that doubles up
// to a limit, and the log says when copies work again: never silent.
#include <functional>
#include <string>

namespace busline {

class SaveSync {
public:
    // Where copies go: start() begins one, result() tells how it ended.
    class Target {
    public:
        virtual ~Target() = default;
        virtual void start() = 0;
        enum class State { Running, Done, Refused };
        // `why` holds the browser's reason when Refused.
        virtual State result(std::string& why) = 0;
    };
    static constexpr double kFirstRetrySeconds = 1, kLongestRetrySeconds = 30;

    // `clock` gives seconds on any steady scale.
    SaveSync(Target& target, std::function<double()> clock);

    // A commit happened: copy now, or as soon as the copy in flight or the
    // pause after a refusal is over.
    void request();
    // Call often (every frame): notes how a copy ended, starts what is due.
    void poll();

    bool busy() const { return inFlight_; }
    // Nothing waits to be copied and the last copy went through.
    bool settled() const { return !inFlight_ && !wanted_ && refusals_ == 0; }
    int refusalsInARow() const { return refusals_; }
    int copiesStarted() const { return started_; }

private:
    Target& target_;
    std::function<double()> clock_;
    bool inFlight_ = false, wanted_ = false;
    int refusals_ = 0, started_ = 0;
    double retryAt_ = 0, pause_ = kFirstRetrySeconds;
};

}  // namespace busline
