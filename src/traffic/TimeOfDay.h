#pragma once
// The time of day and what it does to the light, as plain logic: the clock
// runs at a number of game minutes per real second and stands still while the
// game is paused; the sun rises in the east at six, stands highest in the
// south at noon and sets in the west at six, and the lamps come on at dusk and
// go off at dawn with a margin between, so that they never flicker at the
// threshold. The light is given as factors on the weather's own light, so it
// combines with every weather: at midday they are all 1.
#include <glm/vec3.hpp>

namespace busline {

struct DaylightFactors {
    glm::vec3 towardSun{0.f, 1.f, 0.f};  // unit, from the ground to the sun
    float elevation = 90.f;              // degrees above the horizon
    glm::vec3 sunTint{1.f};              // times the weather's sun colour
    float sunIntensity = 1.f;            // times the weather's sun intensity
    glm::vec3 ambientTint{1.f};          // times the weather's ambient light
    glm::vec3 skyTint{1.f};              // times the sky's colour
};

class TimeOfDay {
public:
    static constexpr float kHighestSun = 55.f;    // degrees, at noon
    static constexpr float kLampsOnBelow = 2.f;   // sun elevation at dusk
    static constexpr float kLampsOffAbove = 6.f;  // sun elevation at dawn

    explicit TimeOfDay(float hour = 12.f, float minutesPerSecond = 1.f);

    float hour() const { return hour_; }
    // Wrapped into [0, 24); a value that is not a number leaves the clock as it is.
    void setHour(float hour);
    float minutesPerSecond() const { return minutesPerSecond_; }
    // Negative or not-a-number rates stop the clock.
    void setMinutesPerSecond(float minutes);

    enum class Change { None, Dusk, Dawn };
    // Moves the clock on by real seconds at the game's time scale (standing
    // still at 0); tells when the lamps have just come on or gone off.
    Change advance(float realSeconds, float timeScale);
    bool lampsOn() const { return lampsOn_; }

    DaylightFactors daylight() const { return daylightAt(hour_); }
    static DaylightFactors daylightAt(float hour);
    static float sunElevation(float hour);  // degrees

private:
    Change settle();

    float hour_ = 12.f;
    float minutesPerSecond_ = 1.f;
    bool lampsOn_ = false;
};

}  // namespace busline
