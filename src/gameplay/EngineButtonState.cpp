/*
 * Each frame, reads the bus's engine state and mirrors it onto the button and its label, holding
 * no state of its own.
 */
#include "gameplay/EngineButtonState.h"

#include "gameplay/GameManager.h"
#include "platform/Registry.h"
#include "platform/SceneObject.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

void EngineButtonState::update() {
    VehicleController* v = vehicle.get();
    // The fallback is looked up again each frame and not stored, so a bus the manager assigns
    // later is still picked up.
    if (!v && GameManager::Instance && GameManager::Instance->Bus)
        v = GameManager::Instance->Bus->getComponent<VehicleController>();
    if (!v) return;
    const bool running = v->engineRunning();
    if (Text* t = label.get()) t->text = running ? onText : offText;
    if (auto* b = getComponent<Button>()) b->selected = running;
}

BUSLINE_REGISTER(EngineButtonState) {
    type.field(BUSLINE_MEMBER(label))
        .field(BUSLINE_MEMBER(vehicle))
        .field(BUSLINE_MEMBER(onText))
        .field(BUSLINE_MEMBER(offText));
}

}  // namespace busline
