/*
 * Decodes JPEG or PNG bytes with stb_image, always asking for four channels, so the result is RGBA
 * whatever the file stores. When the decoded size differs from the requested one, the pixels are
 * rescaled with stb_image_resize. A colour key then turns matching pixels into transparent black.
 * createTextureFromFileInMemory runs the same decoding and uploads the bytes into a new device
 * texture of the requested size.
 */
#include "platform/gfx/image.h"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <climits>

#include "platform/gfx/device.h"

namespace tarvo::gfx {

namespace {

// Scales with a triangle (tent) filter that widens to cover the source area when
// shrinking, the default filter of Direct3D's image loader. Channels are filtered
// independently, alpha included. Only used when an image is not at the requested size.
std::vector<std::uint8_t> scale(const std::uint8_t* src, int sw, int sh, int dw, int dh) {
    // Stride arguments of 0 mean tightly packed rows. On failure the buffer is cleared, and
    // callers treat the empty result as a failed decode.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(dw) * dh * 4);
    if (!stbir_resize_uint8_generic(src, sw, sh, 0, out.data(), dw, dh, 0, 4,
                                    STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                    STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr))
        out.clear();
    return out;
}

} // namespace

std::vector<std::uint8_t> decodeImage(const void* data, std::size_t size, int width, int height,
                                      Argb colourKey) {
    // stb_image takes the length as an int, so larger buffers are refused before the cast below.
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
        // Reorders 0xAARRGGBB into RGBA byte order: 0xFFFF00FF becomes {FF, 00, FF, FF}. All four
        // bytes must match, alpha included.
        const std::uint8_t key[4] = {std::uint8_t(colourKey >> 16), std::uint8_t(colourKey >> 8),
                                     std::uint8_t(colourKey), std::uint8_t(colourKey >> 24)};
        // Keying runs after scaling, so only pixels whose filtered value still equals the key
        // exactly are cleared.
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
    // The texture has exactly the requested size, which matches rgba's width * height * 4 bytes.
    texture->upload(rgba.data());
    return texture;
}

} // namespace tarvo::gfx
