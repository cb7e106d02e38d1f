/*
 * Switches the NavigationMarker on its own object on when something tagged "Bus" enters the
 * trigger and off when it leaves; other objects change nothing.
 */
#include "gameplay/HUdActive.h"

#include "core/Require.h"
#include "platform/Registry.h"
#include "platform/nav/NavigationMarker.h"

namespace busline {

void HUdActive::onTriggerEnter(SceneObject& other) {
    if (other.compareTag("Bus")) requireComponent<NavigationMarker>(gameObject()).setEnabled(true);
}

void HUdActive::onTriggerExit(SceneObject& other) {
    if (other.compareTag("Bus")) requireComponent<NavigationMarker>(gameObject()).setEnabled(false);
}

BUSLINE_REGISTER(HUdActive) {}

}  // namespace busline
