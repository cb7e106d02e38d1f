// Kills a writing game with SIGKILL, again and again, and checks that nothing
// it saved, and nothing it set more than a second before the kill, is lost.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/SettingsStore.h"

namespace busline {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCounterKeys = 8;

// What the writer tells the test, one record per event.
enum class Event : int32_t { Set, Saving, Saved };
struct Record {
    Event event;
    int32_t seq;
    int64_t nanos;  // steady clock, shared by both processes
};
static_assert(sizeof(Record) <= PIPE_BUF, "records must reach the pipe whole");

int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

std::string stringFor(int seq) {
    return "cash-" + std::to_string(seq) + std::string(size_t(seq % 97), '~');
}

void report(int fd, Event event, int seq) {
    const Record record{event, seq, nowNanos()};
    if (write(fd, &record, sizeof record) != ssize_t(sizeof record)) _exit(3);
}

// The child: a game loop that counts up every frame, sets every key to the
// count and, when `saves` is on, saves now and then. It runs until killed.
[[noreturn]] void runWriter(const std::string& dir, int fd, bool saves, unsigned seed) {
    Log::setEcho(false);
    std::mt19937 random(seed);
    SettingsStore store(dir);
    int seq = store.getInt("k0");
    for (;;) {
        ++seq;
        for (int k = 0; k < kCounterKeys; ++k) store.setInt("k" + std::to_string(k), seq);
        store.setString("s", stringFor(seq));
        report(fd, Event::Set, seq);
        if (saves && random() % 6 == 0) {
            report(fd, Event::Saving, seq);
            store.save();
            report(fd, Event::Saved, seq);
        }
        store.flushIfDue();
        usleep(useconds_t(300 + random() % 1200));
    }
}

struct Round {
    bool saves;
    bool killOnSave;  // kill the moment a save starts, to land inside the commit
};

TEST(SettingsStoreCrashTest, KilledWriterLosesNothingSavedOrOlderThanOneSecond) {
    std::string pattern = (fs::temp_directory_path() / "busline-crash-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    Log::setEcho(false);

    unsigned seed = std::random_device{}();
    if (const char* env = std::getenv("BUSLINE_CRASH_SEED"))
        seed = unsigned(std::strtoul(env, nullptr, 10));
    SCOPED_TRACE("BUSLINE_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    const std::vector<Round> rounds = {{false, false}, {true, false}, {true, true},
                                       {false, false}, {true, true},  {true, false}};
    int lastPersisted = 0;
    for (size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE("round " + std::to_string(r));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const unsigned childSeed = unsigned(random());
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFds[0]);
            runWriter(dir, pipeFds[1], rounds[r].saves, childSeed);
        }
        close(pipeFds[1]);

        std::vector<Record> records;
        std::string pending;
        auto readAvailable = [&](int timeoutMs) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) return false;
            char buffer[4096];
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0) return false;
            pending.append(buffer, size_t(n));
            size_t used = 0;
            for (; pending.size() - used >= sizeof(Record); used += sizeof(Record)) {
                Record record;
                std::memcpy(&record, pending.data() + used, sizeof record);
                records.push_back(record);
            }
            pending.erase(0, used);
            return true;
        };

        // A loaded machine may be slow to start the writer: the round is timed
        // from its first value, long enough that values set without save had
        // to reach the disk.
        const auto startBy = Clock::now() + std::chrono::seconds(20);
        while (records.empty() && Clock::now() < startBy) readAvailable(5);
        const auto deadline = Clock::now() + std::chrono::milliseconds(1100 + random() % 400);
        while (Clock::now() < deadline) readAvailable(5);
        if (rounds[r].killOnSave) {
            const size_t seen = records.size();
            const auto giveUp = Clock::now() + std::chrono::milliseconds(500);
            bool saving = false;
            while (!saving && Clock::now() < giveUp) {
                readAvailable(1);
                for (size_t i = seen; i < records.size(); ++i)
                    saving = saving || records[i].event == Event::Saving;
            }
        }
        const int64_t killNanos = nowNanos();
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own, status " << status;
        while (readAvailable(0)) {
        }
        close(pipeFds[0]);

        int lastSet = 0;
        int lastSaved = 0;
        int oldEnough = 0;  // the newest value set more than a second before the kill
        for (const Record& record : records) {
            if (record.event == Event::Set) {
                lastSet = record.seq;
                if (killNanos - record.nanos > 1'000'000'000) oldEnough = record.seq;
            }
            if (record.event == Event::Saved) lastSaved = record.seq;
        }
        ASSERT_GT(oldEnough, lastPersisted) << "the round was too short to test anything";

        Log::clear();
        SettingsStore store(dir);
        EXPECT_TRUE(store.healthy());
        for (const LogLine& line : Log::lines())
            EXPECT_NE(line.level, LogLevel::Error) << line.text;
        const int persisted = store.getInt("k0");
        EXPECT_GE(persisted, lastSaved) << "a saved value was lost";
        EXPECT_GE(persisted, oldEnough) << "a value older than one second was lost";
        EXPECT_LE(persisted, lastSet);
        // One write carries a whole frame's values: after the kill they still agree.
        for (int k = 1; k < kCounterKeys; ++k)
            EXPECT_EQ(store.getInt("k" + std::to_string(k), -1), persisted) << k;
        EXPECT_EQ(store.getString("s"), stringFor(persisted));
        lastPersisted = persisted;
    }
    for (const auto& item : fs::directory_iterator(dir))
        EXPECT_EQ(item.path().filename().string().find("damaged"), std::string::npos)
            << item.path();

    std::error_code ec;
    fs::remove_all(dir, ec);
    Log::setEcho(true);
}

}  // namespace
}  // namespace busline
