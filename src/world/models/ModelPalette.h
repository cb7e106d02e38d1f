#pragma once
// Colours the game's models share, for parts that keep their own colour
// whatever materials a scene gives.
#include <glm/vec3.hpp>

namespace busline::palette {

inline const glm::vec3 kGlass{0.16f, 0.22f, 0.28f};
inline const glm::vec3 kTyre{0.09f, 0.09f, 0.10f};
inline const glm::vec3 kDark{0.20f, 0.21f, 0.23f};
inline const glm::vec3 kSteel{0.62f, 0.64f, 0.67f};

}  // namespace busline::palette
