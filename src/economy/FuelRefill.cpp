/*
 * Runs a refuel as a chain of sequences, each starting the next as its last step: move the
 * element, fill the tank, then restore the pose and the controls. The sequences never move the
 * element themselves. They set currentPosition, currentScale and currentRotation as goals, and
 * update() eases the element towards them every frame.
 */
#include "economy/FuelRefill.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/Require.h"
#include "core/SettingsKeys.h"
#include "gameplay/GameManager.h"
#include "platform/MathUtil.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/RectTransform.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

Ref<FuelRefill> FuelRefill::Instance;

namespace {
float clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}
}  // namespace

void FuelRefill::awake() {
    Instance = Ref<FuelRefill>(this);
}

float FuelRefill::screenAngle() const {
    return quatToEulerDegrees(target->gameObject().localRotation()).z;
}

// The widget draws from its RectTransform's scale and rotation; the object's
// transform keeps the full pose.
void FuelRefill::placeElement(const glm::vec3& scale, const glm::quat& rotation) {
    // Scale and rotation are written twice, to the object and to the widget, and must stay in
    // step. The widget takes a single scale, so only scale.x reaches it.
    SceneObject& element = target->gameObject();
    element.setLocalScale(scale);
    element.setLocalRotation(rotation);
    target->uiScale = scale.x;
    target->uiRotation = quatToEulerDegrees(rotation).z;
}

// Sets the goals equal to the starting pose, so update() has nothing to ease until a refuel
// begins. The rotation is the one the element already has in the scene.
void FuelRefill::start() {
    currentPosition = initialPosition;
    currentScale = initialScale;
    currentRotation = screenAngle();
    initialRotation = target->gameObject().localRotation();
    target->anchoredPosition = glm::vec2(initialPosition.x, initialPosition.y);
    placeElement(initialScale, initialRotation);
}

void FuelRefill::update() {
    const float dt = float(Time::deltaTime());
    SceneObject& element = target->gameObject();

    // The fraction of the remaining distance covered this frame. A frame of 0.02 at speed 5 covers
    // a tenth; a frame of 0.5 would give 2.5, and the clamp makes it land on the goal instead of
    // overshooting.
    const float fp = clamp01(dt * positionLerpSpeed);
    const glm::vec2 p = target->anchoredPosition;
    target->anchoredPosition = p + (glm::vec2(currentPosition.x, currentPosition.y) - p) * fp;

    const glm::quat goal = eulerDegreesToQuat(glm::vec3(0.f, 0.f, currentRotation));
    const glm::quat rotation =
        glm::slerp(element.localRotation(), goal, clamp01(dt * rotationSlerpSpeed));

    const float fs = clamp01(dt * scaleLerpSpeed);
    const glm::vec3 s = element.localScale();
    placeElement(s + (currentScale - s) * fs, rotation);
}

void FuelRefill::FuelPnlOk(float multiplier) {
    // Not refused when the player cannot pay: the total may go below 0, down to
    // the lowest total the store holds, where it stays instead of wrapping round.
    SettingsStore& store = SettingsStore::current();
    // A count running in Coin_Counter notices this write and shifts by the same amount: one going
    // from 500 to 700 continues as 400 to 600.
    const int64_t paid = int64_t(store.getInt(SettingsKeys::TotalCash, 0)) - kPrice;
    store.setInt(SettingsKeys::TotalCash,
                 int(std::max<int64_t>(paid, std::numeric_limits<int>::min())));
    FuelPanel->setActive(false);
    startSequence(TransformCoroutine(multiplier));
}

// Besides setting the refill pose, this fills Bus, which the later sequences need, so it must run
// before them.
void FuelRefill::OnApplyButtonClicked() {
    currentPosition = targetPosition;
    currentScale = targetScale;
    currentRotation = screenAngle() + targetRotation;
    Bus = GameManager::Instance->Bus;
}

Sequence FuelRefill::TransformCoroutine(float multiplier) {
    OnApplyButtonClicked();
    co_await wait(5);
    startSequence(IncreaseFuelCoroutine(multiplier));
}

Sequence FuelRefill::IncreaseFuelCoroutine(float multiplier) {
    // Throws if the bus has no VehicleController, which ends the chain before any fuel is written.
    const Ref<VehicleController> car(&requireComponent<VehicleController>(Bus));
    const float initialFuel = car->fuel;
    // No tank limit: the product is written as it is.
    const float targetFuel = initialFuel * multiplier;
    float elapsed = 0.f;
    while (elapsed < 2.f) {
        // Eases from the starting fuel, not the current value, so other changes to the fuel during
        // the fill are overwritten. With 20 and a multiplier of 3, the goal is 60 and the value at
        // elapsed 1 is 40.
        car->fuel = initialFuel + (targetFuel - initialFuel) * clamp01(elapsed * 0.5f);
        elapsed += float(Time::deltaTime());
        co_await nextFrame();
    }
    // The loop's last write falls short of the goal, so the exact value is set here.
    car->fuel = targetFuel;
    co_await wait(2);
    startSequence(AfterRefuleing());
}

Sequence FuelRefill::AfterRefuleing() {
    // Back to rest position and scale, keeping the rotation reached so far.
    currentPosition = initialPosition;
    currentScale = initialScale;
    // Taking the angle reached as the goal stops the turning. The next refuel adds targetRotation
    // to this angle, so turns of 90 add up to 180 after two.
    currentRotation = screenAngle();
    initialRotation = target->gameObject().localRotation();
    requireComponent<RigidBody>(Bus).setDrag(0.01f);
    co_await wait(0);
    EngineBTN->setActive(true);
    GameManager& gm = GameManager::Instance.require();
    requireComponent<RigidBody>(gm.Bus).setInterpolate(true);
    gm.DoorOpenBTn->setActive(true);
}

BUSLINE_REGISTER(FuelRefill) {
    type.getter(BUSLINE_MEMBER(Instance))
        .field(BUSLINE_MEMBER(target))
        .field(BUSLINE_MEMBER(targetPosition))
        .field(BUSLINE_MEMBER(targetScale))
        .field(BUSLINE_MEMBER(targetRotation))
        .field(BUSLINE_MEMBER(positionLerpSpeed))
        .field(BUSLINE_MEMBER(rotationSlerpSpeed))
        .field(BUSLINE_MEMBER(scaleLerpSpeed))
        .field(BUSLINE_MEMBER(initialPosition))
        .field(BUSLINE_MEMBER(initialScale))
        .readOnly(BUSLINE_MEMBER(initialRotation))
        .readOnly(BUSLINE_MEMBER(currentPosition))
        .readOnly(BUSLINE_MEMBER(currentScale))
        .readOnly(BUSLINE_MEMBER(currentRotation))
        .field(BUSLINE_MEMBER(EngineBTN))
        .field(BUSLINE_MEMBER(FuelPanel))
        .readOnly(BUSLINE_MEMBER(Bus))
        .op(BUSLINE_MEMBER(FuelPnlOk))
        .op(BUSLINE_MEMBER(OnApplyButtonClicked));
}

}  // namespace busline
