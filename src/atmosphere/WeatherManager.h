#pragma once
// Applies a weather preset: sun colour and intensity, sky, reflection source,
// ambient light, street night lights, rain effects and the marked material
// slots. Nothing is applied at scene start; the scene's own lighting holds until
// the first ChangeWeather.
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "atmosphere/WeatherType.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class Light;
class WeatherMaterialManager;

class WeatherManager : public Component {
public:
    static void reflect(TypeBuilder<WeatherManager>& type);

    WeatherType currentWeather = WeatherType::Sunny;
    Ref<WeatherMaterialManager> materialManager;
    Ref<Light> directionalLight;

    glm::vec4 sunnyColor{1.f, 0.95f, 0.8f, 1.f};
    glm::vec4 rainyColor{0.6f, 0.7f, 0.8f, 1.f};
    glm::vec4 snowyColor{0.8f, 0.9f, 1.f, 1.f};
    glm::vec4 foggyColor{0.7f, 0.75f, 0.8f, 1.f};

    float sunnyIntensity = 1.f;
    float rainyIntensity = 0.45f;
    float snowyIntensity = 0.8f;
    float foggyIntensity = 0.2f;

    glm::vec4 sunnyAmbient{1.f, 0.9f, 0.6f, 1.f};
    glm::vec4 rainyAmbient{0.5f, 0.5f, 0.6f, 1.f};
    glm::vec4 snowyAmbient{0.8f, 0.8f, 0.9f, 1.f};
    glm::vec4 foggyAmbient{0.5f, 0.55f, 0.6f, 1.f};

    // Sky material names.
    std::string sunnySkybox;
    std::string rainySkybox;
    std::string snowySkybox;
    std::string foggySkybox;

    std::vector<Ref<SceneObject>> NightLights;

    // Called by the weather buttons with the preset number; any other number
    // gives the sunny materials and leaves light and ambient as they are.
    void ChangeWeather(int weatherIndex);

    // The hour's darkness (the day clock): at night the night lights stay on
    // whatever the preset; by day they are as the last preset left them.
    void setNight(bool night);

private:
    void UpdateLighting(WeatherType weather);
    void UpdateSkybox(WeatherType weather);
    void UpdateAmbientColor(WeatherType weather);
    void showNightLights(bool shown);
    void applyNightLights();
    static void showRain(bool shown);

    bool presetLights_ = false;  // what the last preset asked of the night lights
    bool night_ = false;
};

}  // namespace busline
