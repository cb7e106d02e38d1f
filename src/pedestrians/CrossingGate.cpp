#include "pedestrians/CrossingGate.h"

#include "platform/Scene.h"

namespace busline {

CrossingGate* CrossingGate::of(const Scene& scene) {
    const std::vector<CrossingGate*> found = scene.componentsOfType<CrossingGate>();
    return found.empty() ? nullptr : found.front();
}

}  // namespace busline
