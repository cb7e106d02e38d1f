#include "traffic/DayClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <glm/geometric.hpp>
#include <glm/gtx/quaternion.hpp>

#include "atmosphere/WeatherManager.h"
#include "core/SettingsKeys.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/graphics/Graphics.h"

namespace busline {

Ref<DayClock> DayClock::Instance;

namespace {

// The sun is turned in steps of two game minutes (half a degree): each turn
// redraws the street's cached shadows.
constexpr float kSunStep = 2.f / 60.f;
// Below this the sun lights nothing, and a light from under the ground would
// only confuse the shadows.
constexpr float kLowestSun = 2.f;

float hoursApart(float a, float b) {
    const float d = std::fmod(std::abs(a - b), 24.f);
    return std::min(d, 24.f - d);
}

// A whole decimal number of minutes, and nothing else.
bool parseRate(const std::string& text, float& out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0.f) return false;
    out = v;
    return true;
}

}  // namespace

void DayClock::awake() {
    Instance = Ref<DayClock>(this);
}

void DayClock::start() {
    SettingsStore& store = SettingsStore::current();
    if (store.hasKey(SettingsKeys::ClockSpeed)) {
        const std::string stored = store.getString(SettingsKeys::ClockSpeed, "");
        float rate = 0.f;
        if (parseRate(stored, rate))
            clock_.setMinutesPerSecond(rate);
        else
            Log::warning("DayClock: stored clock speed \"" + stored +
                         "\" is not a number of minutes of 0 or more; keeping " +
                         dayLength(clock_.minutesPerSecond()) + " a day");
    }
    if (Light* light = sun.get()) {
        noonSun_ = light->gameObject().rotation();
        haveNoonSun_ = true;
    }
    apply(true);
}

void DayClock::onDestroy() {
    if (Instance.get() == this) Instance = nullptr;
}

void DayClock::setHour(float hour) {
    clock_.setHour(hour);
    // Before the scene starts the sun is not yet known; start applies it.
    if (haveNoonSun_) apply(true);
}

void DayClock::SetClockSpeed(float minutesPerSecond) {
    clock_.setMinutesPerSecond(minutesPerSecond);
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(clock_.minutesPerSecond()));
    SettingsStore::current().setString(SettingsKeys::ClockSpeed, text);
}

std::string DayClock::dayLength(float minutesPerSecond) {
    if (!(minutesPerSecond > 0.f)) return "stopped";
    const float seconds = 24.f * 60.f / minutesPerSecond;
    char text[32];
    if (seconds >= 600.f)
        std::snprintf(text, sizeof text, "%.0f min", double(seconds / 60.f));
    else
        std::snprintf(text, sizeof text, "%.0f s", double(seconds));
    return text;
}

void DayClock::update() {
    clock_.advance(float(Time::unscaledDeltaTime()), float(Time::timeScale()));
    apply(false);
}

void DayClock::apply(bool force) {
    const DaylightFactors f = clock_.daylight();
    Daylight d;
    d.sun = f.sunTint * f.sunIntensity;
    d.ambient = f.ambientTint;
    d.sky = f.skyTint;
    d.lampsLit = clock_.lampsOn();
    RenderSettings::setDaylight(d);
    if (force || hoursApart(clock_.hour(), sunHour_) >= kSunStep) turnSun();
    if (int(d.lampsLit) != lampsShown_) showLamps(d.lampsLit);
}

// Along the day's path from the scene's own sun, which stands for noon: the
// same height at noon, as much lower as the clock's sun is, and round by 15
// degrees an hour towards the west.
void DayClock::turnSun() {
    sunHour_ = clock_.hour();
    Light* light = sun.get();
    if (!light || !haveNoonSun_) return;
    SceneObject& o = light->gameObject();
    const float fromNoon = clock_.hour() - 12.f;
    if (fromNoon == 0.f) {
        o.setRotation(noonSun_);
        return;
    }
    const glm::vec3 noon = glm::normalize(noonSun_ * glm::vec3(0.f, 0.f, 1.f));
    const float noonElevation = glm::degrees(std::asin(std::clamp(-noon.y, -1.f, 1.f)));
    const float elevation = std::max(kLowestSun, TimeOfDay::sunElevation(clock_.hour()) /
                                                     TimeOfDay::kHighestSun * noonElevation);
    const float yaw = std::atan2(noon.x, noon.z) + glm::radians(15.f * fromNoon);
    const float el = glm::radians(elevation);
    const glm::vec3 now(std::cos(el) * std::sin(yaw), -std::sin(el), std::cos(el) * std::cos(yaw));
    o.setRotation(glm::normalize(glm::rotation(noon, now) * noonSun_));
}

void DayClock::showLamps(bool on) {
    // A scene that starts by day keeps its night lights as it has them.
    const bool starting = lampsShown_ < 0;
    lampsShown_ = int(on);
    if (WeatherManager* w = weather.get(); w && !(starting && !on)) w->setNight(on);
    for (auto& o : nightObjects)
        if (SceneObject* lamp = o.get()) lamp->setActive(on);
}

BUSLINE_REGISTER(DayClock) {
    type.getter(BUSLINE_MEMBER(Instance))
        .field(BUSLINE_MEMBER(sun))
        .field(BUSLINE_MEMBER(weather))
        .field(BUSLINE_MEMBER(nightObjects))
        .storedProperty("hour", &DayClock::hour, &DayClock::setHour)
        .storedProperty("minutesPerSecond", &DayClock::minutesPerSecond,
                        &DayClock::setMinutesPerSecond)
        .getter("lampsOn", &DayClock::lampsOn)
        .getter("sunElevation", [](DayClock& c) { return TimeOfDay::sunElevation(c.hour()); })
        .op(BUSLINE_MEMBER(SetClockSpeed));
}

}  // namespace busline
