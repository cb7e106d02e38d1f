#pragma once
// An alighting passenger: walks its waypoints away from the bus, then hides
// itself. It never rewinds its own path.
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class passangersPathDrop : public Component {
public:
    static void reflect(TypeBuilder<passangersPathDrop>& type);

    float MovementSpeed = 0.f;
    float RotationSpeed = 0.f;
    float Distance = 0.f;
    std::vector<Ref<SceneObject>> Way;
    int count = 0;

protected:
    void update() override;
};

}  // namespace busline
