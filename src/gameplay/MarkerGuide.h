#pragma once
// Decides which navigation markers a player sees: only those that lead to the
// route's destination, and the fuel station's while the tank is low and the
// station still serves. With a low tank the station's own marker shows
// wherever the bus is, and its minimap icon stays on the map's rim, so the
// player can find it. The zone markers are still switched on and off by their
// zones; this only hides the ones that lead elsewhere.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class GameManager;
class MinimapIcon;
class NavigationMarker;

class MarkerGuide : public Component {
public:
    static void reflect(TypeBuilder<MarkerGuide>& type);

    Ref<GameManager> gameManager;
    Ref<SceneObject> fuelZone;         // the station serves while this is shown
    Ref<NavigationMarker> fuelMarker;  // shown wherever the bus is, while low
    Ref<MinimapIcon> fuelIcon;         // pinned to the map's rim while low
    float lowFuel = 20.f;              // litres: below this the tank is low
    bool fuelLow = false;              // run-time: the tank is low and the station serves

protected:
    void update() override;
};

}  // namespace busline
