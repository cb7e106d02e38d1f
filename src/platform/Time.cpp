/*
 * Static access to the game clock: each call asks the current Engine anew and keeps no copy, so
 * the answers follow whichever engine is current.
 */
#include "platform/Time.h"

#include "platform/Engine.h"

namespace busline {

double Time::deltaTime() {
    return Engine::current().deltaTime();
}
double Time::unscaledDeltaTime() {
    return Engine::current().unscaledDeltaTime();
}
double Time::time() {
    return Engine::current().time();
}
double Time::unscaledTime() {
    return Engine::current().unscaledTime();
}
double Time::timeScale() {
    return Engine::current().timeScale();
}
// Forwards the scale exactly as given; no range is applied here.
void Time::setTimeScale(double scale) {
    Engine::current().setTimeScale(scale);
}
uint64_t Time::frameCount() {
    return Engine::current().frameCount();
}

}  // namespace busline
