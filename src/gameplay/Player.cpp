/*
 * Reacts when the bus enters a trigger zone, choosing the reaction by the zone's tag. Water mutes
 * the sound and reloads the open world. The pick, drop and fuel zones share one pattern:
 * third-person camera, raised drag, interpolation off, and a tween that parks the bus on the
 * zone's own position and rotation. They differ in the GameManager flag they set and in the
 * controls they hide.
 */
#include "gameplay/Player.h"

#include "core/Require.h"
#include "core/SceneNames.h"
#include "gameplay/GameManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/anim/Animator.h"
#include "platform/anim/Tween.h"
#include "platform/audio/Audio.h"
#include "platform/physics/RigidBody.h"
#include "platform/vehicle/ChaseCamera.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

void Player::onTriggerEnter(SceneObject& zone) {
    GameManager& gm = GameManager::Instance.require();

    if (zone.compareTag("Water")) {
        AudioListener::setVolume(0);
        // No loading panel: the new scene's start turns the sound back on.
        SceneManager::LoadScene(SceneNames::OpenWorldBus);
    }

    // Nothing boards here: the zone is only remembered as currentPassenger and Picking is raised.
    // The zone doubles as the parking pose, so its position and rotation decide how the bus
    // stands.
    if (zone.compareTag("PickPassenger")) {
        currentPassenger = Ref<SceneObject>(&zone);
        Log::info("Passenger waiting! Open the Door to pick up the passengers.");
        gm.Picking = true;
        RigidBody& body = requireComponent<RigidBody>(gm.Bus);
        body.setDrag(5);
        body.setInterpolate(false);
        stopAtZone(gm, zone);
        requireComponent<ChaseCamera>(gm.ChaseCam).setThirdPerson();
        hideDrivingControls(gm, zone);
    }

    if (zone.compareTag("DropPassenger")) {
        // The alighting works on the assigned drop point, not on this zone.
        gm.Dropping = true;
        requireComponent<ChaseCamera>(gm.ChaseCam).setThirdPerson();
        RigidBody& body = requireComponent<RigidBody>(gm.Bus);
        body.setDrag(5);
        body.setInterpolate(false);
        stopAtZone(gm, zone);
        hideDrivingControls(gm, zone);
    }

    if (zone.compareTag("ReFillFuel")) {
        requireComponent<ChaseCamera>(gm.ChaseCam).setThirdPerson();
        RigidBody& body = requireComponent<RigidBody>(gm.Bus);
        body.setInterpolate(false);
        body.setDrag(5);
        stopAtZone(gm, zone);
        // Unlike hideDrivingControls, this leaves StartEngineBtn and the speedometer alone and
        // does not touch the zone's children. With the engine running the player is first told to
        // turn it off; otherwise the fuel panel opens at once.
        gm.ControlBtns->setActive(false);
        gm.DoorOpenBTn->setActive(false);
        if (requireComponent<VehicleController>(gm.Bus).engineRunning())
            gm.TurnEngineOffInstruction->setActive(true);
        else
            gm.FuelPanel->setActive(true);
        // A station serves once per scene load.
        zone.setActive(false);
    }
}

// The tweens drive the object directly while the raised drag slows the physics.
void Player::stopAtZone(GameManager& gm, SceneObject& zone) {
    // Both tweens get the same 1.0, so the bus finishes moving and turning together.
    SceneObject& bus = gm.Bus.require();
    Tween::move(bus, zone.position(), 1.0);
    Tween::rotate(bus, zone.rotation(), 1.0);
}

void Player::hideDrivingControls(GameManager& gm, SceneObject& zone) {
    // The first child is required, so each pick or drop zone needs one. The zone object itself
    // stays active.
    requireChild(zone, 0).setActive(false);
    gm.StartEngineBtn->setActive(false);
    gm.ControlBtns->setActive(false);
    gm.SpeedoMeter->setActive(false);
}

BUSLINE_REGISTER(Player) {
    type.field(BUSLINE_MEMBER(SitPassenger))
        .field(BUSLINE_MEMBER(RainParticles))
        .field(BUSLINE_MEMBER(Door))
        .field(BUSLINE_MEMBER(Whipers))
        .field(BUSLINE_MEMBER(currentPassenger))
        .field(BUSLINE_MEMBER(dropOffPoint));
}

}  // namespace busline
