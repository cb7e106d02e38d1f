#pragma once
// Sits on a pick point: who waits at the stop, and who walks into the bus.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class PIckPassengerData : public Component {
public:
    static void reflect(TypeBuilder<PIckPassengerData>& type);

    Ref<SceneObject> IdlePersons;
    Ref<SceneObject> PickPassengers;
};

}  // namespace busline
