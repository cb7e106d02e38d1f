/*
 * Cross-casts each gate back to Component, since only that side knows whether it is enabled.
 */
#include "pedestrians/CrossingGate.h"

#include "platform/Scene.h"

namespace busline {

CrossingGate* CrossingGate::of(const Scene& scene) {
    for (CrossingGate* g : scene.componentsOfType<CrossingGate>())
        if (auto* c = dynamic_cast<Component*>(g); c && c->isActiveAndEnabled()) return g;
    return nullptr;
}

}  // namespace busline
