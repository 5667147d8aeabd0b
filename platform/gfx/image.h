#pragma once
// Textures from JPEG and PNG data in memory.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/resources.h"

namespace tarvo::gfx {

// Decodes the image, scales it to width x height when its size differs, and replaces
// every pixel equal to `colourKey` (0xAARRGGBB; 0 for none) by transparent black.
// Null when the data is not an image.
TexturePtr createTextureFromFileInMemory(Device& device, const void* data, std::size_t size,
                                         int width, int height, Argb colourKey);

// The decoding and keying alone, RGBA rows top first; empty on failure.
std::vector<std::uint8_t> decodeImage(const void* data, std::size_t size, int width, int height,
                                      Argb colourKey);

} // namespace tarvo::gfx
