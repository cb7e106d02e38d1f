#pragma once
// Shows the zone's on-screen navigation marker while the bus is inside the zone.
#include "platform/Component.h"

namespace busline {

class HUdActive : public Component {
public:
    static void reflect(TypeBuilder<HUdActive>& type);

protected:
    void onTriggerEnter(SceneObject& other) override;
    void onTriggerExit(SceneObject& other) override;
};

}  // namespace busline
