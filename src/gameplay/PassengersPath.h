#pragma once
// A boarding passenger: walks its waypoints to the bus door, then hides itself
// and shows its seated counterpart inside the bus.
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class PassengersPath : public Component {
public:
    float MovementSpeed = 2.f;
    float RotationSpeed = 5.f;
    float Distance = 0.5f;
    std::vector<Ref<SceneObject>> Way;
    Ref<SceneObject> passengerSit;
    bool instantMoveToStart = false;

    static void reflect(TypeBuilder<PassengersPath>& type);

protected:
    void onEnable() override;
    void update() override;

private:
    int count = 0;
};

}  // namespace busline
