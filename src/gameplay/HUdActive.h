#pragma once
// Shows the zone's on-screen navigation marker while the bus is inside the zone.
#include "platform/Component.h"

namespace busline {

class HUdActive : public Component {
protected:
    void onTriggerEnter(SceneObject& other) override;
    void onTriggerExit(SceneObject& other) override;
};

}  // namespace busline
