#pragma once
// Holds the credentials of a second ad network that this build does not use;
// nothing happens at scene start.
#include <string>

#include "platform/Component.h"

namespace busline {

class SecondAdNetworkPlaceholder : public Component {
public:
    static void reflect(TypeBuilder<SecondAdNetworkPlaceholder>& type);

    std::string appId;
    std::string appKey;

protected:
    void start() override;
};

}  // namespace busline
