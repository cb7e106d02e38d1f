#pragma once
// The time of day in the gameplay scene: a clock running at
// `minutesPerSecond` game minutes per real second, still while the game is
// paused. It turns the sun along its path from the scene's own noon sun,
// dims the sun, sky and ambient light by the hour (factors on what the
// weather sets, so every preset keeps its look at noon and darkens at night),
// and lights the lamps at dusk and puts them out at dawn: the street lamps
// (through the weather's night lights, so that a sunny preset at night does
// not put them out), the windows that glow at night and every LampSwitch
// (the bus's headlights).
//
// The rate is scene data and the settings panel's choice, saved in the
// settings store and applied on scene load.
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "traffic/TimeOfDay.h"

namespace busline {

class Light;
class WeatherManager;

class DayClock : public Component {
public:
    static void reflect(TypeBuilder<DayClock>& type);
    static Ref<DayClock> Instance;

    Ref<Light> sun;                              // turned with the hour; may be absent
    Ref<WeatherManager> weather;                 // its night lights follow the lamps
    std::vector<Ref<SceneObject>> nightObjects;  // shown while the lamps are lit

    float hour() const { return clock_.hour(); }
    void setHour(float hour);
    float minutesPerSecond() const { return clock_.minutesPerSecond(); }
    void setMinutesPerSecond(float minutes) { clock_.setMinutesPerSecond(minutes); }
    bool lampsOn() const { return clock_.lampsOn(); }

    // The settings panel's choice: in force at once, and saved.
    void SetClockSpeed(float minutesPerSecond);

    // Real time a whole day takes at this rate, in words ("24 min"), or
    // "stopped".
    static std::string dayLength(float minutesPerSecond);

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void apply(bool force);
    void turnSun();
    void showLamps(bool on);

    TimeOfDay clock_{12.f, 1.f};
    glm::quat noonSun_{1.f, 0.f, 0.f, 0.f};
    bool haveNoonSun_ = false;
    float sunHour_ = -100.f;  // the hour the sun was last turned for
    int lampsShown_ = -1;
};

}  // namespace busline
