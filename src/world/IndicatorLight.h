#pragma once
// A turn indicator of a vehicle: blinks while the wheels are turned towards its
// side (`side` -1 left, +1 right), and both sides blink as hazard lights while
// the vehicle stands at a stop with its engine running and no speed.
#include <string>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class VehicleController;

class IndicatorLight : public Component {
public:
    static void reflect(TypeBuilder<IndicatorLight>& type);

    int side = 1;
    float steerThreshold = 10.f;  // degrees of steering that count as a turn
    float period = 0.8f;          // seconds, one on and one off
    std::string onMaterial = "LampGlow";
    std::string offMaterial = "LampOff";

protected:
    void start() override;
    void update() override;

private:
    Ref<VehicleController> vehicle_;
    float clock_ = 0.f;
    int shown_ = -1;
};

}  // namespace busline
