#pragma once
// The game's one random generator. Headless runs seed it, so a run is a pure
// function of its inputs and its seed.
#include <cstdint>
#include <random>

#include <glm/vec3.hpp>

namespace busline {

class Random {
public:
    static void seed(uint64_t s);
    // Uniform integer in [minInclusive, maxExclusive); returns minInclusive when
    // the range is empty.
    static int range(int minInclusive, int maxExclusive);
    // Uniform float in [min, max].
    static float rangeFloat(float min, float max);
    static float value();  // [0, 1]
    // Uniform point inside the unit sphere.
    static glm::vec3 insideUnitSphere();
    static std::mt19937_64& engine();
};

}  // namespace busline
