/*
 * Turns an hour of the day into the sun's height, light factors and the state of the lamps.
 * setHour and advance both wrap the hour and then call settle, which compares the sun's elevation
 * with two thresholds and flips the lamps. The static functions read no clock, so the light can be
 * worked out for an hour other than the present one.
 */
#include "traffic/TimeOfDay.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>

namespace busline {

namespace {

float wrapHour(float h) {
    h = std::fmod(h, 24.f);
    if (h < 0.f) h += 24.f;
    // A tiny negative hour such as -1e-9 rounds to exactly 24 when 24 is added, so it is folded to
    // 0 to keep the range half open.
    return h >= 24.f ? 0.f : h;
}

float smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

}  // namespace

TimeOfDay::TimeOfDay(float hour, float minutesPerSecond) {
    setMinutesPerSecond(minutesPerSecond);
    setHour(hour);
}

void TimeOfDay::setHour(float hour) {
    if (!std::isfinite(hour)) return;
    hour_ = wrapHour(hour);
    // A jump lands wherever it lands: between the thresholds the lamps keep
    // their state, beyond them they follow the sun.
    settle();
}

void TimeOfDay::setMinutesPerSecond(float minutes) {
    minutesPerSecond_ = std::isfinite(minutes) ? std::max(minutes, 0.f) : 0.f;
}

TimeOfDay::Change TimeOfDay::advance(float realSeconds, float timeScale) {
    if (!(timeScale > 0.f) || !(realSeconds > 0.f) || !std::isfinite(realSeconds))
        return Change::None;
    hour_ = wrapHour(hour_ + realSeconds * minutesPerSecond_ / 60.f);
    return settle();
}

TimeOfDay::Change TimeOfDay::settle() {
    const float elevation = sunElevation(hour_);
    if (!lampsOn_ && elevation < kLampsOnBelow) {
        lampsOn_ = true;
        return Change::Dusk;
    }
    if (lampsOn_ && elevation > kLampsOffAbove) {
        lampsOn_ = false;
        return Change::Dawn;
    }
    return Change::None;
}

float TimeOfDay::sunElevation(float hour) {
    const float h = wrapHour(hour);
    // Six hours after sunrise is a quarter turn: noon gives a sine of 1 and so 55 degrees,
    // midnight gives -55.
    return kHighestSun * std::sin(glm::two_pi<float>() * (h - 6.f) / 24.f);
}

DaylightFactors TimeOfDay::daylightAt(float hour) {
    DaylightFactors d;
    const float h = wrapHour(hour);
    d.elevation = sunElevation(h);
    // East at six, south at noon, west at six (+x east, +z north).
    const float azimuth = glm::radians(180.f + 15.f * (h - 12.f));
    const float el = glm::radians(d.elevation);
    d.towardSun = glm::normalize(glm::vec3(std::cos(el) * std::sin(azimuth), std::sin(el),
                                           std::cos(el) * std::cos(azimuth)));

    // Low sun is warm and weak; below the horizon only the night's blue remains.
    const glm::vec3 evening(1.f, 0.55f, 0.32f), night(0.35f, 0.42f, 0.65f);
    const float high = smooth(0.f, 30.f, d.elevation);
    d.sunTint = glm::mix(evening, glm::vec3(1.f), high);
    d.sunIntensity = smooth(-4.f, 20.f, d.elevation);
    // Both mixes give the evening tint at exactly 0 degrees, so the colour does not jump at the
    // horizon.
    if (d.elevation < 0.f) d.sunTint = glm::mix(night, evening, smooth(-8.f, 0.f, d.elevation));
    const float day = smooth(-10.f, 20.f, d.elevation);
    d.ambientTint = glm::mix(glm::vec3(0.10f, 0.12f, 0.20f), glm::vec3(1.f), day);
    // Rises from -8 to 4 degrees and falls again from 4 to 25, so the red in the sky peaks with
    // the sun at 4 degrees and is gone by midday.
    const float dusk = smooth(-8.f, 4.f, d.elevation) * (1.f - smooth(4.f, 25.f, d.elevation));
    d.skyTint = glm::mix(glm::vec3(0.06f, 0.08f, 0.18f), glm::vec3(1.f), day);
    d.skyTint = glm::mix(d.skyTint, glm::vec3(1.f, 0.62f, 0.45f), dusk * 0.6f);
    return d;
}

}  // namespace busline
