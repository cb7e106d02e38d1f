#include "app/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"

namespace busline {

int runScenarioCommand(const std::vector<std::string>& args);

namespace {
void usage() {
    std::puts(
        "usage: busline [--headless] [--seconds N] [--data-dir DIR]\n"
        "       busline scenario [--data-dir DIR] FILE...");
}
}  // namespace

int runCommandLine(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "scenario") return runScenarioCommand({args.begin() + 1, args.end()});
    bool headless = false;
    double seconds = -1;
    std::string dataDir;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--headless") headless = true;
        else if (a == "--seconds" && i + 1 < args.size()) seconds = std::atof(args[++i].c_str());
        else if (a == "--data-dir" && i + 1 < args.size()) dataDir = args[++i];
        else if (a == "--help" || a == "-h") return usage(), 0;
        else {
            std::fprintf(stderr, "busline: unknown argument %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    SettingsStore store(dataDir.empty() ? SettingsStore::defaultDirectory() : dataDir);
    SettingsStore::setCurrent(&store);
    EngineOptions opt;
    opt.headless = headless || true;  // the window arrives with the renderer
    Engine engine(opt);
    engine.loadNow(0);
    const double frame = engine.options().frameSeconds;
    const double total = seconds < 0 ? 8.0 : seconds;
    for (double t = 0; t < total && !engine.quitRequested(); t += frame) engine.frame(frame);
    Log::info("Headless run ended after " + std::to_string(int(total)) + " s");
    SettingsStore::setCurrent(nullptr);
    return 0;
}

}  // namespace busline
