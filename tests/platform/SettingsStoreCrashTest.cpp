// Kills a writing game with SIGKILL, again and again, and checks that nothing
// it saved, and nothing it set more than a second before the kill, is lost, and
// that the store opens sound every time. The checks are the kill campaign's
// (tools/kill-campaign), which runs the same rounds for half an hour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "KillCampaign.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"

namespace busline {
namespace {
namespace fs = std::filesystem;
using namespace killcampaign;

constexpr int kCounterKeys = 8;

std::string stringFor(int seq) {
    return "cash-" + std::to_string(seq) + std::string(size_t(seq % 97), '~');
}

// A game loop that counts up every frame, sets every key to the count and, when
// `saves` is on, saves now and then. It runs until killed.
[[noreturn]] void countForever(const std::string& dir, bool saves, unsigned seed) {
    std::mt19937 random(seed);
    SettingsStore store(dir);
    int seq = store.getInt("k0");
    for (;;) {
        ++seq;
        for (int k = 0; k < kCounterKeys; ++k) store.setInt("k" + std::to_string(k), seq);
        store.setString("s", stringFor(seq));
        if (saves && random() % 6 == 0) store.save();
        store.flushIfDue();
        usleep(useconds_t(300 + random() % 1200));
    }
}

class SettingsStoreCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "busline-crash-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        Log::setEcho(false);
        seed = std::random_device{}();
        if (const char* env = std::getenv("BUSLINE_CRASH_SEED"))
            seed = unsigned(std::strtoul(env, nullptr, 10));
        random.seed(seed);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
        Log::setEcho(true);
    }
    double between(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    }
    std::string dir;
    unsigned seed = 0;
    std::mt19937 random;
};

TEST_F(SettingsStoreCrashTest, KilledWriterLosesNothingSavedOrOlderThanOneSecond) {
    SCOPED_TRACE("BUSLINE_CRASH_SEED=" + std::to_string(seed));
    struct Kill {
        bool saves;
        bool insideSave;  // the moment a save starts, to land inside the commit
    };
    const std::vector<Kill> kills = {{false, false}, {true, false}, {true, true},
                                     {false, false}, {true, true},  {true, false}};
    StoreContents kept;
    int64_t lastPersisted = 0;
    for (size_t i = 0; i < kills.size(); ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        Round round;
        round.dir = dir;
        const bool saves = kills[i].saves;
        const unsigned childSeed = unsigned(random());
        round.writer = [saves, childSeed](const std::string& d) {
            countForever(d, saves, childSeed);
        };
        // Timed from the writer's first value, long enough that values set
        // without save had to reach the disk.
        round.from = KillFrom::FirstValue;
        round.killAfter = between(1.1, 1.5);
        round.killInsideSave = kills[i].insideSave;
        round.before = kept;
        const Outcome o = killOnce(round);
        for (const std::string& problem : o.problems) ADD_FAILURE() << problem;
        ASSERT_GT(o.newestRequired.count("k0") ? o.newestRequired.at("k0") : 0, lastPersisted)
            << "the round was too short to test anything";
        ASSERT_TRUE(o.after.count("k0"));
        const int64_t persisted = o.after.at("k0").value;
        // One write carries a whole frame's values: after the kill they still agree.
        for (int k = 1; k < kCounterKeys; ++k)
            EXPECT_EQ(o.after.at("k" + std::to_string(k)).value, persisted) << k;
        EXPECT_EQ(o.after.at("s"), (StoredValue{true, hashOf(stringFor(int(persisted)))}));
        kept = o.after;
        lastPersisted = persisted;
    }
}

// A few rounds of the campaign with the game itself: the autopilot playing on
// one save, and first launches through the profile wizard, one of them killed
// while the store is being made.
TEST_F(SettingsStoreCrashTest, KilledGameLosesNothingWhilePlayingOrOnFirstLaunch) {
    SCOPED_TRACE("BUSLINE_CRASH_SEED=" + std::to_string(seed));
    const std::string script =
        std::string(BUSLINE_SOURCE_DIR) + "/tools/kill-campaign/first_launch.scenario";
    // Rounds that must find something to lose are timed from the game's first
    // value, not from the start: a loaded machine may take long to load the city
    // or to finish the first mission, and the round waits for it (a minute and
    // more) instead of guessing how long that takes.
    constexpr double kFirstValueTimeout = 90;
    StoreContents kept;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("playing, kill " + std::to_string(i));
        Round round;
        round.dir = dir + "/playing";
        round.writer = playAutopilot;
        round.from = KillFrom::FirstValue;
        round.firstValueTimeout = kFirstValueTimeout;
        round.killAfter = between(1.2, 2.5);
        round.before = kept;
        const Outcome o = killOnce(round);
        for (const std::string& problem : o.problems) ADD_FAILURE() << problem;
        EXPECT_GT(o.mustSurvive, 0) << "the autopilot earned nothing to lose";
        kept = o.after;
    }

    // One launch killed while the store is being made, one in the wizard: a
    // second or more after its first value, inside the next save.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("first launch, kill " + std::to_string(i));
        Round round;
        round.dir = dir + "/first-" + std::to_string(i);
        round.writer = [&script](const std::string& d) { playFirstLaunch(d, script); };
        if (i == 0) {
            round.killAfter = between(0.0, 0.25);
        } else {
            round.from = KillFrom::FirstValue;
            round.firstValueTimeout = kFirstValueTimeout;
            round.killAfter = between(1.2, 3.0);
            round.killInsideSave = true;
        }
        const Outcome o = killOnce(round);
        for (const std::string& problem : o.problems) ADD_FAILURE() << problem;
        if (i == 1) {
            EXPECT_GT(o.mustSurvive, 0) << "the first launch set nothing to lose";
        }
    }
}

}  // namespace
}  // namespace busline
