#pragma once
// Sits on a drop point: who walks out of the bus, and what the stop pays.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class DropPassengerData : public Component {
public:
    static void reflect(TypeBuilder<DropPassengerData>& type);

    Ref<SceneObject> PassengerDrop;
    int LeveReward = 0;
};

}  // namespace busline
