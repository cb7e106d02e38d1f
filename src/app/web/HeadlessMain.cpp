// The autopilot plays missions with no display and no renderer, for a quick
// check of the browser build's game code under node:
//   node busline_headless.js [--missions N] [--seconds N] [--data-dir DIR]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gameplay/Autopilot.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"

int main(int argc, char** argv) {
    using namespace busline;
    int missions = 1;
    double seconds = 600;
    std::string dataDir = "busline-headless-data";
    // Options are read as name and value pairs: a last name without a value is ignored, and an
    // unknown name is skipped along with its value. atoi turns text that is not a number into 0,
    // and a target of 0 missions counts as reached.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--missions")
            missions = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (a == "--data-dir")
            dataDir = argv[i + 1];
    }
    std::printf("busline %s headless\n", build::version);
    Autopilot::setRequested(true);
    SettingsStore store(dataDir);
    SettingsStore::setCurrent(&store);
    int completed = 0;
    {
        // This inner scope destroys the engine while the store is still the current one.
        EngineOptions opt;
        opt.headless = true;
        Engine engine(opt);
        engine.loadNow("OpenWorldBus");
        const double frame = engine.options().frameSeconds;
        double t = 0;
        // t adds up simulated time, not clock time: at a frame of 0.02 s, 600 seconds would take
        // about 30000 frames, run as fast as they compute.
        for (; t < seconds && !engine.quitRequested(); t += frame) {
            engine.frame(frame);
            if (Autopilot::totals().missions >= missions) break;
        }
        completed = Autopilot::totals().missions;
        Log::info("Headless run ended after " + std::to_string(int(t)) + " s, " +
                  std::to_string(completed) + " missions, TotalCash " +
                  std::to_string(store.getInt("TotalCash", 0)));
    }
    // Cleared before the local store is destroyed, so no dangling pointer stays current.
    SettingsStore::setCurrent(nullptr);
    return completed >= missions ? 0 : 1;
}
