/*
 * Lays a signal's cycle out once, in the constructor, as a list of intervals in time order, each
 * with its end and bit masks of the approaches shown green and yellow. Queries bring the time into
 * the cycle with cycleTime and look for the first interval that ends after it. Moving the clock
 * changes only the offset, so the list stays as built. The functions that return seconds to an end
 * give the amount to pass to shift.
 */
#include "traffic/TrafficSignalTiming.h"

#include <algorithm>
#include <cmath>

namespace busline {

namespace {

// The part of the cycle that cannot be green. Two phases with 3 s yellow and 2 s all-red, plus a
// walk of 10 s and 5 s clearance, make 2 * 5 + 15 = 25. Negative values count as 0, as they do
// when the constructor lays out the intervals.
float fixedSeconds(const CitySignal& plan) {
    const float perPhase = std::max(plan.yellowSeconds, 0.f) + std::max(plan.allRedSeconds, 0.f);
    const float walk =
        plan.walkPhase ? std::max(plan.walkSeconds, 0.f) + std::max(plan.walkClearanceSeconds, 0.f)
                       : 0.f;
    return perPhase * float(plan.phases.size()) + walk;
}

}  // namespace

const char* signalStateName(SignalState state) {
    switch (state) {
        case SignalState::Green:
            return "Green";
        case SignalState::Yellow:
            return "Yellow";
        case SignalState::Red:
            return "Red";
    }
    return "Red";
}

std::string TrafficSignalTiming::problem(const CitySignal& plan, int approachCount) {
    if (!(plan.cycleSeconds > 0.f)) return "cycleSeconds must be above 0";
    if (plan.phases.empty()) return "a signal needs at least one phase";
    if (plan.yellowSeconds < 0.f || plan.allRedSeconds < 0.f || plan.walkSeconds < 0.f ||
        plan.walkClearanceSeconds < 0.f)
        return "signal intervals cannot be negative";
    uint32_t seen = 0;
    for (uint32_t phase : plan.phases) {
        if (phase == 0) return "a signal phase gives green to no approach";
        // Bits at or above approachCount have no approach. With 32 the shift would be as wide as
        // the type, which is undefined, and no bit could be out of range anyway.
        if (approachCount < 32 && (phase >> approachCount) != 0)
            return "a signal phase names an approach the junction does not have";
        if (seen & phase) return "an approach has green in two phases";
        seen |= phase;
    }
    const float needed = fixedSeconds(plan) + kMinimumGreen * float(plan.phases.size());
    if (plan.cycleSeconds < needed) {
        // Rounded up, so that the whole number named in the message is long enough.
        const int whole = int(std::ceil(needed));
        return "cycleSeconds " + std::to_string(int(plan.cycleSeconds)) +
               " is too short for its phases (at least " + std::to_string(whole) + ")";
    }
    return {};
}

TrafficSignalTiming::TrafficSignalTiming(const CitySignal& plan) {
    // At least one phase, so the green time is never divided by zero; without phases, a single one
    // with no groups stands in.
    const size_t phases = std::max<size_t>(plan.phases.size(), 1);
    const float fixed = fixedSeconds(plan);
    cycle_ = std::max(plan.cycleSeconds, fixed + kMinimumGreen * float(phases));
    // std::max passes a NaN or infinite cycle through, so it is replaced here by the shortest one.
    if (!std::isfinite(cycle_)) cycle_ = fixed + kMinimumGreen * float(phases);
    // The phases share what is left equally: a 60 s cycle with 25 s fixed and two phases gives
    // 17.5 s each.
    green_ = (cycle_ - fixed) / float(phases);
    offset_ = std::isfinite(plan.offsetSeconds) ? plan.offsetSeconds : 0.f;
    float t = 0.f;
    for (size_t k = 0; k < phases; ++k) {
        const uint32_t groups = k < plan.phases.size() ? plan.phases[k] : 0u;
        t += green_;
        intervals_.push_back({t, groups, 0u, WalkSignal::Wait});
        t += std::max(plan.yellowSeconds, 0.f);
        intervals_.push_back({t, 0u, groups, WalkSignal::Wait});
        t += std::max(plan.allRedSeconds, 0.f);
        intervals_.push_back({t, 0u, 0u, WalkSignal::Wait});
    }
    if (plan.walkPhase) {
        t += std::max(plan.walkSeconds, 0.f);
        intervals_.push_back({t, 0u, 0u, WalkSignal::Walk});
        t += std::max(plan.walkClearanceSeconds, 0.f);
        intervals_.push_back({t, 0u, 0u, WalkSignal::Clearing});
    }
    // Summing floats may miss the cycle's length slightly; pinning the last end closes the gap.
    intervals_.back().end = cycle_;
}

float TrafficSignalTiming::cycleTime(float time) const {
    float t = std::fmod(time + offset_, cycle_);
    // std::fmod keeps the sign of its input, so -10 in a 60 s cycle becomes 50.
    if (t < 0.f) t += cycle_;
    return t;
}

const TrafficSignalTiming::Interval& TrafficSignalTiming::intervalAt(float time) const {
    const float t = cycleTime(time);
    // An interval excludes its own end: with green ending at 17.5, that very moment is already
    // yellow. Intervals of zero length are passed over.
    for (const Interval& i : intervals_)
        if (t < i.end) return i;
    // Reached when a tiny negative time, wrapped in cycleTime, rounds up to the full cycle.
    return intervals_.back();
}

SignalState TrafficSignalTiming::approachState(int approach, float time) const {
    if (approach < 0 || approach >= 32) return SignalState::Red;
    const Interval& i = intervalAt(time);
    const uint32_t bit = 1u << approach;
    if (i.green & bit) return SignalState::Green;
    if (i.yellow & bit) return SignalState::Yellow;
    return SignalState::Red;
}

WalkSignal TrafficSignalTiming::walkState(float time) const {
    return intervalAt(time).walk;
}

TrafficSignalTiming::Shown TrafficSignalTiming::shownAt(float time) const {
    const Interval& i = intervalAt(time);
    return {i.green, i.yellow, i.walk};
}

float TrafficSignalTiming::secondsUntilGreen(int approach, float time) const {
    if (approach < 0 || approach >= 32) return cycle_;
    const uint32_t bit = 1u << approach;
    const float t = cycleTime(time);
    float start = 0.f;
    // Two passes over the cycle find the next green start after t.
    for (int pass = 0; pass < 2; ++pass)
        for (const Interval& i : intervals_) {
            const float begin = start + (pass ? cycle_ : 0.f);
            const float end = i.end + (pass ? cycle_ : 0.f);
            // A green already running began before t, so the difference is negative and becomes 0.
            // If this cycle's green is over, the second pass finds the next: at 20 s of 60, a
            // green starting at 0 is 40 s away.
            if ((i.green & bit) && end > t) return std::max(begin - t, 0.f);
            start = i.end;
            // The second pass adds the cycle itself, so its first interval must begin from 0
            // again.
            if (&i == &intervals_.back()) start = 0.f;
        }
    return cycle_;
}

float TrafficSignalTiming::greenLeft(int approach, float time) const {
    if (approach < 0 || approach >= 32) return 0.f;
    const float t = cycleTime(time);
    const Interval& i = intervalAt(time);
    return (i.green & (1u << approach)) ? std::max(i.end - t, 0.f) : 0.f;
}

float TrafficSignalTiming::secondsToEndOtherGreen(int approach, float time,
                                                  float minimumGreen) const {
    if (approach < 0 || approach >= 32) return 0.f;
    const float t = cycleTime(time);
    float begin = 0.f;
    for (const Interval& i : intervals_) {
        if (t < i.end) {
            // Yellow, all-red and walking intervals have no green bits, so they give 0 and are not
            // cut short.
            if (i.green == 0 || (i.green & (1u << approach))) return 0.f;
            if (t - begin < minimumGreen) return 0.f;
            // With a green from 0 to 17.5 and a minimum of 5, t = 12 gives 5.5 and t = 3 gives 0.
            // Shifting by the result lands on the first moment of yellow.
            return std::max(i.end - t, 0.f);
        }
        begin = i.end;
    }
    return 0.f;
}

float TrafficSignalTiming::secondsToEndWalkPhase(float time) const {
    const float t = cycleTime(time);
    for (size_t k = 0; k < intervals_.size(); ++k) {
        if (t >= intervals_[k].end) continue;
        if (intervals_[k].walk == WalkSignal::Wait) return 0.f;
        // Walk and its clearance are neighbours in the list, so this runs on to the end of the
        // clearance. With walk from 45 to 55 and clearance to 60, t = 50 gives 10, which wraps
        // round to the first phase's green.
        size_t last = k;
        while (last + 1 < intervals_.size() && intervals_[last + 1].walk != WalkSignal::Wait)
            ++last;
        return std::max(intervals_[last].end - t, 0.f);
    }
    return 0.f;
}

}  // namespace busline
