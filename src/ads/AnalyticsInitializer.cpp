/*
 * Registers a component whose start() and four tracking-answer handlers are empty, so calling them
 * changes nothing, though the handlers are still listed as operations in the registry.
 */
#include "ads/AnalyticsInitializer.h"

#include "platform/Registry.h"

namespace busline {

void AnalyticsInitializer::start() {}
void AnalyticsInitializer::OnTrackingNotDetermined() {}
void AnalyticsInitializer::OnTrackingRestricted() {}
void AnalyticsInitializer::OnTrackingDenied() {}
void AnalyticsInitializer::OnTrackingAuthorized() {}

BUSLINE_REGISTER(AnalyticsInitializer) {
    type.op(BUSLINE_MEMBER(OnTrackingNotDetermined))
        .op(BUSLINE_MEMBER(OnTrackingRestricted))
        .op(BUSLINE_MEMBER(OnTrackingDenied))
        .op(BUSLINE_MEMBER(OnTrackingAuthorized));
}

}  // namespace busline
