/*
 * Overwrites the whole light grid texture with the frame's texels, four bytes each, and leaves it
 * bound to the active unit.
 */
#include "render/FrameBuilder.h"
#include "render/RenderPasses.h"
#include "render/RenderTargets.h"

namespace busline {

void uploadLightGrid(const BuiltFrame& f, PassContext& ctx) {
    glBindTexture(GL_TEXTURE_2D, ctx.targets.lightGrid());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kLightGridSize, kLightGridSize, GL_RGBA,
                    GL_UNSIGNED_BYTE, f.grid.texels.data());
}

}  // namespace busline
