#pragma once
// Where the tracking-permission prompt would be asked for when the object is
// created. The desktop has no such prompt, so creation does nothing.
#include "platform/Component.h"

namespace busline {

class TrackingPermissionRequest : public Component {
public:
    static void reflect(TypeBuilder<TrackingPermissionRequest>& type);

protected:
    void awake() override;
};

}  // namespace busline
