#pragma once
// The driving numbers at a glance: the speed inside the speedometer, and a
// line with where the route leads and how far (along the route), the fuel
// left and the bus's top speed.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class Text;

class HudReadout : public Component {
public:
    static void reflect(TypeBuilder<HudReadout>& type);

    Ref<Text> speedText;
    Ref<Text> tripText;
    float refreshSeconds = 0.1f;  // unscaled: the numbers stay live while paused

protected:
    void update() override;

private:
    double nextRefresh_ = 0;
};

}  // namespace busline
