#pragma once
// One car of the city's traffic, as the traffic system drives it: its speed
// and what holds it up, read by scripts and the developer overlay, and its
// lamps shown through the materials of its model's slots (the car models'
// slots: 0 paint, 1 tail and brake lamps, 2 and 3 the left and right
// indicators, 4 the headlights). On a template it says how long and wide the
// model is and which paints the copies may wear.
#include <string>
#include <vector>

#include "platform/Component.h"

namespace busline {

class TrafficCar : public Component {
public:
    static void reflect(TypeBuilder<TrafficCar>& type);

    // Template data.
    float length = 4.4f;  // metres, bumper to bumper
    float width = 1.8f;
    std::vector<std::string> paints{"CarRed", "CarBlue", "CarWhite", "CarSilver"};
    float blinkPeriod = 0.7f;  // seconds, one on and one off

    // What the traffic system last made of it.
    float speed = 0.f;  // km/h
    bool stopped = false;
    bool braking = false;
    int indicator = 0;  // -1 left, 1 right, 0 none
    bool hazards = false;
    bool headlights = false;
    bool overtaking = false;
    std::string hold = "None";  // what keeps it slower than it wants to be
    float toStopLine = -1.f;    // metres from its front to the line ahead; -1 in a junction
    int carId = -1;             // in the simulation

    // The paint this copy wears (slot 0), kept when the lamps change.
    void setPaint(const std::string& paint);

protected:
    void start() override;
    void update() override;

private:
    void showLamps(bool force);

    std::string paint_;
    float blinkClock_ = 0.f;
    int shown_ = -1;  // the lamps last shown, as bits
};

}  // namespace busline
