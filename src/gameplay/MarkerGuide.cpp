/*
 * Works out afresh on every update which navigation markers may show, from the bus's fuel, the
 * fuel station and the route's destination. The loop over the scene's markers must finish before
 * the station's own marker is set, since it finds out whether another one already marks the
 * station.
 */
#include "gameplay/MarkerGuide.h"

#include "gameplay/GameManager.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/nav/MinimapIcon.h"
#include "platform/nav/NavigationMarker.h"
#include "platform/nav/RouteGuide.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

void MarkerGuide::update() {
    GameManager* gm = gameManager.get();
    SceneObject* bus = gm ? gm->Bus.get() : nullptr;
    const VehicleController* car = bus ? bus->getComponent<VehicleController>() : nullptr;
    SceneObject* station = fuelZone.get();
    // A missing bus, controller or station, or a hidden station, counts as not low. The comparison
    // is strict: with the default limit, 19.9 is low and 20 is not.
    fuelLow = car && station && station->activeInHierarchy() && car->fuel < lowFuel;
    const SceneObject* destination =
        gm && gm->routeGuide ? gm->routeGuide->destination.get() : nullptr;

    NavigationMarker* own = fuelMarker.get();
    bool stationMarked = false;
    for (NavigationMarker* m : scene().componentsOfType<NavigationMarker>()) {
        // The station's own marker is left out because it is switched by setEnabled after the
        // loop, and counting it would make it turn itself off.
        if (m == own) continue;
        const SceneObject& place = m->standsFor();
        const bool wanted = &place == destination || (fuelLow && &place == station);
        m->hidden = !wanted;
        if (fuelLow && &place == station && m->shown()) stationMarked = true;
    }
    // The zone's marker takes over near the station: one marker, not two.
    if (own) own->setEnabled(fuelLow && !stationMarked);
    if (MinimapIcon* icon = fuelIcon.get()) icon->pinned = fuelLow;
}

BUSLINE_REGISTER(MarkerGuide) {
    type.field(BUSLINE_MEMBER(gameManager))
        .field(BUSLINE_MEMBER(fuelZone))
        .field(BUSLINE_MEMBER(fuelMarker))
        .field(BUSLINE_MEMBER(fuelIcon))
        .field(BUSLINE_MEMBER(lowFuel))
        .readOnly(BUSLINE_MEMBER(fuelLow));
}

}  // namespace busline
