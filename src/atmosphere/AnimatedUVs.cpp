/*
 * Looks up the object's MeshRenderer once at start, then on each update adds speed times frame
 * time to two running offsets and sets them as the _MainTex offset.
 */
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
    // Without a renderer the offsets stand still too.
    if (!renderer) return;
    const float dt = float(Time::deltaTime());
    // At speedY 0.5, a frame of 0.02 s adds 0.01.
    offsety += dt * speedY;
    offsetx += dt * speedx;
    renderer->setTextureOffset("_MainTex", {offsetx, offsety});
}

BUSLINE_REGISTER(AnimatedUVs) {
    type.field(BUSLINE_MEMBER(speedY))
        .field(BUSLINE_MEMBER(speedx))
        .readOnly(BUSLINE_MEMBER(offsety))
        .readOnly(BUSLINE_MEMBER(offsetx))
        .readOnly(BUSLINE_MEMBER(rend));
}

}  // namespace busline
