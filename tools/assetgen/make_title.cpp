// Writes title.png: "TARVO ENGINE" in bright lettering on pure black, 512x512, 8-bit
// palette. The lettering is rendered from DejaVu Sans Bold with stb_truetype; the
// palette holds colour bands (a vertical gradient) times 15 coverage levels, index 0 is
// the black the colour key makes transparent.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/assetgen/generator.h"

namespace {

using namespace tarvo::assetgen;
using Rgb = std::array<std::uint8_t, 3>;

constexpr int kSize = 512;
// 16 bands of 15 levels give 240 entries; with black at index 0 the palette has 241 colours, which
// fits an 8-bit index.
constexpr int kLevels = 15; // coverage levels per colour band
constexpr int kBands = 16;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Per pixel: the strongest glyph coverage drawn there, and the colour band for that row.
struct Canvas {
    std::vector<std::uint8_t> coverage = std::vector<std::uint8_t>(kSize * kSize, 0);
    std::vector<std::uint8_t> band = std::vector<std::uint8_t>(kSize * kSize, 0);
};

// Draws `text` centred horizontally with its baseline at `baseline`, letters
// `spacing` pixels apart beyond their advance; bands run from firstBand to lastBand
// over the cap height.
void drawLine(Canvas& canvas, const stbtt_fontinfo& font, const char* text, float pixelHeight,
              float spacing, int baseline, int firstBand, int lastBand) {
    float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    float width = 0;
    // Sums advances, kerning and spacing between letters but not after the last one, so the
    // centring below uses the width the letters actually span.
    for (const char* c = text; *c; ++c) {
        int advance, lsb;
        stbtt_GetCodepointHMetrics(&font, *c, &advance, &lsb);
        width += advance * scale + (c[1] ? spacing : 0);
        if (c[1]) width += stbtt_GetCodepointKernAdvance(&font, c[0], c[1]) * scale;
    }
    int x0, y0, x1, y1;
    // The box of 'T' gives the cap height: y0 is negative (above the baseline), so if y0 were -90
    // at baseline 282, capTop would be 192 and capHeight 90.
    stbtt_GetCodepointBitmapBox(&font, 'T', scale, scale, &x0, &y0, &x1, &y1);
    const int capTop = baseline + y0, capHeight = -y0;

    float x = std::floor((kSize - width) / 2);
    for (const char* c = text; *c; ++c) {
        if (*c != ' ') {
            // The glyph is rasterised at the pen's fractional offset and placed at floor(x), so
            // letters keep subpixel spacing.
            float shift = x - std::floor(x);
            int bx0, by0, bx1, by1;
            stbtt_GetCodepointBitmapBoxSubpixel(&font, *c, scale, scale, shift, 0, &bx0, &by0, &bx1,
                                                &by1);
            int w = bx1 - bx0, h = by1 - by0;
            std::vector<std::uint8_t> glyph(static_cast<std::size_t>(w) * h);
            stbtt_MakeCodepointBitmapSubpixel(&font, glyph.data(), w, h, w, scale, scale, shift, 0,
                                              *c);
            for (int gy = 0; gy < h; ++gy)
                for (int gx = 0; gx < w; ++gx) {
                    int px = static_cast<int>(std::floor(x)) + bx0 + gx, py = baseline + by0 + gy;
                    if (px < 0 || py < 0 || px >= kSize || py >= kSize) continue;
                    std::size_t i = static_cast<std::size_t>(py) * kSize + px;
                    // Taking the maximum keeps overlapping glyph boxes from erasing a neighbour's
                    // ink.
                    canvas.coverage[i] = std::max(canvas.coverage[i], glyph[gy * w + gx]);
                    // t runs from 0 at the cap top to 1 at the baseline; rows outside are clamped
                    // to the end bands. Halfway through bands 0..11: lround(5.5) = 6.
                    double t = std::clamp(double(py - capTop) / capHeight, 0.0, 1.0);
                    canvas.band[i] = static_cast<std::uint8_t>(
                        firstBand + std::lround(t * (lastBand - firstBand)));
                }
        }
        // Spaces only move the pen; the advance and kerning match the width sum above.
        int advance, lsb;
        stbtt_GetCodepointHMetrics(&font, *c, &advance, &lsb);
        x += advance * scale + spacing;
        if (c[1]) x += stbtt_GetCodepointKernAdvance(&font, c[0], c[1]) * scale;
    }
}

// Band colours: a warm gradient for TARVO (bands 0..11), cool blue for ENGINE (12..15).
Rgb bandColour(int band) {
    if (band < 12) {
        // Band 0 is (255, 246, 214) and band 11 is (255, 150, 44).
        double t = band / 11.0;
        return {255, static_cast<std::uint8_t>(std::lround(246 - 96 * t)),
                static_cast<std::uint8_t>(std::lround(214 - 170 * t))};
    }
    // Band 12 is (190, 232, 255) and band 15 is (130, 192, 255).
    double t = (band - 12) / 3.0;
    return {static_cast<std::uint8_t>(std::lround(190 - 60 * t)),
            static_cast<std::uint8_t>(std::lround(232 - 40 * t)), 255};
}

std::vector<std::uint8_t> makeTitle() {
    std::ifstream in(kFont, std::ios::binary);
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    stbtt_fontinfo font;
    // A missing or unreadable font yields an empty result, so runGenerator exits with 1 and writes
    // nothing.
    if (ttf.empty() ||
        !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        std::fprintf(stderr, "cannot read the font %s (package fonts-dejavu-core)\n", kFont);
        return {};
    }
    Canvas canvas;
    // The band ranges 0..11 and 12..15 match the split in bandColour.
    drawLine(canvas, font, "TARVO", 130, 4, 282, 0, 11);
    drawLine(canvas, font, "ENGINE", 56, 20, 352, 12, 15);

    std::vector<Rgb> palette{{0, 0, 0}};
    for (int b = 0; b < kBands; ++b)
        for (int l = 1; l <= kLevels; ++l) {
            Rgb c = bandColour(b);
            // Each band colour is scaled by l/15 and rounded; for a channel of 255 at level 1:
            // (255 + 7) / 15 = 17.
            palette.push_back({static_cast<std::uint8_t>((c[0] * l + kLevels / 2) / kLevels),
                               static_cast<std::uint8_t>((c[1] * l + kLevels / 2) / kLevels),
                               static_cast<std::uint8_t>((c[2] * l + kLevels / 2) / kLevels)});
        }
    std::vector<std::uint8_t> indices(kSize * kSize, 0);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Coverage 0..255 is rounded to a level 0..15: 9 gives (135 + 127) / 255 = 1, while 8
        // gives 0 and stays black.
        int level = (canvas.coverage[i] * kLevels + 127) / 255;
        // Band 15 at level 15 gives 1 + 225 + 14 = 240, the last palette entry.
        if (level) indices[i] = static_cast<std::uint8_t>(1 + canvas.band[i] * kLevels + level - 1);
    }
    // Every row unfiltered, zlib level 9: palette indices gain nothing from filtering.
    tarvo::writers::PngEncoder png({.filter = tarvo::writers::PngFilter::none, .level = 9});
    const auto file = png.encode(
        {.width = kSize, .height = kSize, .indices = indices.data(), .palette = palette});
    return {file.begin(), file.end()};
}

} // namespace

int main(int argc, char** argv) {
    return runGenerator(argc, argv, makeTitle);
}
