#pragma once
// Scrolls the main texture of the object's own material at a constant speed in
// scaled game time. The offsets are not wrapped.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class MeshRenderer;
class AnimatedUVs : public Component {
public:
    float speedY = 0.5f;
    float speedx = 0.f;

    static void reflect(TypeBuilder<AnimatedUVs>& type);

protected:
    void start() override;
    void update() override;

private:
    float offsety = 0.f;
    float offsetx = 0.f;
    Ref<MeshRenderer> rend;
};

}  // namespace busline
