// busline-traffic-soak: the autopilot plays in cities of many seeds, with many
// cars, headless, while the checks of TrafficSoak.h watch the traffic.
//
//   busline-traffic-soak [--seeds N] [--first-seed S] [--minutes M] [--max-cars K]
//                        [--verbose]
//
// 20 seeds of 30 minutes of game time with 80 cars by default. Prints one line
// a seed and the totals (the game's log too with --verbose); exits 1 when any
// seed failed a check.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TrafficSoak.h"
#include "platform/Log.h"

using namespace busline;

namespace {

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out) && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    trafficsoak::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        double n = 0;
        const bool hasValue = i + 1 < argc && number(argv[i + 1], n);
        if (a == "--seeds" && hasValue && n >= 1 && n <= 10000)
            options.seeds = int(n), ++i;
        else if (a == "--first-seed" && hasValue && n <= 1e9)
            options.firstSeed = int(n), ++i;
        else if (a == "--minutes" && hasValue && n > 0 && n <= 1e5)
            options.minutes = n, ++i;
        else if (a == "--max-cars" && hasValue && n <= 1000)
            options.maxCars = int(n), ++i;
        else if (a == "--verbose")
            options.verbose = true;
        else {
            std::fprintf(stderr,
                         "usage: busline-traffic-soak [--seeds N] [--first-seed S] [--minutes M] "
                         "[--max-cars K] [--verbose]\n");
            return 2;
        }
    }
    Log::setEcho(options.verbose);
    return trafficsoak::run(options);
}
