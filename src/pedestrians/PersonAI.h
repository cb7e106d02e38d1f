#pragma once
// One walker: heads for the waypoint of its path nearest to it, then walks from
// waypoint to waypoint, turning smoothly, and stands while the player's vehicle
// is in its trigger zone. Where the way to the next waypoint goes over a road
// crossing it waits at the kerb until the crossing gate lets it go (its walk
// signal, no car that could not stop), and once on the road it walks on. Off
// the end of an open path it leaves the world.
#include <vector>

#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class PathPeople;
class PersonAI : public Component {
public:
    float speed = 2.f;  // units per second, and the turning rate
    bool reverse = false;

    void SetPath(Ref<PathPeople> path);

    // How it moved in the last frame (zero while it stands).
    glm::vec3 velocity() const { return velocity_; }
    // Waiting at a kerb for the crossing gate.
    bool waitingToCross() const { return waitingToCross_; }
    // Standing on the pavement because the bus is in front of it: off the
    // road, and nothing it waits for need wait for it.
    bool standingForBus() const { return isPlayerInFront && !onTheRoad_; }
    // Every running walker, for those who must keep out of their way.
    static const std::vector<PersonAI*>& running();

    static void reflect(TypeBuilder<PersonAI>& type);

protected:
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void onTriggerEnter(SceneObject& other) override;
    void onTriggerExit(SceneObject& other) override;

private:
    // False when the walker ended itself.
    bool walk(float dt);
    void turn(float dt);
    void endWalk();
    // Whether the way to the current waypoint may be walked now.
    bool mayGoOn();
    void nextLeg();

    Ref<PathPeople> path;
    Ref<SceneObject> currentWaypoint;
    int currentWaypointIndex = -1;
    bool isPlayerInFront = false;
    glm::vec3 velocity_{0.f};
    int crossing_ = -2;  // over the current leg; -1 none, -2 not asked yet
    bool waitingToCross_ = false;
    bool onTheRoad_ = false;  // let over the crossing of the current leg
};

}  // namespace busline
