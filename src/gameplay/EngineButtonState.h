#pragma once
// The engine button says whether the engine runs: its label reads `onText` or
// `offText`, and the button shows as selected while the engine runs.
#include <string>

#include "platform/Component.h"

namespace busline {

class Text;
class VehicleController;

class EngineButtonState : public Component {
public:
    static void reflect(TypeBuilder<EngineButtonState>& type);

    Ref<Text> label;
    Ref<VehicleController> vehicle;  // none: the gameplay controller's bus
    std::string onText = "Engine: on";
    std::string offText = "Engine: off";

protected:
    void update() override;
};

}  // namespace busline
