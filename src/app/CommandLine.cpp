/*
 * Reads the command line and runs what it asks for: the scenario or screenshot command when that
 * is the first word, otherwise the game in a window or headless. A headless run steps the engine
 * by a fixed frame time until the time limit, a mission count, a quit request or a failure ends
 * it; with a soak report it then checks the totals and prints a verdict. The settings store is
 * shared through a current pointer during the run. A headless run returns 0 for success and 1 for
 * failure, and a bad argument returns 2.
 */
#include "app/CommandLine.h"
#include "app/Arguments.h"
#include "app/Screenshot.h"
#include "app/Window.h"

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gameplay/Autopilot.h"
#include "traffic/RuleBook.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"

namespace busline {

int runScenarioCommand(const std::vector<std::string>& args);

namespace {
// The second number in statm is the resident size in pages, and a page is counted as 4 kB: 25000
// pages give 100000 kB. The result is 0 when the file cannot be opened or read.
long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

void usage() {
    std::puts(
        "usage: busline [--version] [--headless] [--seconds N] [--data-dir DIR]\n"
        "               [--autopilot [--missions N] [--shots DIR] [--soak-report]]\n"
        "       busline scenario [--data-dir DIR] [--screenshot FILE.png] FILE...\n"
        "       busline screenshot --scene NAME --frames N --size WxH --out FILE.png");
}

// Returns the exit code, so that the parsing loop can complain and leave in one statement.
int badArgument(const std::string& why) {
    std::fprintf(stderr, "busline: %s\n", why.c_str());
    usage();
    return 2;
}
}  // namespace

int runCommandLine(int argc, char** argv) {
    // Past a file-size limit a write then fails and is reported (a screenshot,
    // the store) instead of the kernel stopping the game.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "scenario")
        return runScenarioCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "screenshot")
        return runScreenshotCommand({args.begin() + 1, args.end()});
    bool headless = false;
    // Negative means not given, and the headless run then lasts 8 seconds.
    double seconds = -1;
    std::string dataDir;
    bool autopilot = false, soakReport = false;
    int missions = 0;
    std::string shotsDir;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--headless")
            headless = true;
        else if (a == "--seconds" && i + 1 < args.size()) {
            // `a` stays bound to the option's own element, so moving `i` on to the value does not
            // change the name used in the complaint.
            if (const std::string err = parseSecondsArgument(a, args[++i], 1e9, seconds);
                !err.empty())
                return badArgument(err);
        } else if (a == "--data-dir" && i + 1 < args.size())
            dataDir = args[++i];
        else if (a == "--autopilot")
            autopilot = true;
        else if (a == "--soak-report")
            soakReport = true;
        else if (a == "--missions" && i + 1 < args.size()) {
            int64_t n = 0;
            if (const std::string err = parseWholeArgument(a, args[++i], 0, 1'000'000, n);
                !err.empty())
                return badArgument(err);
            missions = int(n);
        } else if (a == "--shots" && i + 1 < args.size())
            shotsDir = args[++i];
        else if (a == "--version")
            return std::printf("busline %s\n", build::version), 0;
        else if (a == "--help" || a == "-h")
            return usage(), 0;
        else {
            // An option that needs a value also ends up here when it is the last word, because its
            // branch asks for a following argument.
            std::fprintf(stderr, "busline: unknown argument %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    Autopilot::setRequested(autopilot);
    Autopilot::setShotsFolder(shotsDir);
    // The store is a local object, so each way out below sets the current pointer back to null
    // before the store is destroyed.
    SettingsStore store(dataDir.empty() ? SettingsStore::defaultDirectory() : dataDir);
    SettingsStore::setCurrent(&store);
    // The window is given only the time limit and the data folder; the mission count and the soak
    // report are used by the headless run alone.
    if (!headless) {
        WindowOptions wo;
        wo.seconds = seconds;
        wo.dataDir = dataDir;
        const int rc = runWindow(wo);
        SettingsStore::setCurrent(nullptr);
        return rc;
    }
    EngineOptions opt;
    opt.headless = true;
    Engine engine(opt);
    // The autopilot plays the missions, so it starts in the gameplay scene.
    if (autopilot)
        engine.loadNow("OpenWorldBus");
    else
        engine.loadNow(0);
    // A run on scenes that do not load plays nothing: it must not end as if
    // it had played.
    const auto sceneFailed = [&] {
        std::fprintf(stderr, "busline: a scene did not load, the headless run stops: %s\n",
                     engine.sceneError().c_str());
        SettingsStore::setCurrent(nullptr);
        return 1;
    };
    if (engine.failedLoads() > 0) return sceneFailed();
    const double frame = engine.options().frameSeconds;
    const double total = seconds < 0 ? 8.0 : seconds;
    const long startRss = soakReport ? residentKilobytes() : 0;
    long peakRss = startRss, rssAtTenMinutes = 0;
    // Read after the first scene has loaded, so the cash check at the end covers only what changes
    // while frames run.
    const int startCash = store.getInt("TotalCash", 0);
    double nextSample = 600;
    double played = 0;
    // A long run that stops completing missions has failed, whatever it goes
    // on to do: the bus stands somewhere, and the report says where and why.
    constexpr double kMissionDrought = 600;
    double lastMissionAt = 0;
    int missionsSeen = 0;
    std::string drought;
    // `t` is the time at the start of a frame and `played` the time at its end: with frames of
    // 0.25 s and a total of 1, four frames run and `played` ends at 1.
    for (double t = 0; t < total && !engine.quitRequested(); t += frame) {
        played = t + frame;
        engine.frame(frame);
        // A scene can also be loaded in the middle of a run, so the check is repeated after each
        // frame.
        if (engine.failedLoads() > 0) return sceneFailed();
        // A mission count of 0 sets no limit.
        if (missions > 0 && Autopilot::totals().missions >= missions) break;
        if (Autopilot::totals().missions != missionsSeen) {
            missionsSeen = Autopilot::totals().missions;
            lastMissionAt = played;
        }
        // With the last mission at 1200 s, the run stops once `played` reaches 1800. It leaves the
        // loop instead of returning, so the report is still printed, with this text as its first
        // fault.
        if (soakReport && played - lastMissionAt >= kMissionDrought) {
            char buf[128];
            if (missionsSeen == 0)
                std::snprintf(buf, sizeof buf,
                              "no mission completed in the first %.0f s of game time",
                              played - lastMissionAt);
            else
                std::snprintf(buf, sizeof buf,
                              "no mission completed for %.0f s of game time after mission %d "
                              "at %.0f s",
                              played - lastMissionAt, missionsSeen, lastMissionAt);
            drought = buf;
            const std::string status = Autopilot::status();
            if (!status.empty()) drought += "; autopilot " + status;
            break;
        }
        // Samples are taken on the first frame at or past 600 s, 1200 s and so on. The first is
        // kept as the ten-minute figure, which stays 0 in a shorter run.
        if (soakReport && t >= nextSample) {
            const long rss = residentKilobytes();
            peakRss = std::max(peakRss, rss);
            if (rssAtTenMinutes == 0) rssAtTenMinutes = rss;
            std::printf("soak: %6.0f s game time, %d missions, RSS %ld kB\n", t,
                        Autopilot::totals().missions, rss);
            // Without the flush, output sent to a file or pipe could stay buffered for much of a
            // long run.
            std::fflush(stdout);
            nextSample += 600;
        }
    }
    Log::info("Headless run ended after " + std::to_string(int(played)) + " s");
    if (soakReport) {
        const auto& s = Autopilot::totals();
        const auto& fines = RuleBook::totals();
        const int endCash = store.getInt("TotalCash", 0);
        const long endRss = residentKilobytes();
        std::printf(
            "soak report: %.0f s of game time\n"
            "  missions completed   %d (boardings %d, scene loads %d, stuck recoveries %d)\n"
            "  payouts checked      %d, mismatches %d\n"
            "  rewards paid         %lld, fuel bought %d times for %lld\n"
            "  restarts for fuel    %d, ran dry %d times\n"
            "  fines                %d, asking %lld, taking %lld\n"
            "  TotalCash            %d -> %d (difference %d)\n"
            "  RSS start %ld kB, at 10 min %ld kB, end %ld kB, peak %ld kB\n",
            played, s.missions, s.boardings, s.sceneLoads, s.stuckRecoveries, s.payoutsChecked,
            s.payoutMismatches, s.rewardsPaid, s.refuels, s.fuelSpent, s.restarts, s.ranDry,
            fines.fines, fines.asked, fines.taken, startCash, endCash, endCash - startCash,
            startRss, rssAtTenMinutes, endRss, peakRss);
        // Faults are collected, not returned one at a time, so a failed run lists each check that
        // went wrong.
        std::vector<std::string> faults;
        if (!drought.empty()) faults.push_back(drought);
        // A drought already explains why no mission was completed, so this message is added only
        // without one.
        if (s.missions == 0 && drought.empty()) faults.push_back("no mission completed");
        if (s.payoutMismatches > 0) faults.push_back("a drop-off paid the wrong reward");
        // Starting at 500 with 300 in rewards, 50 spent on fuel and 20 taken in fines, the run
        // must end at 730: the change of 230 equals 300 - 50 - 20. Cash that moves in any other
        // way fails the run.
        if ((endCash - startCash) != s.rewardsPaid - s.fuelSpent - fines.taken)
            faults.push_back("TotalCash does not match rewards less fuel and fines");
        if (s.ranDry > 0) faults.push_back("the bus ran out of fuel");
        for (const std::string& f : faults) std::printf("soak FAILED: %s\n", f.c_str());
        const bool ok = faults.empty();
        if (ok) std::printf("soak passed\n");
        SettingsStore::setCurrent(nullptr);
        return ok ? 0 : 1;
    }
    SettingsStore::setCurrent(nullptr);
    return 0;
}

}  // namespace busline
