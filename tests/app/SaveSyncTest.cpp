// The browser's lasting copy of the save folder: one copy at a time after
// commits, refusals logged and retried after growing pauses.
#include "app/SaveSync.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/Log.h"

namespace busline {
namespace {

// Copies end as the test says, in order; one not yet told is still running.
struct ScriptedTarget : SaveSync::Target {
    std::deque<std::pair<State, std::string>> endings;
    int running = 0, started = 0;
    void start() override { ++running, ++started; }
    State result(std::string& why) override {
        if (endings.empty()) return State::Running;
        auto [state, reason] = endings.front();
        endings.pop_front();
        why = reason;
        --running;
        return state;
    }
    void end(State s, std::string why = "") { endings.emplace_back(s, std::move(why)); }
};

class SaveSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
    }
    void TearDown() override { Log::setEcho(true); }
    int linesContaining(const std::string& text) const {
        int n = 0;
        for (const LogLine& l : Log::lines()) n += l.text.find(text) != std::string::npos;
        return n;
    }
    ScriptedTarget target;
    double now = 100;
    SaveSync sync{target, [this] { return now; }};
};

TEST_F(SaveSyncTest, CommitsDuringACopyAreTakenByOneMoreCopy) {
    sync.request();
    EXPECT_EQ(target.started, 1);
    for (int i = 0; i < 5; ++i) sync.request(), sync.poll();
    EXPECT_EQ(target.started, 1) << "a second copy started while the first ran";
    target.end(ScriptedTarget::State::Done);
    sync.poll();
    EXPECT_EQ(target.started, 2);
    EXPECT_EQ(target.running, 1);
    target.end(ScriptedTarget::State::Done);
    sync.poll();
    sync.poll();
    EXPECT_EQ(target.started, 2);
    EXPECT_TRUE(sync.settled());
    EXPECT_EQ(linesContaining("Settings:"), 0) << "copies that went through are not logged";
}

TEST_F(SaveSyncTest, RefusedCopyIsLoggedAndRetriedAfterGrowingPauses) {
    sync.request();
    // Each refusal waits twice as long as the one before, up to the limit.
    const double pauses[] = {1, 2, 4, 8, 16, 30, 30};
    for (double pause : pauses) {
        target.end(ScriptedTarget::State::Refused, "QuotaExceededError");
        const int before = target.started;
        sync.poll();
        EXPECT_FALSE(sync.settled());
        now += pause - 0.01;
        sync.request();  // a commit meanwhile does not cut the pause short
        sync.poll();
        EXPECT_EQ(target.started, before) << "retried before its pause of " << pause << " s";
        now += 0.02;
        sync.poll();
        EXPECT_EQ(target.started, before + 1) << "not retried after its pause of " << pause << " s";
    }
    EXPECT_EQ(linesContaining("the browser refused to store the save (QuotaExceededError)"),
              int(std::size(pauses)));
    EXPECT_EQ(sync.refusalsInARow(), int(std::size(pauses)));

    target.end(ScriptedTarget::State::Done);
    sync.poll();
    EXPECT_TRUE(sync.settled());
    EXPECT_EQ(linesContaining("the browser stores the save again, after 7 refused copies"), 1);
    // The next refusal starts again from the shortest pause.
    sync.request();
    target.end(ScriptedTarget::State::Refused);
    sync.poll();
    EXPECT_EQ(linesContaining("(no reason given)"), 1);
    now += SaveSync::kFirstRetrySeconds;
    sync.poll();
    EXPECT_EQ(target.running, 1);
}

}  // namespace
}  // namespace busline
