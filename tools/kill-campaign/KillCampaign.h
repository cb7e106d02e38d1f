#pragma once
// Kills a process that writes the settings store with SIGKILL and checks what
// the store holds afterwards: that it opens, healthy, with nothing moved aside
// and nothing logged as an error; that SQLite's integrity_check passes; and that
// no value is lost that was saved, or set more than a second before the kill.
//
// The writer runs in a forked child. The store's observer reports every value
// the child sets and every save that returned, over a pipe, with the time on
// the steady clock that both processes share; the parent decides after the
// kill which values had to survive.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace busline::killcampaign {

// A value as the store holds it; strings by a hash of their bytes.
struct StoredValue {
    bool isString = false;
    int64_t value = 0;
    bool operator==(const StoredValue&) const = default;
};
using StoreContents = std::map<std::string, StoredValue>;

// When the time to the kill starts: at the fork, or at the first value the
// writer sets (a loaded machine may take long to get there).
enum class KillFrom { Fork, FirstValue };

struct Round {
    std::string dir;
    // Runs in the child until the kill; the observer is in place when it starts.
    std::function<void(const std::string& dir)> writer;
    double killAfter = 1.0;  // seconds, counted from `from`
    KillFrom from = KillFrom::Fork;
    // How long a round timed from the first value waits for it. A writer that
    // sets nothing in that time fails the round: a kill then would test nothing.
    double firstValueTimeout = 20.0;
    // After `killAfter`, wait for the next save to start and kill inside it.
    bool killInsideSave = false;
    // What the folder held before the round, as the last check read it.
    StoreContents before;
};

struct Outcome {
    std::vector<std::string> problems;  // empty when the round passed
    StoreContents after;                // what the store holds after the kill
    double childSeconds = 0;            // from the fork to the kill
    double firstValueSeconds = -1;      // from the fork to the first value; -1: none
    bool fileExisted = false;           // the kill came after the store file was made
    bool integrityChecked = false;      // and whether it passed
    bool integrityOk = false;
    int valuesSet = 0;
    int mustSurvive = 0;  // keys whose value had to be on disk
    int saves = 0;        // saves that returned before the kill
    // The newest value of each key that had to survive, and the newest set at all.
    std::map<std::string, int64_t> newestRequired, newestSet;
};

// Starts the writer, kills it and checks the store.
Outcome killOnce(const Round& round);

// The game's own writers.
// The headless game with the autopilot playing missions, as fast as it goes.
void playAutopilot(const std::string& dir);
// A first launch: the bootstrap, splash and profile wizard driven by the
// scenario script at `script`, at the pace of a real 60 frames a second, then
// the game idling on wherever the script left it.
void playFirstLaunch(const std::string& dir, const std::string& script);

// The hash strings are compared by.
int64_t hashOf(const std::string& text);

}  // namespace busline::killcampaign
