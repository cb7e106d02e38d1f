#pragma once
// The per-bus component: the bus's seated passengers, door and wipers, the mission
// stop it is at, and its reaction to the trigger zones it drives into.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class Animator;
class GameManager;

class Player : public Component {
public:
    static void reflect(TypeBuilder<Player>& type);

    Ref<SceneObject> SitPassenger;
    Ref<SceneObject> RainParticles;
    Ref<Animator> Door;
    Ref<Animator> Whipers;
    Ref<SceneObject> currentPassenger;
    Ref<SceneObject> dropOffPoint;

protected:
    void onTriggerEnter(SceneObject& zone) override;

private:
    void stopAtZone(GameManager& gm, SceneObject& zone);
    void hideDrivingControls(GameManager& gm, SceneObject& zone);
};

}  // namespace busline
