/*
 * Switches loading panels by clearing the whole list before raising one, so showRandom leaves at
 * most one listed panel active.
 */
#include "frontend/LoadingPanels.h"

#include "platform/Log.h"
#include "platform/Random.h"

namespace busline::loading {

void hideAll(const std::vector<Ref<SceneObject>>& panels) {
    for (const auto& panel : panels)
        if (panel) panel->setActive(false);
}

void showRandom(const std::vector<Ref<SceneObject>>& panels) {
    hideAll(panels);
    if (panels.empty()) {
        Log::warning("No loading panel to show: the Loadings list is empty");
        return;
    }
    const int pick = Random::range(0, int(panels.size()));
    // The picked entry can be an empty reference; then nothing shows.
    if (const auto& panel = panels[size_t(pick)]) panel->setActive(true);
}

}  // namespace busline::loading
