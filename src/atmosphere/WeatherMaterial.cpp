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
        default:
            return sunnyMaterial;
    }
}

BUSLINE_REGISTER(WeatherMaterial) {
    type.field("targetRenderer", &WeatherMaterial::targetRenderer)
        .field("materialIndex", &WeatherMaterial::materialIndex)
        .field("sunnyMaterial", &WeatherMaterial::sunnyMaterial)
        .field("rainyMaterial", &WeatherMaterial::rainyMaterial)
        .field("snowyMaterial", &WeatherMaterial::snowyMaterial)
        .field("foggyMaterial", &WeatherMaterial::foggyMaterial)
        .op("GetMaterialForWeather", &WeatherMaterial::GetMaterialForWeather);
}

}  // namespace busline
