#pragma once
// The lights of one junction of the city, on the junction's object: a signal
// group for each approach ("Green", "Yellow" or "Red" in `states`, in the
// order of the junction's arms), walk signals at its crossings (`walks`:
// "Walk", "Clearing" or "Wait"), and the lamps of its posts showing them. The
// traffic system makes one for every junction with lights; one written in the
// scene data for a junction (by its number in the city plan) sets that
// junction's `cycleSeconds` and stands in its place.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "traffic/TrafficSignalTiming.h"

namespace busline {

class TrafficSystem;

class TrafficLight : public Component {
public:
    static void reflect(TypeBuilder<TrafficLight>& type);

    int junction = -1;          // in the city plan
    float cycleSeconds = 60.f;  // the whole round of phases

    std::vector<std::string> states;  // per approach
    std::vector<std::string> walks;   // per crossing

    // Seconds into the cycle now; setting it moves the cycle along.
    float clock() const;
    void setClock(float seconds);
    float cycle() const { return cycleSeconds; }
    // A new cycle time; one the junction's phases cannot run in is refused
    // (with a log line) and the old one kept.
    void setCycle(float seconds);

    // Called by the traffic system once the network exists: the lamps are
    // put up and the scene's timing applied. False when the junction has no
    // lights.
    bool attach(TrafficSystem& system);
    // The lamps' objects, for tests and the overlay.
    const std::vector<Ref<SceneObject>>& carSignals() const { return carSignals_; }
    const std::vector<Ref<SceneObject>>& walkSignals() const { return walkSignals_; }

protected:
    void onDestroy() override;
    void update() override;

private:
    void show();
    TrafficSystem* system() const;

    Ref<TrafficSystem> system_;
    int signal_ = -1;
    std::vector<int> approaches_;  // network approaches, per arm
    std::vector<int> crossings_;
    std::vector<Ref<SceneObject>> carSignals_;   // per approach
    std::vector<Ref<SceneObject>> walkSignals_;  // two per crossing
    std::vector<int> shownCar_, shownWalk_;
    // The lamps change only when the signal's interval does: while it shows
    // what it showed at the last look, there is nothing to do. Only when
    // every arm and crossing runs on the junction's own signal.
    bool oneSignal_ = false;
    bool shownValid_ = false;
    TrafficSignalTiming::Shown shown_;
};

}  // namespace busline
