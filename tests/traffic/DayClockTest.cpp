// The day clock in the real gameplay scene: the sun keeps the scene's own
// direction at noon and goes round to the west and down from there, never
// shining from under the ground; its light and the sky dim by the hour on top
// of what the weather sets.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/graphics/Graphics.h"
#include "traffic/DayClock.h"

namespace busline {
namespace {

struct SunWay {
    float elevation;  // degrees above the horizon the light comes from
    float yaw;        // degrees, the light's heading from +z towards +x
};

SunWay wayOf(const SceneObject& sun) {
    const glm::vec3 f = glm::normalize(sun.rotation() * glm::vec3(0.f, 0.f, 1.f));
    return {glm::degrees(std::asin(-f.y)), glm::degrees(std::atan2(f.x, f.z))};
}

TEST(DayClockTest, TheSunGoesRoundFromTheScenesNoon) {
    Log::setEcho(false);
    Engine engine;
    ASSERT_TRUE(engine.loadNow("OpenWorldBus")) << engine.sceneError();
    DayClock* clock = engine.scene().findComponent<DayClock>();
    ASSERT_NE(clock, nullptr);
    const SceneObject& sun = clock->sun->gameObject();
    const SunWay noon = wayOf(sun);
    EXPECT_NEAR(noon.elevation, 50.f, 0.01f) << "the scene's own sun";
    EXPECT_NEAR(noon.yaw, -30.f, 0.01f);

    struct Case {
        float hour;
        float elevation, yaw;
    };
    // As high as the clock's sun, scaled to the scene's noon, 15 degrees an
    // hour towards the west; at and after sunset it stays just above the ground.
    const float scale = 50.f / TimeOfDay::kHighestSun;
    for (const Case c : {Case{15.f, TimeOfDay::sunElevation(15.f) * scale, 15.f},
                         Case{9.f, TimeOfDay::sunElevation(9.f) * scale, -75.f},
                         Case{18.f, 2.f, 60.f}, Case{23.f, 2.f, 135.f}}) {
        clock->setHour(c.hour);
        const SunWay w = wayOf(sun);
        EXPECT_NEAR(w.elevation, c.elevation, 0.05f) << c.hour;
        EXPECT_NEAR(w.yaw, c.yaw, 0.05f) << c.hour;
    }
    clock->setHour(12.f);
    EXPECT_NEAR(wayOf(sun).elevation, 50.f, 1e-3f);
    EXPECT_NEAR(wayOf(sun).yaw, -30.f, 1e-3f);
    EXPECT_EQ(RenderSettings::daylight().sun, glm::vec3(1.f));

    // The light of the hour, on whatever the weather sets.
    clock->setHour(21.f);
    const Daylight& night = RenderSettings::daylight();
    EXPECT_TRUE(night.lampsLit);
    EXPECT_LT(night.ambient.g, 0.3f);
    EXPECT_LT(night.sky.g, 0.3f);
    EXPECT_EQ(night.sun, glm::vec3(0.f));
}

}  // namespace
}  // namespace busline
