// The two images through our own texture decoding with the black colour key the demo
// uses: the base map stays opaque everywhere, the title keeps only its lettering.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gfx/image.h"
#include "tests/assets/asset_bytes.h"

namespace {

// Used as the colour key by both tests; only pixels equal to it are expected to lose their alpha.
constexpr tarvo::gfx::Argb kOpaqueBlack = 0xFF000000;

struct Case {
    const char* name;
    int size;
    // The bounds are inclusive: the base map's 1.0 to 1.0 demands every pixel opaque, and the
    // title may keep between 2 and 25 percent.
    double minOpaque, maxOpaque; // fraction of pixels left opaque by the key
};

class ImageThroughLoader : public ::testing::TestWithParam<Case> {};

TEST_P(ImageThroughLoader, DecodesAtItsSizeAndKeysOnlyTheBackground) {
    const Case& c = GetParam();
    auto bytes = tarvo::assets::testing::assetBytes(c.name);
    ASSERT_FALSE(bytes.empty());
    std::vector<std::uint8_t> rgba =
        tarvo::gfx::decodeImage(bytes.data(), bytes.size(), c.size, c.size, kOpaqueBlack);
    // Four bytes per pixel, so the 256 case expects 262144 bytes.
    ASSERT_EQ(rgba.size(), std::size_t(c.size) * c.size * 4);
    std::size_t opaque = 0;
    // Starting at 3 and stepping by 4 reads only the alpha byte of each RGBA pixel.
    for (std::size_t i = 3; i < rgba.size(); i += 4) opaque += rgba[i] == 255;
    double fraction = double(opaque) / (c.size * c.size);
    EXPECT_GE(fraction, c.minOpaque);
    EXPECT_LE(fraction, c.maxOpaque);
}

INSTANTIATE_TEST_SUITE_P(Assets, ImageThroughLoader,
                         ::testing::Values(Case{"basemap.jpg", 256, 1.0, 1.0},
                                           Case{"title.png", 512, 0.02, 0.25}),
                         [](const auto& info) {
                             // The first five characters of each asset name become the case names
                             // basem and title.
                             return std::string(info.param.name).substr(0, 5);
                         });

TEST(ImageLoader, TheTitleKeysExactlyItsOpaqueBlackPixels) {
    auto bytes = tarvo::assets::testing::assetBytes("title.png");
    const auto plain = tarvo::gfx::decodeImage(bytes.data(), bytes.size(), 512, 512, 0);
    const auto keyed = tarvo::gfx::decodeImage(bytes.data(), bytes.size(), 512, 512, kOpaqueBlack);
    ASSERT_EQ(plain.size(), 512u * 512u * 4);
    ASSERT_EQ(plain.size(), keyed.size());
    // A pixel that decodes as opaque black without the key must have alpha 0 with it; any other
    // pixel must match in all four bytes. The streamed i / 4 names the failing pixel.
    for (std::size_t i = 0; i < plain.size(); i += 4) {
        const bool opaqueBlack =
            plain[i] == 0 && plain[i + 1] == 0 && plain[i + 2] == 0 && plain[i + 3] == 255;
        if (opaqueBlack)
            ASSERT_EQ(keyed[i + 3], 0) << i / 4;
        else
            ASSERT_TRUE(std::equal(&plain[i], &plain[i] + 4, &keyed[i])) << i / 4;
    }
}

} // namespace
