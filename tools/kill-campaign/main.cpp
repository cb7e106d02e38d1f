// busline-kill-campaign: kills the game with SIGKILL at random moments, again
// and again, while the autopilot plays and during first launches through the
// profile wizard, and checks after every kill that the settings store opens,
// passes integrity_check and has lost nothing saved or set more than a second
// before the kill. Prints the figures; exits 1 on any lost value or damage.
//
//   busline-kill-campaign [--minutes M] [--kills N] [--seed S] [--verbose]
//
// It stops after M minutes (30 by default) or N kills, whichever comes first.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "KillCampaign.h"
#include "platform/Log.h"

using namespace busline;
using namespace busline::killcampaign;
namespace fs = std::filesystem;

namespace {

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out) && out >= 0;
}

struct Tally {
    int kills = 0, failed = 0, beforeFile = 0, beforeValue = 0, integrity = 0, integrityOk = 0,
        mustSurvive = 0, valuesSet = 0, saves = 0;
    double shortest = 1e9, longest = 0;
};

}  // namespace

int main(int argc, char** argv) {
    double minutes = 30, kills = 1e9, seedValue = -1;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        double* target = a == "--minutes" ? &minutes
                         : a == "--kills" ? &kills
                         : a == "--seed"  ? &seedValue
                                          : nullptr;
        if (target && i + 1 < argc && number(argv[i + 1], *target)) {
            ++i;
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            std::fprintf(stderr,
                         "usage: busline-kill-campaign [--minutes M] [--kills N] [--seed S] "
                         "[--verbose]\n");
            return 2;
        }
    }
    const uint64_t seed = seedValue >= 0 ? uint64_t(seedValue) : std::random_device{}();
    Log::setEcho(false);
    std::string work = (fs::temp_directory_path() / "busline-kill-XXXXXX").string();
    if (!mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string script =
        std::string(BUSLINE_SOURCE_DIR) + "/tools/kill-campaign/first_launch.scenario";
    std::printf("kill campaign: up to %.1f min, seed %llu, work folder %s\n", minutes,
                (unsigned long long)seed, work.c_str());
    std::fflush(stdout);

    std::mt19937_64 random(seed);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(minutes * 60);
    const std::string playing = work + "/playing";
    StoreContents kept;  // what the playing folder holds, round after round
    Tally tally[2];      // autopilot, first launch
    int firstCash = -1, lastCash = 0;
    int round = 0;
    while (std::chrono::steady_clock::now() < end && tally[0].kills + tally[1].kills < kills) {
        const bool firstLaunch = random() % 2 == 1;
        Round r;
        if (firstLaunch) {
            // Every first launch starts from an empty folder, and may be killed
            // before the store is even made.
            r.dir = work + "/first-" + std::to_string(round);
            r.writer = [&script](const std::string& dir) { playFirstLaunch(dir, script); };
            // Some kills land while the store file is being made, some inside
            // one of the wizard's saves.
            const unsigned kind = unsigned(random() % 8);
            r.killAfter =
                std::uniform_real_distribution<double>(0.0, kind == 0 ? 0.25 : 30.0)(random);
            r.killInsideSave = kind == 1 || kind == 2;
        } else {
            r.dir = playing;
            r.writer = playAutopilot;
            r.killAfter = std::uniform_real_distribution<double>(0.2, 12.0)(random);
            r.before = kept;
        }
        const Outcome o = killOnce(r);
        Tally& t = tally[firstLaunch ? 1 : 0];
        ++t.kills;
        t.failed += !o.problems.empty();
        t.beforeFile += !o.fileExisted;
        t.beforeValue += o.valuesSet == 0;
        t.integrity += o.integrityChecked;
        t.integrityOk += o.integrityOk;
        t.mustSurvive += o.mustSurvive;
        t.valuesSet += o.valuesSet;
        t.saves += o.saves;
        t.shortest = std::min(t.shortest, o.childSeconds);
        t.longest = std::max(t.longest, o.childSeconds);
        if (!firstLaunch) {
            kept = o.after;
            const auto cash = o.after.find("TotalCash");
            if (cash != o.after.end()) {
                if (firstCash < 0) firstCash = int(cash->second.value);
                lastCash = int(cash->second.value);
            }
        }
        if (verbose || !o.problems.empty()) {
            std::printf(
                "kill %d (%s) after %.2f s, first value after %.2f s: %d values set, %d had to "
                "survive, %s\n",
                round + 1, firstLaunch ? "first launch" : "autopilot", o.childSeconds,
                o.firstValueSeconds, o.valuesSet, o.mustSurvive,
                o.problems.empty() ? "ok" : "FAILED");
            for (const std::string& p : o.problems) std::printf("    %s\n", p.c_str());
            std::fflush(stdout);
        }
        if (firstLaunch && o.problems.empty()) fs::remove_all(r.dir);
        ++round;
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int failed = 0;
    std::printf("kill campaign: %d kills in %.1f min\n", round, took / 60);
    const char* names[2] = {"autopilot", "first launch"};
    for (int i = 0; i < 2; ++i) {
        const Tally& t = tally[i];
        failed += t.failed;
        std::printf(
            "  %-13s %4d kills, %.2f-%.2f s after the start: %d before the game set a value, %d "
            "before the store file existed\n"
            "                integrity_check passed %d of %d; %d values set, %d saves returned;\n"
            "                %d keys had to survive a kill, rounds with a loss or damage: %d\n",
            names[i], t.kills, t.kills ? t.shortest : 0.0, t.longest, t.beforeValue, t.beforeFile,
            t.integrityOk, t.integrity, t.valuesSet, t.saves, t.mustSurvive, t.failed);
    }
    if (firstCash >= 0)
        std::printf(
            "  TotalCash in the playing folder: %d after the first kill, %d after the last\n",
            firstCash, lastCash);
    std::printf("kill campaign %s (seed %llu)\n", failed == 0 ? "passed" : "FAILED",
                (unsigned long long)seed);
    if (failed == 0) fs::remove_all(work);
    return failed == 0 ? 0 : 1;
}
