#pragma once
// The bootstrap scene's only job: hand over to the splash scene.
#include "platform/Component.h"

namespace busline {

class SceneLoad : public Component {
public:
    static void reflect(TypeBuilder<SceneLoad>& type);

protected:
    void start() override;
};

}  // namespace busline
