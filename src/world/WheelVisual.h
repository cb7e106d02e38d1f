#pragma once
// A wheel of a vehicle, as seen: spins with the vehicle's speed and, on a
// steered axle, turns with its steering angle. Reads the VehicleController on
// the nearest ancestor; the wheel's mesh is a child, so this object's own
// rotation is the wheel's steer and spin.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class VehicleController;

class WheelVisual : public Component {
public:
    static void reflect(TypeBuilder<WheelVisual>& type);

    float radius = 0.5f;
    bool steers = false;

protected:
    void start() override;
    void update() override;

private:
    Ref<VehicleController> vehicle_;
    float spin_ = 0.f;  // radians
};

}  // namespace busline
