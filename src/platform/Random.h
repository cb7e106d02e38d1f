#pragma once
// The game's one shared random generator, and streams of their own for
// subsystems whose draws must not shift with what else the game draws (the
// city's walkers, its traffic). Headless runs seed the shared one, so a run is
// a pure function of its inputs and its seeds.
#include <cstdint>
#include <random>

#include <glm/vec3.hpp>

namespace busline {

// Draws as the shared generator makes them, from an engine of its own.
class RandomStream {
public:
    explicit RandomStream(uint64_t seed = 1) : engine_(seed) {}
    void seed(uint64_t s) { engine_.seed(s); }
    // Uniform integer in [minInclusive, maxExclusive); returns minInclusive when
    // the range is empty.
    int range(int minInclusive, int maxExclusive);
    // Uniform float in [min, max].
    float rangeFloat(float min, float max);
    float value();  // [0, 1]
    // Uniform point inside the unit sphere.
    glm::vec3 insideUnitSphere();
    std::mt19937_64& engine() { return engine_; }
    const std::mt19937_64& engine() const { return engine_; }

private:
    std::mt19937_64 engine_;
};

class Random {
public:
    static void seed(uint64_t s);
    static int range(int minInclusive, int maxExclusive);
    static float rangeFloat(float min, float max);
    static float value();
    static glm::vec3 insideUnitSphere();
    static std::mt19937_64& engine();

private:
    static RandomStream& shared();
};

}  // namespace busline
