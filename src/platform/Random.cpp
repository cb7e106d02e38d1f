/*
 * Draws random numbers from a 64-bit Mersenne Twister. The static Random calls all forward to one
 * shared stream, so each draw there shifts what the next caller gets, while a separate
 * RandomStream is untouched by them.
 */
#include "platform/Random.h"

namespace busline {

int RandomStream::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The distribution includes its upper bound, hence the - 1: range(0, 6) gives 0 to 5. An empty
    // range has returned without using a draw.
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(engine_);
}

float RandomStream::rangeFloat(float min, float max) {
    if (max <= min) return min;
    std::uniform_real_distribution<float> d(min, max);
    return d(engine_);
}

float RandomStream::value() {
    return rangeFloat(0.f, 1.f);
}

glm::vec3 RandomStream::insideUnitSphere() {
    std::uniform_real_distribution<float> d(-1.f, 1.f);
    for (;;) {
        // One draw per statement: the order of a call's arguments is the compiler's.
        const float x = d(engine_);
        const float y = d(engine_);
        const float z = d(engine_);
        // Points in the cube's corners are thrown away and drawn again, so the number of draws
        // used varies from call to call.
        if (x * x + y * y + z * z <= 1.f) return {x, y, z};
    }
}

RandomStream& Random::shared() {
    // Built on first use with a fixed seed, so a run that never calls seed() still repeats its
    // sequence.
    static RandomStream s(1);
    return s;
}

std::mt19937_64& Random::engine() {
    return shared().engine();
}

void Random::seed(uint64_t s) {
    shared().seed(s);
}

int Random::range(int minInclusive, int maxExclusive) {
    return shared().range(minInclusive, maxExclusive);
}

float Random::rangeFloat(float min, float max) {
    return shared().rangeFloat(min, max);
}

float Random::value() {
    return shared().value();
}

glm::vec3 Random::insideUnitSphere() {
    return shared().insideUnitSphere();
}

}  // namespace busline
