#pragma once
// Bus lines as plain data: which of the city's stops each line serves and in
// what order, who waits where and where they ride to, how long a stop takes,
// the timetable made from a measured run, and the scores of a shift. Pure
// functions of the city plan and the seed, so they can be tested on their own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "world/CityPlan.h"

namespace busline {

// The city's stops in one list: the pick stops first, then the drop stops.
std::vector<CityStop> cityStops(const CityPlan& plan);
// A name for each of the city's stops, different for each.
std::vector<std::string> stopNames(const CityPlan& plan, uint64_t seed);

struct PlannedLine {
    int number = 0;
    glm::vec4 colour{1.f};
    std::vector<int> stops;  // indices into cityStops(), in the order served
    float lengthMetres = 0.f;
};

struct LinePlanSettings {
    int lines = 3;
    int minStops = 6;
    int maxStops = 12;
};

// The lines of a city: each starts at its own terminus and goes on to a near
// stop it has not served yet. Stops may be shared between lines.
std::vector<PlannedLine> planLines(const CityPlan& plan, uint64_t seed,
                                   const LinePlanSettings& settings = {});

// One passenger of a shift: boards at `from`, rides to `to` (later on the line).
struct Rider {
    int from = 0;
    int to = 0;
};
// Who waits at each stop of a line, from the seed: at least one rider at each
// stop but the last, each with a destination later on the line.
std::vector<Rider> lineRiders(uint64_t seed, int lineNumber, int stopCount, int maxWaiting = 4);

// How long the bus stands at a stop: the door, the riders getting off (all at
// once), then those getting on, one after another.
struct DwellSettings {
    double doorSeconds = 3.0;
    double alightSeconds = 4.0;  // when anyone gets off
    double boardSeconds = 2.5;   // each
};
double dwellSeconds(int alighting, int boarding, const DwellSettings& settings);

// The timetable of a line from a measured run: `driveArrivals[k]` is when the
// bus came to stop k having driven straight through (no time at the stops);
// the bus leaves stop k after its dwell, and each due time is the layover at
// the first stop plus the departure (at the last stop, the arrival) times the
// slack, rounded up to the next 10 s. `waits[k]`, when given, is the time
// the bus is expected to stand on its way to stop k (at red lights), added
// as it is: the slack is for the driving and the dwell.
std::vector<int> timetable(const std::vector<double>& driveArrivals,
                           const std::vector<double>& dwells, double slack, double layover = 0.0,
                           const std::vector<double>& waits = {});
int roundUpToTen(double seconds);

// The scores of a shift, each 0..100.
struct PunctualitySettings {
    double graceSeconds = 10.0;       // late by this much is on time
    double zeroAfterSeconds = 240.0;  // late by this much (beyond the grace) scores 0
    double earlyWeight = 2.0;         // a second early costs as much as this many late
};
double departureScore(double delaySeconds, const PunctualitySettings& settings);
// The mean of the departures' scores; 100 before the first.
double punctualityScore(const std::vector<double>& delays, const PunctualitySettings& settings);

struct StopPositionSettings {
    double perfectMetres = 1.0;  // the door this close to the mark scores 100
    double zeroMetres = 8.0;     // this far scores 0
};
double stopPositionScore(double doorDistance, const StopPositionSettings& settings);

struct StarWeights {
    double punctuality = 0.35;
    double comfort = 0.30;
    double stopPosition = 0.20;
    double rules = 0.15;
};
double weightedTotal(double punctuality, double comfort, double stopPosition, double rules,
                     const StarWeights& weights);
// 1..5 from the weighted total.
int starsFor(double total);

// The best result of a line as saved: "<stars> <total>".
struct BestResult {
    int stars = 0;
    int total = 0;
};
std::string formatBest(const BestResult& best);
// None when the text is not a saved result.
std::optional<BestResult> parseBest(const std::string& text);
// Better: more stars, then a higher total.
bool better(const BestResult& a, const BestResult& b);

// "+01:05", "-00:30", "+00:00".
std::string formatDelay(double seconds);
// "mm:ss".
std::string formatClock(double seconds);

}  // namespace busline
