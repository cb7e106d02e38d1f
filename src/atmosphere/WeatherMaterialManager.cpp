/*
 * Walks the scene's marked slots and swaps one material name in each renderer's list, skipping any
 * slot that is inactive, has no renderer or has an index out of range.
 */
#include "atmosphere/WeatherMaterialManager.h"

#include "atmosphere/WeatherMaterial.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/graphics/Graphics.h"

namespace busline {

void WeatherMaterialManager::ApplyWeatherMaterials(WeatherType weatherType) {
    for (WeatherMaterial* slot : scene().componentsOfType<WeatherMaterial>()) {
        if (!slot->gameObject().activeInHierarchy()) continue;
        MeshRenderer* renderer = slot->targetRenderer.get();
        if (!renderer) continue;
        // The list is edited as a copy and handed back whole, so the renderer's other slots keep
        // their materials.
        std::vector<std::string> materials = renderer->materials();
        if (slot->materialIndex < 0 || size_t(slot->materialIndex) >= materials.size()) continue;
        std::string material = slot->GetMaterialForWeather(weatherType);
        // An empty name leaves whatever the previous preset put in the slot.
        if (material.empty()) continue;
        materials[size_t(slot->materialIndex)] = std::move(material);
        renderer->setMaterials(std::move(materials));
    }
}

BUSLINE_REGISTER(WeatherMaterialManager) {
    type.op(BUSLINE_MEMBER(ApplyWeatherMaterials));
}

}  // namespace busline
