/*
 * Creates a render-target texture, takes its level-0 surface and a depth-stencil surface of the
 * same size, and releases the three references in that order.
 */
#include "platform/gfx/render_target.h"

namespace tarvo::gfx {

void makeRenderTarget(Device& device, int width, int height, RenderTarget& target) {
    target.texture = device.createTexture(width, height, true);
    target.surface = target.texture->surfaceLevel(0);
    target.depthSurface = device.createDepthStencilSurface(width, height);
}

void releaseRenderTarget(RenderTarget& target) {
    target.texture.reset();
    target.surface.reset();
    target.depthSurface.reset();
}

} // namespace tarvo::gfx
