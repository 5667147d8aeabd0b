// The frame writer's PNG decodes (through stb_image) to exactly the pixels it was given.
#include "tools/tarvo-capture/writers.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace tarvo::capture {
namespace {

TEST(PngWriter, DecodesToTheSamePixels) {
    // Sizes that test the row filter at the edges: one pixel, one row, a frame's width.
    const std::pair<int, int> sizes[] = {{1, 1}, {7, 1}, {1, 5}, {1280, 9}};
    std::mt19937 random(8);
    for (auto [w, h] : sizes) {
        std::vector<std::uint32_t> pixels(std::size_t(w) * h);
        for (std::uint32_t& p : pixels) p = 0xFF000000u | (random() & 0xFFFFFFu);
        if (pixels.size() > 2) pixels[1] = pixels[0]; // runs deflate can fold
        const std::string path =
            (std::filesystem::temp_directory_path() / ("tarvo-png-" + std::to_string(w) + ".png"))
                .string();
        ASSERT_TRUE(writeFramePng(path, pixels, w, h));
        int dw = 0, dh = 0, channels = 0;
        unsigned char* rgb = stbi_load(path.c_str(), &dw, &dh, &channels, 3);
        ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        EXPECT_EQ(channels, 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t back =
                0xFF000000u | rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
            ASSERT_EQ(back, pixels[i]) << w << "x" << h << " pixel " << i;
        }
        stbi_image_free(rgb);
        std::remove(path.c_str());
    }
}

TEST(PngWriter, RefusesAMismatchedSizeOrAnUnwritablePath) {
    const std::vector<std::uint32_t> pixels(6, 0xFF123456u);
    EXPECT_FALSE(writeFramePng("/nonexistent-dir/x.png", pixels, 3, 2));
    EXPECT_FALSE(writeFramePng("/tmp/tarvo-png-bad.png", pixels, 4, 2));
}

} // namespace
} // namespace tarvo::capture
