// The images: formats and sizes as the texture loaders expect them, and the black
// that the colour key turns transparent only where transparency is wanted.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "tests/assets/asset_bytes.h"

namespace {

using tarvo::assets::testing::assetBytes;
using tarvo::assets::testing::le16;
using tarvo::assets::testing::le32;

struct Image {
    int width = 0, height = 0, components = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels{nullptr, stbi_image_free};
};

// Decoded to RGBA with the colour key applied: opaque black becomes transparent.
Image decodeKeyed(std::span<const std::uint8_t> file) {
    Image img;
    img.pixels.reset(stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &img.width,
                                           &img.height, &img.components, 4));
    if (!img.pixels) return img;
    stbi_uc* p = img.pixels.get();
    for (int i = 0; i < img.width * img.height; ++i, p += 4)
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) p[3] = 0;
    return img;
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Offset of the first JPEG marker `code` (0xFFxx), walking the segment chain.
std::size_t jpegMarker(std::span<const std::uint8_t> b, std::uint8_t code) {
    std::size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        if (b[at + 1] == code) return at;
        if (b[at + 1] == 0xDA) break; // scan data follows
        at += 2 + (b[at + 2] << 8 | b[at + 3]);
    }
    return 0;
}

TEST(BaseMap, IsABaselineJfif101JpegOf256By256WithThreeComponents) {
    auto b = assetBytes("basemap.jpg");
    ASSERT_GT(b.size(), 20u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8);
    ASSERT_EQ(b[2], 0xFF);
    ASSERT_EQ(b[3], 0xE0); // APP0
    EXPECT_EQ(std::memcmp(&b[6], "JFIF\0", 5), 0);
    EXPECT_EQ(b[11], 1); // version 1.01
    EXPECT_EQ(b[12], 1);

    std::size_t sof = jpegMarker(b, 0xC0);
    ASSERT_NE(sof, 0u) << "no baseline frame header";
    EXPECT_EQ(jpegMarker(b, 0xC2), 0u) << "progressive";
    EXPECT_EQ(b[sof + 4], 8);                     // precision
    EXPECT_EQ(b[sof + 5] << 8 | b[sof + 6], 256); // height
    EXPECT_EQ(b[sof + 7] << 8 | b[sof + 8], 256); // width
    EXPECT_EQ(b[sof + 9], 3);                     // components
    EXPECT_EQ(b[b.size() - 2], 0xFF);
    EXPECT_EQ(b[b.size() - 1], 0xD9);

    Image img = decodeKeyed(b);
    ASSERT_TRUE(img.pixels);
    EXPECT_EQ(img.width, 256);
    EXPECT_EQ(img.height, 256);
    EXPECT_EQ(img.components, 3);
}

TEST(BaseMap, NothingTurnsTransparentAndTheHeightFieldHasRelief) {
    Image img = decodeKeyed(assetBytes("basemap.jpg"));
    ASSERT_TRUE(img.pixels);
    int lowest = 255, highest = 0;
    for (int i = 0; i < img.width * img.height; ++i) {
        const stbi_uc* p = img.pixels.get() + 4 * i;
        ASSERT_EQ(p[3], 255) << "pure black at pixel " << i;
        int luma = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
        lowest = std::min(lowest, luma);
        highest = std::max(highest, luma);
    }
    // Grooves read low, rivets high: the normal map needs a real range.
    EXPECT_LT(lowest, 60);
    EXPECT_GT(highest - lowest, 110);
}

TEST(Title, IsA512By512PaletteColourPngNotInterlaced) {
    auto b = assetBytes("title.png");
    ASSERT_GT(b.size(), 33u);
    EXPECT_EQ(std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(std::memcmp(&b[12], "IHDR", 4), 0);
    EXPECT_EQ(be32(b, 16), 512u);
    EXPECT_EQ(be32(b, 20), 512u);
    EXPECT_EQ(b[24], 8); // bits per index
    EXPECT_EQ(b[25], 3); // palette colour
    EXPECT_EQ(b[28], 0); // not interlaced
    EXPECT_EQ(std::memcmp(&b[37], "PLTE", 4), 0);
}

TEST(Title, BlackBackgroundKeysOutAroundBrightLettering) {
    Image img = decodeKeyed(assetBytes("title.png"));
    ASSERT_TRUE(img.pixels);
    ASSERT_EQ(img.width, 512);
    ASSERT_EQ(img.height, 512);
    auto alpha = [&](int x, int y) { return img.pixels.get()[(y * 512 + x) * 4 + 3]; };
    // The border is all background.
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(alpha(i, 0), 0);
        ASSERT_EQ(alpha(i, 511), 0);
        ASSERT_EQ(alpha(0, i), 0);
        ASSERT_EQ(alpha(511, i), 0);
    }
    int opaque = 0, bright = 0;
    for (int i = 0; i < 512 * 512; ++i) {
        const stbi_uc* p = img.pixels.get() + 4 * i;
        if (!p[3]) continue;
        ++opaque;
        if (std::max({p[0], p[1], p[2]}) >= 220) ++bright;
    }
    // Lettering covers a few percent of the picture, most of it at full brightness.
    EXPECT_GT(opaque, 512 * 512 / 50);
    EXPECT_LT(opaque, 512 * 512 / 4);
    EXPECT_GT(bright, opaque / 2);
}

TEST(Icon, Is32By32In16ColoursAndSdlReadsIt) {
    auto b = assetBytes("icon.bmp");
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), b.size());
    EXPECT_EQ(le32(b, 14), 40u); // BITMAPINFOHEADER
    EXPECT_EQ(le32(b, 18), 32u); // width
    EXPECT_EQ(le32(b, 22), 32u); // height, bottom-up
    EXPECT_EQ(le16(b, 28), 4);   // bits per pixel
    EXPECT_EQ(le32(b, 30), 0u);  // uncompressed
    EXPECT_EQ(le32(b, 46), 16u); // colours used

    SDL_Surface* s = SDL_LoadBMP_RW(SDL_RWFromConstMem(b.data(), static_cast<int>(b.size())), 1);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    EXPECT_EQ(s->w, 32);
    EXPECT_EQ(s->h, 32);
    ASSERT_NE(s->format->palette, nullptr);
    EXPECT_EQ(s->format->palette->ncolors, 16);
    // The gear fills the middle, the corners are background (index 0, black).
    auto index = [&](int x, int y) {
        const auto* row = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch;
        return s->format->BitsPerPixel == 8 ? row[x] : (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4);
    };
    EXPECT_EQ(index(0, 0), 0);
    EXPECT_EQ(index(31, 31), 0);
    EXPECT_NE(index(16, 8), 0);
    SDL_FreeSurface(s);
}

} // namespace
