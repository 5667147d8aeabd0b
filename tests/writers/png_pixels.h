#pragma once
// Test helpers for PNG files: decoding through stb_image (an independent reader) and
// random pixels to encode.
#include <stb/stb_image.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace tarvo::writers::testing {

// The PNG's pixels as opaque 0xAARRGGBB; empty when it does not decode.
inline std::vector<std::uint32_t> decodePng(std::span<const std::uint8_t> file, int& w, int& h) {
    int channels = 0;
    unsigned char* rgb =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 3);
    if (!rgb) return {};
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return pixels;
}

inline std::vector<std::uint32_t> decodePngFile(const std::string& path, int& w, int& h) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    return decodePng(file, w, h);
}

// Opaque random pixels, with one repeat that deflate can fold.
inline std::vector<std::uint32_t> noise(std::mt19937& random, int w, int h) {
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (std::uint32_t& p : pixels) p = 0xFF000000u | (random() & 0xFFFFFFu);
    if (pixels.size() > 2) pixels[1] = pixels[0];
    return pixels;
}

} // namespace tarvo::writers::testing
