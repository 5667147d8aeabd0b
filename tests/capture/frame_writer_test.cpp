// The frame writer's thread writes every queued frame as it was read (decoded back through
// stb_image), and stops at the first frame it cannot write.
#include "tools/tarvo-capture/frame_writer.h"

#include "tests/writers/png_pixels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace tarvo::capture {
namespace {

using writers::testing::noise;

std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / name).string();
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
        EXPECT_EQ(writers::testing::decodePngFile(path, dw, dh), frames[k]) << "frame " << k;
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

} // namespace
} // namespace tarvo::capture
