#pragma once
// Applies every marked material slot in the scene for a weather preset.
#include "atmosphere/WeatherType.h"
#include "platform/Component.h"

namespace busline {

class WeatherMaterialManager : public Component {
public:
    static void reflect(TypeBuilder<WeatherMaterialManager>& type);

    // The marked slots are looked up afresh on every call, so slots shown or
    // added since the last change are included.
    void ApplyWeatherMaterials(WeatherType weatherType);
};

}  // namespace busline
