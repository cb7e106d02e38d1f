#pragma once
// The full-screen loading panels that cover a screen change. Shared by the
// splash and the main menu, which pick their panel the same way.
#include <vector>

#include "platform/Ref.h"
#include "platform/SceneObject.h"

namespace busline::loading {

// Hides every panel in list order.
void hideAll(const std::vector<Ref<SceneObject>>& panels);
// Hides every panel, then shows one picked uniformly with the game's random
// generator. An empty list shows nothing.
void showRandom(const std::vector<Ref<SceneObject>>& panels);

}  // namespace busline::loading
