// The clock: game minutes per real second, still while paused; the sun's path
// over the day; lamps on at dusk and off at dawn without flicker between.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "traffic/TimeOfDay.h"

namespace busline {

TEST(TimeOfDay, RunsAtItsRateWrapsAtMidnightAndStandsStillWhenPaused) {
    TimeOfDay clock(23.5f, 2.f);
    for (int i = 0; i < 60; ++i) clock.advance(0.5f, 1.f);  // 30 real seconds at 2 min/s
    EXPECT_NEAR(clock.hour(), 0.5f, 1e-3f);
    const float before = clock.hour();
    clock.advance(100.f, 0.f);  // paused
    clock.advance(-5.f, 1.f);
    clock.advance(std::numeric_limits<float>::quiet_NaN(), 1.f);
    EXPECT_EQ(clock.hour(), before);
    // The rate is real time: a slowed game does not slow the sun.
    clock.advance(30.f, 0.25f);
    EXPECT_NEAR(clock.hour(), before + 1.f, 1e-3f);

    clock.setHour(-1.f);
    EXPECT_FLOAT_EQ(clock.hour(), 23.f);
    clock.setHour(49.f);
    EXPECT_FLOAT_EQ(clock.hour(), 1.f);
    clock.setHour(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(clock.hour(), 1.f);
    clock.setMinutesPerSecond(-3.f);
    EXPECT_EQ(clock.minutesPerSecond(), 0.f);
    clock.advance(60.f, 1.f);
    EXPECT_FLOAT_EQ(clock.hour(), 1.f);
}

TEST(TimeOfDay, LampsComeOnOnceAtDuskAndGoOffOnceAtDawn) {
    EXPECT_TRUE(TimeOfDay(22.f).lampsOn());
    EXPECT_FALSE(TimeOfDay(12.f).lampsOn());
    TimeOfDay clock(12.f, 10.f);
    int dusks = 0, dawns = 0;
    float duskAt = -1.f, dawnAt = -1.f;
    for (int i = 0; i < 60 * 144; ++i) {  // one day (144 real seconds at 10 min/s)
        const float h = clock.hour();
        switch (clock.advance(1.f / 60.f, 1.f)) {
            case TimeOfDay::Change::Dusk:
                ++dusks, duskAt = h;
                break;
            case TimeOfDay::Change::Dawn:
                ++dawns, dawnAt = h;
                break;
            case TimeOfDay::Change::None:
                break;
        }
    }
    EXPECT_EQ(dusks, 1);
    EXPECT_EQ(dawns, 1);
    EXPECT_GT(duskAt, 17.5f);
    EXPECT_LT(duskAt, 18.f);
    EXPECT_GT(dawnAt, 6.f);
    EXPECT_LT(dawnAt, 7.f);
    // Wobbling round the dusk threshold does not switch them back and forth.
    TimeOfDay wobble(duskAt - 0.05f);
    ASSERT_FALSE(wobble.lampsOn());
    wobble.setHour(duskAt + 0.05f);
    ASSERT_TRUE(wobble.lampsOn());
    for (int k = 0; k < 10; ++k) {
        wobble.setHour(duskAt - 0.05f);
        EXPECT_TRUE(wobble.lampsOn());
        wobble.setHour(duskAt + 0.05f);
        EXPECT_TRUE(wobble.lampsOn());
    }
}

TEST(TimeOfDay, SunCrossesTheSkyAndTheLightDimsTowardsNight) {
    // Midday leaves the weather's light exactly as it is.
    const DaylightFactors noon = TimeOfDay::daylightAt(12.f);
    EXPECT_NEAR(noon.elevation, TimeOfDay::kHighestSun, 1e-3f);
    EXPECT_EQ(noon.sunTint, glm::vec3(1.f));
    EXPECT_EQ(noon.sunIntensity, 1.f);
    EXPECT_EQ(noon.ambientTint, glm::vec3(1.f));
    EXPECT_EQ(noon.skyTint, glm::vec3(1.f));
    EXPECT_LT(noon.towardSun.z, 0.f);                           // south
    EXPECT_GT(TimeOfDay::daylightAt(7.f).towardSun.x, 0.5f);    // east in the morning
    EXPECT_LT(TimeOfDay::daylightAt(17.f).towardSun.x, -0.5f);  // west in the evening
    EXPECT_NEAR(TimeOfDay::sunElevation(6.f), 0.f, 1e-3f);
    EXPECT_NEAR(TimeOfDay::sunElevation(18.f), 0.f, 1e-3f);

    const DaylightFactors midnight = TimeOfDay::daylightAt(0.f);
    EXPECT_EQ(midnight.sunIntensity, 0.f);
    EXPECT_LT(midnight.ambientTint.r, 0.2f);
    // The evening sun is warm.
    const DaylightFactors evening = TimeOfDay::daylightAt(17.5f);
    EXPECT_GT(evening.sunTint.r, evening.sunTint.b + 0.3f);
    EXPECT_GT(evening.sunIntensity, 0.f);
    EXPECT_LT(evening.sunIntensity, 1.f);
    // From noon to midnight the ambient light only ever falls.
    float last = 2.f;
    for (float h = 12.f; h <= 24.f; h += 0.1f) {
        const float a = TimeOfDay::daylightAt(h).ambientTint.g;
        EXPECT_LE(a, last + 1e-5f) << h;
        last = a;
        EXPECT_NEAR(glm::length(TimeOfDay::daylightAt(h).towardSun), 1.f, 1e-4f);
    }
}

}  // namespace busline
