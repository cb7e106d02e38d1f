#include "platform/graphics/ParticleEffect.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(ParticleEffect) {
    type.field("kind", &ParticleEffect::kind)
        .field("count", &ParticleEffect::count)
        .field("area", &ParticleEffect::area)
        .field("fallSpeed", &ParticleEffect::fallSpeed)
        .field("wind", &ParticleEffect::wind);
}

}  // namespace busline
