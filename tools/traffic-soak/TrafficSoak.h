#pragma once
// The city's traffic watched over long autopilot runs, headless: the gameplay
// scene with the city drawn from another seed and as many cars as asked, the
// autopilot playing missions, and every few frames the checks that traffic
// never locks up or cheats:
// - a car that stops moves again within a minute (standing at a red light,
//   or queued behind one, does not count);
// - no two cars' boxes overlap;
// - outside the junctions a car keeps to its lane (overtaking a standing bus
//   is the one way out of it);
// and the figures beside them: cars made, walkers touched, the bus's
// collisions, missions and fines.
#include <cstdint>
#include <string>
#include <vector>

namespace busline::trafficsoak {

struct Options {
    int firstSeed = 1;
    int seeds = 20;
    double minutes = 30;  // of game time, each seed
    int maxCars = 80;
    bool verbose = false;
};

struct SeedReport {
    int seed = 0;
    double seconds = 0;
    int missions = 0;
    int sceneLoads = 0;
    int carsMade = 0;
    int mostCars = 0;
    double longestStand = 0;    // s, not counting red lights
    int standsOverAMinute = 0;  // cars that stood longer
    long overlaps = 0;          // checks that found two cars' boxes overlapping
    long offLane = 0;           // checks that found a car off its lane outside a junction
    long walkerTouches = 0;     // checks that found a car's box on a walker
    long walkersRunInto = 0;    // of them, with the car moving
    int busHits = 0;            // cars the bus ran into
    int carsLost = 0;           // taken away for want of a lane ahead
    int overtakes = 0;          // passes of the standing bus
    int fines = -1;             // -1: the game keeps no fines
    std::vector<std::string> faults;
};

// The gameplay scene's files copied to `folder`, the city drawn from `seed`
// and `maxCars` cars; false (and why in `error`) when they cannot be.
bool writeScenes(const std::string& sourceScenes, const std::string& folder, int seed, int maxCars,
                 std::string& error);

// One seed's run; the settings store and scenes live under `workFolder`.
SeedReport runSeed(const Options& options, int seed, const std::string& workFolder);

// The whole soak, printing each seed's line and the totals; the exit code.
int run(const Options& options);

}  // namespace busline::trafficsoak
