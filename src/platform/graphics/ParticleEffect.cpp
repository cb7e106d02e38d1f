/*
 * Registers the particle effect's kind, count, area, fall speed and wind as fields reachable by
 * name.
 */
#include "platform/graphics/ParticleEffect.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(ParticleEffect) {
    type.field(BUSLINE_MEMBER(kind))
        .field(BUSLINE_MEMBER(count))
        .field(BUSLINE_MEMBER(area))
        .field(BUSLINE_MEMBER(fallSpeed))
        .field(BUSLINE_MEMBER(wind));
}

}  // namespace busline
