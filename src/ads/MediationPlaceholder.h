#pragma once
// Marks where the mediation layer's object sits in a scene. It has no
// operations: the game reaches mediation through AdFacade.
#include "platform/Component.h"

namespace busline {

class MediationPlaceholder : public Component {
public:
    static void reflect(TypeBuilder<MediationPlaceholder>& type);
};

}  // namespace busline
