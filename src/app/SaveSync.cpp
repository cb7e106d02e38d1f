/*
 * Runs copies as a small state machine that advances when poll() is called; request() just raises
 * a flag and polls. poll() settles the copy in flight first and then starts the next one, so a
 * single call can do both. Nothing here locks, so calls must not overlap.
 */
#include "app/SaveSync.h"

#include <algorithm>
#include <cstdio>

#include "platform/Log.h"

namespace busline {

SaveSync::SaveSync(Target& target, std::function<double()> clock)
    : target_(target), clock_(std::move(clock)) {}

void SaveSync::request() {
    wanted_ = true;
    poll();
}

void SaveSync::poll() {
    const double now = clock_();
    if (inFlight_) {
        std::string why;
        const Target::State state = target_.result(why);
        if (state == Target::State::Running) return;
        inFlight_ = false;
        if (state == Target::State::Done) {
            if (refusals_ > 0)
                Log::info("Settings: the browser stores the save again, after " +
                          std::to_string(refusals_) + " refused " +
                          (refusals_ == 1 ? "copy" : "copies"));
            refusals_ = 0;
            pause_ = kFirstRetrySeconds;
        } else {
            ++refusals_;
            char after[32];
            std::snprintf(after, sizeof after, "%.0f s", pause_);
            Log::error("Settings: the browser refused to store the save (" +
                       (why.empty() ? std::string("no reason given") : why) +
                       "); progress is kept in memory, trying again in " + after);
            // What the refused copy held is still to be copied.
            wanted_ = true;
            retryAt_ = now + pause_;
            // Pauses run 1, 2, 4, 8, 16, then 30 s, since 32 is cut to the limit; a finished copy
            // sets them back to 1.
            pause_ = std::min(pause_ * 2, kLongestRetrySeconds);
        }
    }
    if (wanted_ && !inFlight_ && now >= retryAt_) {
        // Lowered before start(), so a commit made while the copy runs raises it again and gets a
        // copy of its own.
        wanted_ = false;
        inFlight_ = true;
        ++started_;
        target_.start();
    }
}

}  // namespace busline
