/*
 * Copies the main camera's rotation on every update; without a main camera the last rotation
 * stays.
 */
#include "atmosphere/BillBoard.h"

#include "platform/Registry.h"
#include "platform/graphics/Graphics.h"

namespace busline {

void BillBoard::update() {
    Camera* camera = Camera::main();
    if (!camera) return;
    gameObject().setRotation(camera->gameObject().rotation());
}

BUSLINE_REGISTER(BillBoard) {}

}  // namespace busline
