#pragma once
// One walker: heads for the waypoint of its path nearest to it, then walks from
// waypoint to waypoint, turning smoothly, and stands while the player's vehicle
// is in its trigger zone. Off the end of an open path it leaves the world.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class PathPeople;
class PersonAI : public Component {
public:
    float speed = 2.f;  // units per second, and the turning rate
    bool reverse = false;

    void SetPath(Ref<PathPeople> path);

    static void reflect(TypeBuilder<PersonAI>& type);

protected:
    void update() override;
    void onTriggerEnter(SceneObject& other) override;
    void onTriggerExit(SceneObject& other) override;

private:
    // False when the walker ended itself.
    bool walk(float dt);
    void turn(float dt);
    void endWalk();

    Ref<PathPeople> path;
    Ref<SceneObject> currentWaypoint;
    int currentWaypointIndex = -1;
    bool isPlayerInFront = false;
};

}  // namespace busline
