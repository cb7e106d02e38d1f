#pragma once
// The analytics start-up hook of the advertising set-up. It may sit in a scene;
// no analytics service runs in this build, so its handlers do nothing.
#include "platform/Component.h"

namespace busline {

class AnalyticsInitializer : public Component {
public:
    static void reflect(TypeBuilder<AnalyticsInitializer>& type);

    // The player's answers to the tracking-authorisation prompt.
    void OnTrackingNotDetermined();
    void OnTrackingRestricted();
    void OnTrackingDenied();
    void OnTrackingAuthorized();

protected:
    void start() override;
};

}  // namespace busline
