#pragma once
// Measures how long the autopilot takes to drive a line: a second engine, in
// this process and on this thread (so it works in the browser build too),
// loads a fresh copy of the gameplay world headless and lets the autopilot
// drive from stop to stop as fast as the simulation runs. Only the objects the
// scene's LineService lists as the trial's world are shown; everything else
// (the HUD's controller, the ads, the people, the sounds) stays asleep, so the
// trial neither draws nor speaks in the log nor touches what the running game
// holds: its random sequence, its held input and its settings store are put
// back as they were.
#include <string>
#include <vector>

#include "world/CityPlan.h"

namespace busline {

struct TrialSettings {
    int seed = 1;
    double limitSeconds = 900.0;  // game time for the whole line
    double legSeconds = 240.0;    // game time from one stop to the next
};

struct TrialRun {
    bool completed = false;
    std::vector<double> arrivals;  // at each stop, seconds from the start
    double seconds = 0.0;          // game time driven
    double metres = 0.0;           // from the first stop to the last
    std::string why;               // why it did not complete
    // Seconds the bus is expected to stand at red lights on its way to each
    // stop, which the trial, driving without traffic, does not.
    std::vector<double> signalWaits;
};

class TimetableTrial {
public:
    explicit TimetableTrial(TrialSettings settings) : settings_(settings) {}

    // The city the gameplay scene builds from the seed, read from its data
    // without starting it.
    bool plan(CityPlan& out, std::string& why) const;
    // Whether the game's city runs its traffic (and its lights), as stored.
    static bool trafficRuns();
    // One line, from its first stop (where the bus starts) to its last.
    TrialRun drive(const std::vector<int>& stops) const;

private:
    TrialSettings settings_;
};

}  // namespace busline
