#pragma once
// The timing of one junction's lights as a pure function of time: each phase
// gives green to its approaches, then yellow, then an all-red clearance; the
// walking phase holds every car group at red while the crossings show walk,
// then a clearance in which people already on the road finish crossing.
#include <string>
#include <vector>

#include "world/CityPlan.h"

namespace busline {

enum class SignalState { Green, Yellow, Red };
enum class WalkSignal { Walk, Clearing, Wait };

const char* signalStateName(SignalState state);  // "Green", "Yellow", "Red"

class TrafficSignalTiming {
public:
    static constexpr float kMinimumGreen = 5.f;

    // Why the plan cannot run (empty when it can).
    static std::string problem(const CitySignal& plan, int approachCount);
    // A plan with a problem runs at the shortest cycle that fits its phases.
    explicit TrafficSignalTiming(const CitySignal& plan);

    float cycleSeconds() const { return cycle_; }
    float greenSeconds() const { return green_; }
    float offsetSeconds() const { return offset_; }
    SignalState approachState(int approach, float time) const;
    WalkSignal walkState(float time) const;
    // Everything the junction's lamps show at `time`: where two times give
    // equal values, every approach and crossing shows the same at both.
    struct Shown {
        uint32_t green = 0, yellow = 0;
        WalkSignal walk = WalkSignal::Wait;
        bool operator==(const Shown&) const = default;
    };
    Shown shownAt(float time) const;
    // Seconds from `time` until the approach next shows green (0 when it does).
    float secondsUntilGreen(int approach, float time) const;

    // Priority for a bus, by moving the cycle's clock: only ever within a
    // green, so every yellow, all-red and walking interval runs in full.
    // Seconds of green the approach has left at `time` (0 when not green).
    float greenLeft(int approach, float time) const;
    // How far to move the clock on so that the green running at `time`, one
    // the approach has no part in, ends now and its yellow starts; 0 when
    // no such green runs or it has not yet shown `minimumGreen` seconds.
    float secondsToEndOtherGreen(int approach, float time, float minimumGreen) const;
    // How far to move the clock on past the walking phase running at `time`
    // (its clearance too); 0 when none runs.
    float secondsToEndWalkPhase(float time) const;
    // Moves the clock on by `seconds` (back when negative).
    void shift(float seconds) { offset_ += seconds; }

private:
    struct Interval {
        float end = 0.f;  // seconds into the cycle
        uint32_t green = 0, yellow = 0;
        WalkSignal walk = WalkSignal::Wait;
    };
    const Interval& intervalAt(float time) const;
    float cycleTime(float time) const;

    std::vector<Interval> intervals_;
    float cycle_ = 0.f;
    float green_ = 0.f;
    float offset_ = 0.f;
};

}  // namespace busline
