// PNG files from tools/writers decode (through stb_image) to exactly the pixels they were
// given, in both colour types and with both row filters.
#include "tools/writers/writers.h"

#include "tests/writers/png_pixels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>

namespace tarvo::writers {
namespace {

using testing::decodePng;
using testing::noise;

// One encoder setting to test, and whether the pixels are given as palette indices instead of
// colours.
struct Case {
    PngOptions options;
    bool palette;
};

// Lets GoogleTest print a case readably in failure messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.options.filter == PngFilter::up ? "up" : "none") << " level " << c.options.level
        << (c.palette ? " palette" : " rgb");
}

class PngRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(PngRoundTrip, OneEncoderDecodesToTheSamePixelsAtEverySize) {
    // Sizes that test the row filter at the edges (one pixel, one row, one column, a
    // frame's width), larger, smaller, then larger again: the kept buffers shrink and grow.
    const std::pair<int, int> sizes[] = {{1, 1}, {7, 1}, {1, 5}, {1280, 9}, {3, 2}, {64, 48}};
    // A fixed seed makes the palette and every image the same on each run.
    std::mt19937 random(8);
    std::vector<std::array<std::uint8_t, 3>> palette(256);
    for (auto& c : palette)
        c = {std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random())};
    // One encoder serves all the sizes in turn, so buffers it keeps from one image must not leak
    // into the next.
    PngEncoder encoder(GetParam().options);
    for (auto [w, h] : sizes) {
        std::vector<std::uint32_t> pixels = noise(random, w, h);
        std::vector<std::uint8_t> indices(pixels.size());
        PngImage image{.width = w, .height = h, .argb = pixels.data()};
        if (GetParam().palette) {
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                // The low byte of each random pixel becomes its index, and the pixel is replaced
                // by that palette colour. The expected decode is therefore what the palette maps
                // the indices to, and with 256 entries every index is valid.
                indices[i] = static_cast<std::uint8_t>(pixels[i]);
                const auto& c = palette[indices[i]];
                pixels[i] = 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
            }
            image = {.width = w, .height = h, .indices = indices.data(), .palette = palette};
        }
        int dw = 0, dh = 0;
        // stb_image decodes to three channels, so the comparison is on opaque colours; noise
        // already sets every alpha byte to 0xFF.
        EXPECT_EQ(decodePng(encoder.encode(image), dw, dh), pixels) << w << "x" << h;
        EXPECT_EQ(std::pair(dw, dh), std::pair(w, h));
    }
}

// Each setting runs with both RGB and palette pixels, and the generator builds names such as
// NoneLevel9Palette.
INSTANTIATE_TEST_SUITE_P(Writers, PngRoundTrip,
                         ::testing::Values(Case{{}, false}, Case{{}, true},
                                           Case{{.filter = PngFilter::none, .level = 9}, true},
                                           Case{{.filter = PngFilter::none, .level = 9}, false}),
                         [](const auto& info) {
                             return std::string(info.param.options.filter == PngFilter::up
                                                    ? "Up"
                                                    : "None") +
                                    "Level" + std::to_string(info.param.options.level) +
                                    (info.param.palette ? "Palette" : "Rgb");
                         });

// Each inconsistent image must give an empty result instead of a file: a zero width, neither
// colours nor indices, both at once, or indices with no palette.
TEST(Png, RefusesAnInconsistentImageOrAnUnwritablePath) {
    const std::vector<std::uint32_t> pixels(6, 0xFF123456u);
    const std::vector<std::uint8_t> indices(6, 0);
    const std::array<std::uint8_t, 3> black{};
    PngEncoder encoder;
    // The directory does not exist, so the write must report failure.
    EXPECT_FALSE(
        encoder.write("/nonexistent-dir/x.png", {.width = 3, .height = 2, .argb = pixels.data()}));
    EXPECT_TRUE(encoder.encode({.width = 0, .height = 2, .argb = pixels.data()}).empty());
    EXPECT_TRUE(encoder.encode({.width = 3, .height = 2}).empty()); // no pixels
    EXPECT_TRUE(encoder                                             // both kinds of pixels
                    .encode({.width = 3,
                             .height = 2,
                             .argb = pixels.data(),
                             .indices = indices.data(),
                             .palette = {&black, 1}})
                    .empty());
    EXPECT_TRUE(encoder.encode({.width = 3, .height = 2, .indices = indices.data()}).empty());
}

} // namespace
} // namespace tarvo::writers
