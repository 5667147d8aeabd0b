// The frame writer's PNG decodes (through stb_image) to exactly the pixels it was given,
// written at once or on the writer thread.
#include "tools/tarvo-capture/frame_writer.h"
#include "tools/tarvo-capture/writers.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace tarvo::capture {
namespace {

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// The PNG's pixels as opaque 0xAARRGGBB; empty when it does not decode.
std::vector<std::uint32_t> decode(const std::string& path, int& w, int& h) {
    int channels = 0;
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!rgb) return {};
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return pixels;
}

std::vector<std::uint32_t> noise(std::mt19937& random, int w, int h) {
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (std::uint32_t& p : pixels) p = 0xFF000000u | (random() & 0xFFFFFFu);
    if (pixels.size() > 2) pixels[1] = pixels[0]; // runs deflate can fold
    return pixels;
}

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

TEST(PngWriter, OneEncoderKeepsNothingOfTheFrameBefore) {
    // Larger, smaller, then larger again: the kept buffers shrink and grow.
    const std::pair<int, int> sizes[] = {{64, 48}, {3, 2}, {1280, 4}, {5, 5}};
    std::mt19937 random(9);
    PngEncoder encoder;
    const std::string path = tempPath("tarvo-png-encoder.png");
    for (auto [w, h] : sizes) {
        const auto pixels = noise(random, w, h);
        ASSERT_TRUE(encoder.write(path, pixels, w, h));
        int dw = 0, dh = 0;
        EXPECT_EQ(decode(path, dw, dh), pixels) << w << "x" << h;
        EXPECT_EQ(std::pair(dw, dh), std::pair(w, h));
    }
    EXPECT_FALSE(encoder.write(path, std::vector<std::uint32_t>(5), 2, 2));
    std::remove(path.c_str());
}

TEST(FrameWriter, WritesEveryQueuedFrameAsItWasRead) {
    // More frames than buffers, so the loop waits for the writer and buffers come back
    // holding an older frame.
    constexpr int w = 40, h = 30, count = 7;
    std::mt19937 random(10);
    std::vector<std::vector<std::uint32_t>> frames;
    {
        FrameWriter writer(w, h, 2);
        for (int k = 0; k < count; ++k) {
            std::vector<std::uint32_t>& buffer = writer.nextBuffer();
            ASSERT_EQ(buffer.size(), std::size_t(w) * h);
            frames.push_back(noise(random, w, h));
            buffer = frames.back();
            writer.submit(tempPath("tarvo-queued-" + std::to_string(k) + ".png"));
        }
        ASSERT_TRUE(writer.finish());
        EXPECT_FALSE(writer.failed());
    }
    for (int k = 0; k < count; ++k) {
        const std::string path = tempPath("tarvo-queued-" + std::to_string(k) + ".png");
        int dw = 0, dh = 0;
        EXPECT_EQ(decode(path, dw, dh), frames[k]) << "frame " << k;
        std::remove(path.c_str());
    }
}

TEST(FrameWriter, AFrameThatCannotBeWrittenStopsTheRestAndIsReported) {
    const std::string later = tempPath("tarvo-after-failure.png");
    std::remove(later.c_str());
    FrameWriter writer(2, 2, 1);
    writer.nextBuffer().assign(4, 0xFF00FF00u);
    writer.submit("/nonexistent-dir/frame.png");
    writer.nextBuffer(); // waits for the writer: one buffer
    EXPECT_TRUE(writer.failed());
    writer.submit(later);
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writer.failedPath(), "/nonexistent-dir/frame.png");
    EXPECT_FALSE(std::filesystem::exists(later));
}

TEST(FrameWriter, FinishingWithNothingQueuedSucceeds) {
    FrameWriter writer(8, 8);
    EXPECT_TRUE(writer.finish());
}

TEST(PngWriter, RefusesAMismatchedSizeOrAnUnwritablePath) {
    const std::vector<std::uint32_t> pixels(6, 0xFF123456u);
    EXPECT_FALSE(writeFramePng("/nonexistent-dir/x.png", pixels, 3, 2));
    EXPECT_FALSE(writeFramePng("/tmp/tarvo-png-bad.png", pixels, 4, 2));
}

} // namespace
} // namespace tarvo::capture
