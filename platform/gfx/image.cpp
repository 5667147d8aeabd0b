#include "platform/gfx/image.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>

#include "platform/gfx/device.h"

namespace tarvo::gfx {

namespace {

// Bilinear scaling; only used when an image is not already at the requested size.
std::vector<std::uint8_t> scale(const std::uint8_t* src, int sw, int sh, int dw, int dh) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(dw) * dh * 4);
    for (int y = 0; y < dh; ++y) {
        const float fy = std::clamp((y + 0.5f) * sh / dh - 0.5f, 0.0f, float(sh - 1));
        const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
        const float ty = fy - y0;
        for (int x = 0; x < dw; ++x) {
            const float fx = std::clamp((x + 0.5f) * sw / dw - 0.5f, 0.0f, float(sw - 1));
            const int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
            const float tx = fx - x0;
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int xx, int yy) {
                    return float(src[(std::size_t(yy) * sw + xx) * 4 + c]);
                };
                const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
                const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
                out[(std::size_t(y) * dw + x) * 4 + c] = static_cast<std::uint8_t>(
                    std::clamp(top + (bottom - top) * ty + 0.5f, 0.0f, 255.0f));
            }
        }
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> decodeImage(const void* data, std::size_t size, int width, int height,
                                      Argb colourKey) {
    if (!data || size == 0 || size > INT_MAX || width <= 0 || height <= 0) return {};
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data),
                                            static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) return {};
    std::vector<std::uint8_t> rgba;
    if (w == width && h == height)
        rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    else
        rgba = scale(pixels, w, h, width, height);
    stbi_image_free(pixels);
    if (colourKey != 0) {
        const std::uint8_t key[4] = {std::uint8_t(colourKey >> 16), std::uint8_t(colourKey >> 8),
                                     std::uint8_t(colourKey), std::uint8_t(colourKey >> 24)};
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            if (std::equal(key, key + 4, &rgba[i])) std::fill_n(&rgba[i], 4, std::uint8_t(0));
    }
    return rgba;
}

TexturePtr createTextureFromFileInMemory(Device& device, const void* data, std::size_t size,
                                         int width, int height, Argb colourKey) {
    const std::vector<std::uint8_t> rgba = decodeImage(data, size, width, height, colourKey);
    if (rgba.empty()) return nullptr;
    TexturePtr texture = device.createTexture(width, height, false);
    texture->upload(rgba.data());
    return texture;
}

} // namespace tarvo::gfx
