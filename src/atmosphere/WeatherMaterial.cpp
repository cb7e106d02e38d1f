/*
 * Holds the choice of material name for one slot; WeatherMaterialManager asks for it and does the
 * writing.
 */
#include "atmosphere/WeatherMaterial.h"

#include "platform/Registry.h"
#include "platform/graphics/Graphics.h"

namespace busline {

std::string WeatherMaterial::GetMaterialForWeather(WeatherType weatherType) {
    switch (weatherType) {
        case WeatherType::Rainy:
            return rainyMaterial;
        case WeatherType::Snowy:
            return snowyMaterial;
        case WeatherType::Foggy:
            return foggyMaterial;
        // Sunny has no case of its own and lands here together with unknown values. A new preset
        // without a case would also get the sunny material.
        default:
            return sunnyMaterial;
    }
}

BUSLINE_REGISTER(WeatherMaterial) {
    type.field(BUSLINE_MEMBER(targetRenderer))
        .field(BUSLINE_MEMBER(materialIndex))
        .field(BUSLINE_MEMBER(sunnyMaterial))
        .field(BUSLINE_MEMBER(rainyMaterial))
        .field(BUSLINE_MEMBER(snowyMaterial))
        .field(BUSLINE_MEMBER(foggyMaterial))
        .op(BUSLINE_MEMBER(GetMaterialForWeather));
}

}  // namespace busline
