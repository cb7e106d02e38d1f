/*
 * Turns a preset number into scene state. ChangeWeather passes the preset to the material manager,
 * then to one step each for sunlight, sky with rain, and ambient light. The steps share no result,
 * so one that finds its target absent returns without stopping the others. The night lights have
 * two inputs, the last preset and the hour, which are stored separately and combined whenever
 * either is set.
 */
#include "atmosphere/WeatherManager.h"

#include "atmosphere/WeatherMaterialManager.h"
#include "gameplay/GameManager.h"
#include "gameplay/Player.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/graphics/Graphics.h"

namespace busline {

namespace {
// Null for a number outside the name table: 3 gives "Foggy", 4 gives null. A caller must test the
// result, since a std::string cannot be built from a null pointer.
const char* presetName(int weather) {
    const auto& names = EnumNames<WeatherType>::names;
    return (weather >= 0 && size_t(weather) < names.size()) ? names[size_t(weather)] : nullptr;
}
}  // namespace

// The number is cast and stored unchecked, so currentWeather can hold a value that names no
// preset. With 7, the three switches below match no case, the material slots get their sunny
// material, and the log line shows "7" in place of a name.
void WeatherManager::ChangeWeather(int weatherIndex) {
    const WeatherType weather = WeatherType(weatherIndex);
    currentWeather = weather;
    if (WeatherMaterialManager* materials = materialManager.get())
        materials->ApplyWeatherMaterials(weather);
    UpdateLighting(weather);
    UpdateSkybox(weather);
    UpdateAmbientColor(weather);
    const char* name = presetName(weatherIndex);
    Log::info(std::string("Weather changed to: ") + (name ? name : std::to_string(weatherIndex)));
}

void WeatherManager::UpdateLighting(WeatherType weather) {
    Light* sun = directionalLight.get();
    // Returning here skips the night lights too: without a sun, presetLights_ keeps the value from
    // an earlier preset.
    if (!sun) return;
    switch (weather) {
        case WeatherType::Sunny:
            sun->color = sunnyColor;
            sun->intensity = sunnyIntensity;
            showNightLights(false);
            break;
        case WeatherType::Rainy:
            sun->color = rainyColor;
            sun->intensity = rainyIntensity;
            showNightLights(true);
            break;
        case WeatherType::Snowy:
            // The night lights carry over from the preset before.
            sun->color = snowyColor;
            sun->intensity = snowyIntensity;
            break;
        case WeatherType::Foggy:
            sun->color = foggyColor;
            sun->intensity = foggyIntensity;
            showNightLights(true);
            break;
    }
}

void WeatherManager::UpdateSkybox(WeatherType weather) {
    switch (weather) {
        case WeatherType::Sunny:
            RenderSettings::setSkybox(sunnySkybox);
            RenderSettings::setDefaultReflectionMode(ReflectionSource::Skybox);
            showRain(false);
            break;
        case WeatherType::Rainy:
            RenderSettings::setSkybox(rainySkybox);
            RenderSettings::setDefaultReflectionMode(ReflectionSource::Custom);
            showRain(true);
            break;
        case WeatherType::Snowy:
            // The rain effects carry over from the preset before.
            RenderSettings::setSkybox(snowySkybox);
            RenderSettings::setDefaultReflectionMode(ReflectionSource::Skybox);
            break;
        case WeatherType::Foggy:
            RenderSettings::setSkybox(foggySkybox);
            RenderSettings::setDefaultReflectionMode(ReflectionSource::Skybox);
            showRain(false);
            break;
    }
    // Comes after the switch so that it works from the sky and reflection source just set. A
    // number that names no preset still reaches it, with both unchanged.
    RenderSettings::updateEnvironment();
}

void WeatherManager::UpdateAmbientColor(WeatherType weather) {
    switch (weather) {
        case WeatherType::Sunny:
            RenderSettings::setAmbientLight(sunnyAmbient);
            break;
        case WeatherType::Rainy:
            RenderSettings::setAmbientLight(rainyAmbient);
            break;
        case WeatherType::Snowy:
            RenderSettings::setAmbientLight(snowyAmbient);
            break;
        case WeatherType::Foggy:
            RenderSettings::setAmbientLight(foggyAmbient);
            break;
    }
}

// Records the preset's wish even when the night overrides it, so that setNight(false) can later
// return to it.
void WeatherManager::showNightLights(bool shown) {
    presetLights_ = shown;
    applyNightLights();
}

void WeatherManager::setNight(bool night) {
    night_ = night;
    applyNightLights();
}

// Either input alone keeps the lights on. Sunny at night gives false || true, so they stay lit;
// when day comes both are false and they go out. After Foggy, day leaves true || false, and they
// stay lit.
void WeatherManager::applyNightLights() {
    const bool shown = presetLights_ || night_;
    for (auto& light : NightLights)
        if (SceneObject* o = light.get()) o->setActive(shown);
}

void WeatherManager::showRain(bool shown) {
    // Without the gameplay controller or its bus (a menu or a test scene) there
    // are no rain effects to switch; the rest of the preset still applies.
    GameManager* gm = GameManager::Instance.get();
    if (!gm) return;
    if (SceneObject* cameraRain = gm->RainParticlesCamera.get()) cameraRain->setActive(shown);
    // The bus is looked up separately from the camera's rain, so a missing bus or Player component
    // leaves only the bus's own effect unswitched.
    SceneObject* bus = gm->Bus.get();
    Player* player = bus ? bus->getComponent<Player>() : nullptr;
    if (SceneObject* busRain = player ? player->RainParticles.get() : nullptr)
        busRain->setActive(shown);
}

BUSLINE_REGISTER(WeatherManager) {
    type.field(BUSLINE_MEMBER(currentWeather))
        .field(BUSLINE_MEMBER(materialManager))
        .field(BUSLINE_MEMBER(directionalLight))
        .field(BUSLINE_MEMBER(sunnyColor))
        .field(BUSLINE_MEMBER(rainyColor))
        .field(BUSLINE_MEMBER(snowyColor))
        .field(BUSLINE_MEMBER(foggyColor))
        .field(BUSLINE_MEMBER(sunnyIntensity))
        .field(BUSLINE_MEMBER(rainyIntensity))
        .field(BUSLINE_MEMBER(snowyIntensity))
        .field(BUSLINE_MEMBER(foggyIntensity))
        .field(BUSLINE_MEMBER(sunnyAmbient))
        .field(BUSLINE_MEMBER(rainyAmbient))
        .field(BUSLINE_MEMBER(snowyAmbient))
        .field(BUSLINE_MEMBER(foggyAmbient))
        .field(BUSLINE_MEMBER(sunnySkybox))
        .field(BUSLINE_MEMBER(rainySkybox))
        .field(BUSLINE_MEMBER(snowySkybox))
        .field(BUSLINE_MEMBER(foggySkybox))
        .field(BUSLINE_MEMBER(NightLights))
        .op(BUSLINE_MEMBER(ChangeWeather));
}

}  // namespace busline
