/*
 * Runs a settings writer in a child process, kills it with SIGKILL at a chosen moment and checks
 * that the settings left on disk are ones the kill may leave. The child reports the values it sets
 * and its saves through a pipe, and the parent collects these records until the child is dead.
 * From their order and times it works out, key by key, which values are acceptable, then checks
 * the database with SQLite and reads it back through a fresh store. The two writers at the end,
 * one on autopilot and one following a script, play the game until they are killed.
 */
#include "KillCampaign.h"

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/ScenarioParser.h"
#include "app/ScenarioRunner.h"
#include "gameplay/Autopilot.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/SettingsStore.h"

namespace busline::killcampaign {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kSecond = 1'000'000'000;
// Exit codes of a writer that stops by itself.
constexpr int kBadScript = 6;

enum class Event : int32_t { Set, Saving, Saved };
// Sent through the pipe as raw bytes. Both ends are the same program after a fork, so the layout
// agrees. Strings travel as hashes because a record has a fixed size.
struct Record {
    Event event = Event::Set;
    int32_t isString = 0;
    int64_t nanos = 0;  // steady clock, shared by both processes
    int64_t value = 0;  // the integer, or the hash of the string
    char key[48] = {};
};
static_assert(sizeof(Record) <= PIPE_BUF, "records must reach the pipe whole");

int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The child's end: one record per event, written whole and at once, so that
// what the parent reads is exactly what happened before the kill.
class PipeObserver : public SettingsObserver {
public:
    explicit PipeObserver(int fd) : fd_(fd) {}
    void intSet(const std::string& key, int value) override { send(Event::Set, key, false, value); }
    void stringSet(const std::string& key, const std::string& value) override {
        send(Event::Set, key, true, hashOf(value));
    }
    void saving() override { send(Event::Saving, "", false, 0); }
    void saved() override { send(Event::Saved, "", false, 0); }

private:
    void send(Event event, const std::string& key, bool isString, int64_t value) {
        Record r;
        r.event = event;
        r.isString = isString;
        r.value = value;
        // At most 47 characters fit, which leaves at least one zero byte after the key for the
        // parent to find its end.
        if (key.size() >= sizeof r.key) _exit(4);  // the game's keys are short
        std::memcpy(r.key, key.data(), key.size());
        r.nanos = nowNanos();
        // A record that can't be written whole ends the child, since the parent would otherwise
        // judge the disk by an incomplete history.
        if (write(fd_, &r, sizeof r) != ssize_t(sizeof r)) _exit(3);
    }
    int fd_;
};

std::string describe(const StoredValue& v) {
    return v.isString ? "a string (hash " + std::to_string(v.value) + ")" : std::to_string(v.value);
}

// SQLite's own full check of the file as the kill left it; empty when sound.
std::string integrityProblem(const std::string& file) {
    sqlite3* db = nullptr;
    std::string problem;
    // Without the create flag a missing file is an error, not a new empty database. Write access
    // lets SQLite finish its own recovery, such as rolling back a journal the kill left behind,
    // before the check reads the file.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        problem = std::string("cannot open: ") + sqlite3_errmsg(db);
    } else {
        sqlite3_stmt* stmt = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(stmt, 0);
                result += std::string(text ? reinterpret_cast<const char*>(text) : "") + "; ";
            }
        } else {
            result = sqlite3_errmsg(db);
        }
        sqlite3_finalize(stmt);
        // Each row gets "; " added, so a sound file, which gives the single row "ok", reads "ok;
        // ". Several rows, no rows or an error message all count as a problem.
        if (result != "ok; ") problem = "integrity_check: " + result;
    }
    sqlite3_close(db);
    return problem;
}

}  // namespace

// Strings are compared by this hash on both sides, in the child's records and in what the store
// returns, so a change here keeps the two in step. The unsigned arithmetic wraps by design, and
// the result may be negative.
int64_t hashOf(const std::string& text) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return int64_t(h);
}

Outcome killOnce(const Round& round) {
    Outcome out;
    int fds[2];
    if (pipe(fds) != 0) {
        out.problems.push_back(std::string("pipe: ") + std::strerror(errno));
        return out;
    }
    const int64_t forkNanos = nowNanos();
    const pid_t pid = fork();
    if (pid < 0) {
        out.problems.push_back(std::string("fork: ") + std::strerror(errno));
        return out;
    }
    // The child never returns into the caller's code: it leaves by _exit, which skips the exit
    // handlers and buffered output it inherited from the parent. The observer is set before the
    // writer starts, so that no early value goes unreported.
    if (pid == 0) {
        close(fds[0]);
        Log::setEcho(false);
        Log::setSink(nullptr);
        static PipeObserver observer(fds[1]);
        SettingsStore::setObserver(&observer);
        round.writer(round.dir);
        _exit(5);  // a writer never ends by itself
    }
    close(fds[1]);

    std::vector<Record> records;
    std::string pending;
    // Takes in one chunk and returns false on a timeout, an error or the end of the pipe. A chunk
    // may stop in the middle of a record: of 8192 bytes, 113 records of 72 bytes use 8136, and the
    // other 56 wait in pending for the next read.
    auto readAvailable = [&](int timeoutMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[8192];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) return false;
        pending.append(buffer, size_t(n));
        size_t used = 0;
        for (; pending.size() - used >= sizeof(Record); used += sizeof(Record)) {
            Record r;
            std::memcpy(&r, pending.data() + used, sizeof r);
            records.push_back(r);
        }
        pending.erase(0, used);
        return true;
    };
    bool exited = false;
    // Reaps the child if it has ended, which is a problem in itself. Once this has returned true
    // the pid is no longer ours, so nothing may wait for it or signal it again; the exited flag
    // guards the later steps.
    auto childGone = [&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            out.problems.push_back(WIFEXITED(status) && WEXITSTATUS(status) == kBadScript
                                       ? "a line of the writer's script failed"
                                       : "the writer stopped by itself (status " +
                                             std::to_string(status) + ")");
        }
        return exited;
    };

    const auto firstValue = [&] {
        return std::find_if(records.begin(), records.end(),
                            [](const Record& r) { return r.event == Event::Set; });
    };
    // A loaded machine may be slow to start the writer: a round timed from its
    // first value waits for it, however long the machine takes, up to the
    // round's limit.
    int64_t from = forkNanos;
    bool neverSet = false;
    // The time comes from the child's own stamp on its first value, not from when the parent read
    // it, so a slow read doesn't move the kill.
    if (round.from == KillFrom::FirstValue) {
        const int64_t giveUp = nowNanos() + int64_t(round.firstValueTimeout * double(kSecond));
        while (firstValue() == records.end() && nowNanos() < giveUp && !childGone())
            readAvailable(5);
        if (firstValue() != records.end())
            from = firstValue()->nanos;
        else
            neverSet = !exited;
    }
    // A writer that set nothing gets a deadline already past, so the wait is skipped and it is
    // killed directly.
    const int64_t deadline = neverSet ? 0 : from + int64_t(round.killAfter * double(kSecond));
    while (!exited && nowNanos() < deadline) {
        const int64_t left = (deadline - nowNanos()) / 1'000'000;
        // Reading goes on during the wait, because a full pipe would block the child in its write.
        // The short timeout also lets the loop notice a child that ended early.
        readAvailable(int(std::clamp<int64_t>(left, 0, 5)));
        childGone();
    }
    if (round.killInsideSave && !exited) {
        // Only a save that is reported after the deadline counts, not those already read. If none
        // begins within half a second, the kill goes ahead anyway.
        const size_t seen = records.size();
        const int64_t giveUp = nowNanos() + kSecond / 2;
        bool saving = false;
        while (!saving && nowNanos() < giveUp) {
            readAvailable(1);
            for (size_t i = seen; i < records.size(); ++i)
                saving = saving || records[i].event == Event::Saving;
        }
    }
    // Read before the signal is sent, so the age of a value at the kill is not overstated and no
    // value is required too early.
    const int64_t killNanos = nowNanos();
    if (!exited) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Catches a writer that ended between the last check and the signal: its status then shows
        // an exit, not a kill.
        if (!WIFSIGNALED(status))
            out.problems.push_back("the writer stopped by itself (status " +
                                   std::to_string(status) + ")");
    }
    // The child is dead and reaped by now, so no more records can arrive, and what is still in the
    // pipe completes the history.
    while (readAvailable(0)) {
    }
    close(fds[0]);
    out.childSeconds = double(killNanos - forkNanos) / double(kSecond);
    if (firstValue() != records.end())
        out.firstValueSeconds = double(firstValue()->nanos - forkNanos) / double(kSecond);
    if (neverSet)
        out.problems.push_back("the writer set no value in " +
                               std::to_string(int(round.firstValueTimeout)) + " s");

    // Which value of each key had to be on disk: the newest set more than a
    // second before the kill, or before a save that returned.
    struct History {
        std::vector<std::pair<int64_t, StoredValue>> sets;  // nanos, value
        int required = -1;
    };
    std::map<std::string, History> keys;
    size_t lastSaved = 0;  // records before this index were saved
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].event == Event::Saved) lastSaved = i, ++out.saves;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.event != Event::Set) continue;
        ++out.valuesSet;
        History& h = keys[std::string(r.key, strnlen(r.key, sizeof r.key))];
        h.sets.emplace_back(r.nanos, StoredValue{r.isString != 0, r.value});
        // Records come in time order, so the last one to pass leaves its index. With a kill at
        // 12.0 s, a value set at 10.8 s is required; one set at 11.5 s is required only if a
        // finished save came after it.
        if (killNanos - r.nanos > kSecond || i < lastSaved) h.required = int(h.sets.size()) - 1;
    }

    const std::string file = (fs::path(round.dir) / "settings.db").string();
    std::error_code ec;
    out.fileExisted = fs::exists(file, ec);
    if (out.fileExisted) {
        out.integrityChecked = true;
        const std::string p = integrityProblem(file);
        out.integrityOk = p.empty();
        if (!out.integrityOk) out.problems.push_back(p);
    }

    // Cleared so that the warnings and errors read below come from this opening of the store
    // alone.
    Log::clear();
    {
        SettingsStore store(round.dir);
        if (!store.healthy())
            out.problems.push_back("the store opened unhealthy: " + store.notice());
        for (const LogLine& line : Log::lines())
            if (line.level == LogLevel::Error || line.level == LogLevel::Warning)
                out.problems.push_back("the store logged: " + line.text);

        // Keys known before the round are checked as well, so one the writer never touched must
        // still hold its old value.
        std::set<std::string> names;
        for (const auto& [k, v] : round.before) names.insert(k);
        for (const auto& [k, h] : keys) names.insert(k);
        for (const std::string& key : names) {
            const auto h = keys.find(key);
            const auto was = round.before.find(key);
            const bool isString =
                h != keys.end() ? h->second.sets.back().second.isString : was->second.isString;
            std::optional<StoredValue> now;
            if (store.hasKey(key))
                now = isString ? StoredValue{true, hashOf(store.getString(key))}
                               : StoredValue{false, store.getInt(key)};
            if (now) out.after[key] = *now;

            std::vector<StoredValue> allowed;
            bool absentAllowed = false;
            // With values 1, 2 and 3 set and 2 required, the store may hold 2 or 3; holding 1, or
            // nothing, is a loss.
            if (h != keys.end() && h->second.required >= 0) {
                ++out.mustSurvive;
                const auto& sets = h->second.sets;
                out.newestRequired[key] = sets[size_t(h->second.required)].second.value;
                for (size_t j = size_t(h->second.required); j < sets.size(); ++j)
                    allowed.push_back(sets[j].second);
            } else {
                // Nothing had to reach the disk yet, so the value from before the round and any
                // value set during it are all acceptable. The key may be missing only if it had no
                // value before.
                if (was != round.before.end())
                    allowed.push_back(was->second);
                else
                    absentAllowed = true;
                if (h != keys.end())
                    for (const auto& s : h->second.sets) allowed.push_back(s.second);
            }
            if (h != keys.end()) out.newestSet[key] = h->second.sets.back().second.value;
            const bool ok = now ? std::find(allowed.begin(), allowed.end(), *now) != allowed.end()
                                : absentAllowed;
            if (ok) continue;
            std::ostringstream why;
            why << "\"" << key << "\" holds " << (now ? describe(*now) : "nothing");
            if (h != keys.end() && h->second.required >= 0) {
                const auto& [nanos, value] = h->second.sets[size_t(h->second.required)];
                why << ", but " << describe(value) << " was set "
                    << double(killNanos - nanos) / double(kSecond) << " s before the kill";
            } else {
                why << ", a value the game never set";
            }
            out.problems.push_back(why.str());
        }
    }
    // Looked for after the store has been opened, so a file set aside by that opening is found as
    // well as one set aside by the writer.
    for (const auto& item : fs::directory_iterator(round.dir, ec))
        if (item.path().filename().string().find("damaged") != std::string::npos)
            out.problems.push_back("moved aside: " + item.path().string());
    return out;
}

// Never returns, as killOnce expects. The store is made before the engine and set as current, so
// it is in place when the engine starts and outlives it.
void playAutopilot(const std::string& dir) {
    Autopilot::setRequested(true);
    SettingsStore store(dir);
    SettingsStore::setCurrent(&store);
    EngineOptions options;
    options.headless = true;
    options.dataDir = dir;
    Engine engine(options);
    engine.loadNow("OpenWorldBus");
    for (;;) engine.frame();
}

void playFirstLaunch(const std::string& dir, const std::string& script) {
    std::ifstream in(script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    SettingsStore store(dir);
    SettingsStore::setCurrent(&store);
    Random::seed(1);
    EngineOptions options;
    options.headless = true;
    options.dataDir = dir;
    Engine engine(options);
    registerScenarioGlobals();
    const ScenarioScript parsed = parseScenario(text.str(), isRegisteredScenarioCommand);
    // A script that no longer drives the wizard would leave nothing to check:
    // the child stops, and the round fails, at its first bad line.
    if (!in || !parsed.errors.empty()) _exit(kBadScript);
    ScenarioRunner runner(engine, script, [](const std::string&) {});

    // Frames at the pace of a real game: the store sees real seconds pass
    // between a player's clicks.
    auto next = Clock::now();
    auto frame = [&] {
        engine.frame();
        // Steps from the previous due time, not from now, so a slow frame is made up by shorter
        // sleeps. After one of 50 ms, quick frames follow without a pause until the schedule is
        // met.
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    };
    // Waits are run here and not by the runner, so that their frames keep the real pace: "frames
    // 30" takes about half a second. Any other line goes to the runner, and a non-empty answer
    // from it ends the child as a failed script.
    for (const ScenarioLine& line : parsed.lines) {
        if (line.word(0) == "wait") {
            const double start = engine.unscaledTime();
            const double seconds = std::atof(line.word(1).c_str());
            while (engine.unscaledTime() - start + 1e-9 < seconds) frame();
        } else if (line.word(0) == "frames") {
            for (int n = std::atoi(line.word(1).c_str()); n > 0; --n) frame();
        } else if (!runner.runLine(line).empty()) {
            _exit(kBadScript);
        }
    }
    // Keeps the game running after the last line, so that the kill can still come at any later
    // moment; returning would count as the writer stopping by itself.
    for (;;) frame();
}

}  // namespace busline::killcampaign
