/*
 * Shows a car's braking, indicators and headlights by choosing the materials of its model's slots.
 * Each update advances the blink clock and calls showLamps, which reads the public flags, packs
 * the lamps into bits and touches the renderer only when they differ from those last shown.
 * setPaint has to force a pass, because a new paint does not alter the bits.
 */
#include "traffic/TrafficCar.h"

#include <cmath>

#include "platform/Registry.h"
#include "platform/Time.h"
#include "platform/graphics/Graphics.h"

namespace busline {

void TrafficCar::setPaint(const std::string& paint) {
    paint_ = paint;
    showLamps(true);
}

void TrafficCar::start() {
    // Copies do not all blink in step, as real cars do not.
    blinkClock_ = std::fmod(float(carId) * 0.37f, blinkPeriod);
    showLamps(true);
}

void TrafficCar::update() {
    blinkClock_ = std::fmod(blinkClock_ + float(Time::deltaTime()), std::max(blinkPeriod, 0.05f));
    showLamps(false);
}

void TrafficCar::showLamps(bool force) {
    // Lit for the first half of the period: with 0.7 s, on while the clock is below 0.35 s.
    const bool blinkOn = blinkClock_ < blinkPeriod * 0.5f;
    const bool left = blinkOn && (hazards || indicator < 0);
    const bool right = blinkOn && (hazards || indicator > 0);
    // Braking with headlights on and the left indicator lit gives 1 + 2 + 8 = 11. No combination
    // gives the -1 that shown_ starts with.
    const int bits = (braking ? 1 : 0) | (left ? 2 : 0) | (right ? 4 : 0) | (headlights ? 8 : 0);
    // Most frames no lamp changes: the renderer is looked up only when one does.
    if (bits == shown_ && !force) return;
    auto* mr = getComponent<MeshRenderer>();
    if (!mr) return;
    // Recorded only once a renderer is found, so a car without one tries again at the next update.
    shown_ = bits;
    // The model's own paint has to be read before setMaterials replaces the list; it is then kept
    // for later passes.
    if (paint_.empty()) paint_ = mr->materials().empty() ? "Default" : mr->materials()[0];
    // Lit at night, the tail lamps glow dimly; braking, brightly.
    const char* tail = braking ? "BrakeLight" : headlights ? "TailLight" : "TailLightDim";
    mr->setMaterials({paint_, tail, left ? "IndicatorOn" : "IndicatorOff",
                      right ? "IndicatorOn" : "IndicatorOff",
                      headlights ? "Headlight" : "HeadlightOff"});
}

BUSLINE_REGISTER(TrafficCar) {
    type.field(BUSLINE_MEMBER(length))
        .field(BUSLINE_MEMBER(width))
        .field(BUSLINE_MEMBER(paints))
        .field(BUSLINE_MEMBER(blinkPeriod))
        .readOnly(BUSLINE_MEMBER(speed))
        .readOnly(BUSLINE_MEMBER(stopped))
        .readOnly(BUSLINE_MEMBER(braking))
        .readOnly(BUSLINE_MEMBER(indicator))
        .readOnly(BUSLINE_MEMBER(hazards))
        .readOnly(BUSLINE_MEMBER(headlights))
        .readOnly(BUSLINE_MEMBER(overtaking))
        .readOnly(BUSLINE_MEMBER(hold))
        .readOnly(BUSLINE_MEMBER(toStopLine))
        .readOnly(BUSLINE_MEMBER(carId))
        .check([](TrafficCar& car) -> FieldProblem {
            if (!(car.length > 0.5f) || !(car.length < 20.f))
                return {"length", "a car is between 0.5 and 20 m long"};
            if (!(car.width > 0.5f) || !(car.width < 4.f))
                return {"width", "a car is between 0.5 and 4 m wide"};
            return {};
        });
}

}  // namespace busline
