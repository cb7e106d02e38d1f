#pragma once
// The rules of the road in the gameplay scene: watches the bus and fines it
// through the cash counter for passing a stop line at red, driving more than
// the realism allows over the street's limit, hitting a car, a pedestrian or
// a building above walking pace, and driving off with the door open. Each
// fine is logged ("Fine: red light -50"), shown for a moment on the HUD and
// counted from the scene's start; it never takes the cash below 0.
//
// The lights are what the scene's `TrafficLight` components show, read
// through the registry: a scene without lights fines no red light. Hits are
// the physics world's solid contacts with something that is a car (a
// `TrafficCar`, or tagged "Car"), a pedestrian (a `PersonAI` or
// `PersonFigure`, or tagged "Pedestrian") or a building (tagged "Building"),
// at the speed the bus drove into it. Nothing counts while the game itself
// moves the bus (kinematic, onto a stop). The realism chosen in the settings
// panel is saved and applied on scene load.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Registry.h"
#include "traffic/TrafficRules.h"

namespace busline {

class Text;

class RuleBook : public Component {
public:
    static void reflect(TypeBuilder<RuleBook>& type);
    static Ref<RuleBook> Instance;

    Realism realism = Realism::Normal;
    Ref<SceneObject> bus;     // none: the gameplay controller's bus
    Ref<SceneObject> notice;  // shown with the latest fine
    Ref<Text> noticeText;
    float noticeSeconds = 3.f;  // real seconds
    float busFront = 6.f;       // metres from the bus's origin to its front
    float repeatSeconds = 3.f;  // the same thing hit again this soon is the same collision

    int fines = 0;           // since the scene started
    int finedAmount = 0;     // what they asked
    int chargedAmount = 0;   // what they took
    std::string lastFine;    // its log line
    float speedLimit = 0.f;  // km/h of the street the bus is on; 0 until known

    // The settings panel's choice: saved, and in force from now on. A name
    // that is not "Relaxed", "Normal" or "Strict" changes nothing.
    void SetRealism(const std::string& name);

    // Across scene loads, for long runs.
    struct Totals {
        int fines = 0;
        long long asked = 0;
        long long taken = 0;
    };
    static Totals& totals();

    // What an approach's light shows, or nothing where it has no light.
    using SignalSource = std::function<std::optional<SignalState>(int approach)>;
    // Replaces the scene's TrafficLight components as the source (tests).
    void setSignalSource(SignalSource source) { signals_ = std::move(source); }

    RuleBook();
    ~RuleBook() override;

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    SceneObject* watchedBus() const;
    RuleObservation observe(SceneObject& bus, float speedKmh, float dt);
    void issue(const Fine& fine);
    void chargePending();
    void hideNotice();
    std::optional<SignalState> lightOf(int approach);
    void findLights();

    RuleWatch watch_;
    struct Streets;
    std::unique_ptr<Streets> streets_;
    SignalSource signals_;
    std::vector<Ref<Component>> lightOfJunction_;
    double lightsFoundAt_ = -1e9;
    bool havePrevious_ = false;
    glm::vec3 previousFront_{0.f};
    std::unordered_map<uint64_t, double> lastHit_;  // object id to real time
    std::vector<int> pending_;                      // fines waiting for the counter
    double noticeUntil_ = -1.0;
};

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::Realism, "Relaxed", "Normal", "Strict");
