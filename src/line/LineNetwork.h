#pragma once
// The bus lines of the city, with their timetables. The lines are planned
// from the city seed; each timetable is measured by the autopilot driving the
// line on a fresh copy of the gameplay world, run headless beside the game
// (TimetableTrial), and the result is kept in the settings store under the
// seed and the game's version, so it is measured once. A line the autopilot
// could not finish is left out, so every line offered can be driven.
#include <string>
#include <vector>

#include "line/LinePlan.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class BusLine;

class LineNetwork : public Component {
public:
    static void reflect(TypeBuilder<LineNetwork>& type);

    // The city: -1 takes the seed of this scene's CityGenerator.
    int seed = -1;
    float slack = 1.15f;          // due times are the measured ones times this
    float layoverSeconds = 40.f;  // at the first stop before the shift's first departure
    int lineCount = 3;
    int minStops = 6;
    int maxStops = 12;
    int maxWaiting = 4;          // riders waiting at a stop, at most
    float trialSeconds = 900.f;  // game time a line's trial may take before it is given up
    float legSeconds = 240.f;    // ... and each leg from stop to stop
    float doorSeconds = 3.f;     // a stop's dwell: the door,
    float alightSeconds = 4.f;   // the riders getting off (together),
    float boardSeconds = 2.5f;   // and each one getting on

    std::vector<Ref<BusLine>> lines;
    bool built = false;
    bool measured = false;          // the last build measured (not read from the store)
    float measureMilliseconds = 0;  // wall time the trials took
    std::string message;            // why there is no line, for the player

    // Reads the lines from the store, measuring them first when the store has
    // none for this city and version. Returns whether any line can be driven.
    bool Build();
    // Forgets the stored timetables of this city and measures them again.
    bool Rebuild();
    BusLine* line(int index) const;
    int resolvedSeed() const;
    DwellSettings dwell() const;
    // The first row of the stored network: the version and settings it was
    // measured with.
    std::string signature() const;

    static std::string cacheKey(int seed);
    static constexpr const char* kNoLine = "No line could be built for this city";

private:
    bool build(bool useCache);
    void clearLines();
    void addLine(const PlannedLine& planned, const std::vector<std::string>& names,
                 const std::vector<int>& due);
    // The stored network, or false when it is missing, from another version or
    // unreadable.
    bool readCache(int seed);
    void writeCache(int seed) const;
};

}  // namespace busline
