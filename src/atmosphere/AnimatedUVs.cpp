#include "atmosphere/AnimatedUVs.h"

#include "platform/Registry.h"
#include "platform/Time.h"
#include "platform/graphics/Graphics.h"

namespace busline {

void AnimatedUVs::start() {
    rend = Ref<MeshRenderer>(getComponent<MeshRenderer>());
}

void AnimatedUVs::update() {
    MeshRenderer* renderer = rend.get();
    if (!renderer) return;
    const float dt = float(Time::deltaTime());
    offsety += dt * speedY;
    offsetx += dt * speedx;
    renderer->setTextureOffset("_MainTex", {offsetx, offsety});
}

void AnimatedUVs::reflect(TypeBuilder<AnimatedUVs>& type) {
    type.field("speedY", &AnimatedUVs::speedY)
        .field("speedx", &AnimatedUVs::speedx)
        .readOnly("offsety", &AnimatedUVs::offsety)
        .readOnly("offsetx", &AnimatedUVs::offsetx)
        .readOnly("rend", &AnimatedUVs::rend);
}

BUSLINE_REGISTER(AnimatedUVs) {
    AnimatedUVs::reflect(type);
}

}  // namespace busline
