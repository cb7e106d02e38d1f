/*
 * Handles the buttons of a refuelling stop by switching panels and controls that GameManager owns.
 * It keeps no state, so each method fetches the manager and its bus afresh, and both must exist by
 * then.
 */
#include "gameplay/FuelStopFlow.h"

#include "core/Require.h"
#include "gameplay/GameManager.h"
#include "platform/Registry.h"
#include "platform/physics/RigidBody.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

void FuelStopFlow::EngineSwitchedOff() {
    GameManager& gm = GameManager::Instance.require();
    requireComponent<VehicleController>(gm.Bus).StopEngine();
    gm.TurnEngineOffInstruction->setActive(false);
    gm.FuelPanel->setActive(true);
}

void FuelStopFlow::DeclineFuel() {
    GameManager& gm = GameManager::Instance.require();
    gm.FuelPanel->setActive(false);
    RigidBody& body = requireComponent<RigidBody>(gm.Bus);
    // GameManager sets this same drag when it hands the bus back after a stop.
    body.setDrag(0.01f);
    body.setInterpolate(true);
    gm.StartEngineBtn->setActive(true);
    gm.DoorOpenBTn->setActive(true);
    gm.ControlBtns->setActive(true);
}

void FuelStopFlow::ToggleEngine() {
    GameManager& gm = GameManager::Instance.require();
    VehicleController& bus = requireComponent<VehicleController>(gm.Bus);
    bus.ToggleEngine();
    // Controls are only ever shown here; stopping the engine leaves them as they were.
    if (bus.engineRunning()) gm.ControlBtns->setActive(true);
}

BUSLINE_REGISTER(FuelStopFlow) {
    type.op(BUSLINE_MEMBER(EngineSwitchedOff))
        .op(BUSLINE_MEMBER(DeclineFuel))
        .op(BUSLINE_MEMBER(ToggleEngine));
}

}  // namespace busline
