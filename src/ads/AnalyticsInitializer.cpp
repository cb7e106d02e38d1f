#include "ads/AnalyticsInitializer.h"

#include "platform/Registry.h"

namespace busline {

void AnalyticsInitializer::start() {}
void AnalyticsInitializer::OnTrackingNotDetermined() {}
void AnalyticsInitializer::OnTrackingRestricted() {}
void AnalyticsInitializer::OnTrackingDenied() {}
void AnalyticsInitializer::OnTrackingAuthorized() {}

BUSLINE_REGISTER(AnalyticsInitializer) {
    type.op("OnTrackingNotDetermined", &AnalyticsInitializer::OnTrackingNotDetermined)
        .op("OnTrackingRestricted", &AnalyticsInitializer::OnTrackingRestricted)
        .op("OnTrackingDenied", &AnalyticsInitializer::OnTrackingDenied)
        .op("OnTrackingAuthorized", &AnalyticsInitializer::OnTrackingAuthorized);
}

}  // namespace busline
