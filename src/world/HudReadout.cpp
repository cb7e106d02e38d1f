/*
 * Refreshes the speed and trip texts at a fixed interval. It reaches the bus through the game
 * manager and builds one line from the route guide, the vehicle and the rule book, each part
 * falling back when its source is absent.
 */
#include "world/HudReadout.h"

#include <cmath>
#include <string>

#include <glm/geometric.hpp>

#include "gameplay/GameManager.h"
#include "platform/Registry.h"
#include "platform/Time.h"
#include "platform/nav/RouteGuide.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/VehicleController.h"
#include "traffic/RuleBook.h"

namespace busline {

namespace {
std::string destinationLabel(const SceneObject& d) {
    if (d.compareTag("PickPassenger")) return "Pick-up";
    if (d.compareTag("DropPassenger")) return "Drop-off";
    if (d.compareTag("ReFillFuel")) return "Fuel";
    return d.name();
}
}  // namespace

void HudReadout::update() {
    if (Time::unscaledTime() < nextRefresh_) return;
    // Set before the checks below, so a missing bus is also looked for again only after the
    // interval.
    nextRefresh_ = Time::unscaledTime() + refreshSeconds;
    GameManager* gm = GameManager::Instance.get();
    SceneObject* bus = gm ? gm->Bus.get() : nullptr;
    VehicleController* vehicle = bus ? bus->getComponent<VehicleController>() : nullptr;
    // Leaves the old texts standing. Past this point gm and bus are known to be non-null.
    if (!vehicle) return;
    // Reversing shows as a positive speed.
    if (speedText) speedText->text = std::to_string(int(std::lround(std::abs(vehicle->speed()))));
    if (!tripText) return;
    std::string line;
    if (RouteGuide* guide = gm->routeGuide.get(); guide && guide->destination) {
        const auto& route = guide->route();
        float metres = 0.f;
        for (size_t i = 1; i < route.size(); ++i) metres += glm::distance(route[i - 1], route[i]);
        // A route of fewer than two points has no length, so the straight line to the destination
        // stands in.
        if (route.size() < 2)
            metres = glm::distance(bus->position(), guide->destination->position());
        // Rounded to the nearest ten: 347 m shows as 350 m.
        line = destinationLabel(*guide->destination) + " " +
               std::to_string(int(std::lround(metres / 10.f)) * 10) + " m";
    } else {
        line = "Free drive";
    }
    line += "     Fuel " + std::to_string(int(std::lround(vehicle->fuel))) + " L";
    // The limit a player is fined by is the street's; only a scene without rules
    // has nothing better to show than the bus's own top speed.
    float limit = vehicle->maxSpeed;
    if (RuleBook* rules = RuleBook::Instance.get(); rules && rules->speedLimit > 0.f)
        limit = rules->speedLimit;
    line += "     Limit " + std::to_string(int(std::lround(limit))) + " km/h";
    tripText->text = line;
}

BUSLINE_REGISTER(HudReadout) {
    type.field(BUSLINE_MEMBER(speedText))
        .field(BUSLINE_MEMBER(tripText))
        .field(BUSLINE_MEMBER(refreshSeconds));
}

}  // namespace busline
