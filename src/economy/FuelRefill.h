#pragma once
// The paid refuel at a fuel station: takes the price from the saved cash, eases an
// on-screen element to its refill pose and back, fills the bus's tank by the
// confirming button's multiplier and hands the bus back to the player.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Sequence.h"

namespace busline {

class RectTransform;
class FuelRefill : public Component {
public:
    static Ref<FuelRefill> Instance;
    static constexpr int kPrice = 100;

    Ref<RectTransform> target;
    glm::vec3 targetPosition{0.f};
    glm::vec3 targetScale{1.f};
    float targetRotation = 0.f;
    float positionLerpSpeed = 1.f;
    float rotationSlerpSpeed = 1.f;
    float scaleLerpSpeed = 1.f;
    glm::vec3 initialPosition{0.f};
    glm::vec3 initialScale{1.f};
    Ref<SceneObject> EngineBTN;
    Ref<SceneObject> FuelPanel;

    void FuelPnlOk(float multiplier);
    void OnApplyButtonClicked();
    Sequence AfterRefuleing();

    static void reflect(TypeBuilder<FuelRefill>& type);

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    Sequence TransformCoroutine(float multiplier);
    Sequence IncreaseFuelCoroutine(float multiplier);
    // The element's angle about the screen-facing axis, degrees in [0, 360).
    float screenAngle() const;
    void placeElement(const glm::vec3& scale, const glm::quat& rotation);

    glm::quat initialRotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 currentPosition{0.f};
    glm::vec3 currentScale{1.f};
    float currentRotation = 0.f;
    Ref<SceneObject> Bus;
};

}  // namespace busline
