#include "frontend/SceneLoad.h"

#include "platform/Engine.h"
#include "platform/Registry.h"

namespace busline {

namespace {
// The splash scene sits right after the bootstrap scene in the build list.
constexpr int kSplashBuildIndex = 1;
}  // namespace

void SceneLoad::start() {
    SceneManager::LoadScene(kSplashBuildIndex);
}

BUSLINE_REGISTER(SceneLoad) {}

}  // namespace busline
