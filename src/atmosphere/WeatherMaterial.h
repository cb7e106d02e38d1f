#pragma once
// Marks one material slot of one rendered object with a material per weather
// preset. Materials are library names; an empty name means none.
#include <string>

#include "atmosphere/WeatherType.h"
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class MeshRenderer;

class WeatherMaterial : public Component {
public:
    static void reflect(TypeBuilder<WeatherMaterial>& type);

    Ref<MeshRenderer> targetRenderer;
    int materialIndex = 0;
    std::string sunnyMaterial;
    std::string rainyMaterial;
    std::string snowyMaterial;
    std::string foggyMaterial;

    // Anything that names no preset gets the sunny material.
    std::string GetMaterialForWeather(WeatherType weatherType);
};

}  // namespace busline
