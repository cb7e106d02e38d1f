#include "platform/Random.h"

namespace busline {

std::mt19937_64& Random::engine() {
    static std::mt19937_64 e(1);
    return e;
}

void Random::seed(uint64_t s) {
    engine().seed(s);
}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(engine());
}

float Random::rangeFloat(float min, float max) {
    if (max <= min) return min;
    std::uniform_real_distribution<float> d(min, max);
    return d(engine());
}

float Random::value() {
    return rangeFloat(0.f, 1.f);
}

glm::vec3 Random::insideUnitSphere() {
    std::uniform_real_distribution<float> d(-1.f, 1.f);
    for (;;) {
        glm::vec3 p(d(engine()), d(engine()), d(engine()));
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.f) return p;
    }
}

}  // namespace busline
