// Writes icon.bmp: the window icon, 32x32 in 16 colours (4-bit BMP, bottom-up rows,
// high nibble first): the Tarvo gear in steel around a bronze hub, on black.
#include <algorithm>
#include <array>
#include <cmath>

#include "tools/assetgen/generator.h"

namespace {

using namespace tarvo::assetgen;

constexpr int kSize = 32;
constexpr double kPi = 3.14159265358979323846;

constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
    {0, 0, 0}, // 0 background
    {44, 52, 66},
    {62, 72, 90},
    {82, 94, 114},
    {104, 118, 140}, // 1..4 steel
    {128, 142, 166},
    {152, 168, 192},
    {180, 196, 218},
    {212, 226, 244}, // 5..8 steel
    {120, 52, 14},
    {176, 84, 22},
    {228, 124, 34},
    {255, 172, 64},  // 9..12 bronze
    {255, 228, 164}, // 13 glint
    {18, 22, 30},    // 14 rim
    {255, 255, 255}, // 15 white
}};

constexpr double kRoot = 11.2, kTip = 15.2, kHub = 7.0, kHole = 3.2;

// Is the point (relative to the centre, in pixels) on the gear?
bool onGear(double x, double y) {
    double r = std::hypot(x, y);
    if (r < kHole) return false;
    double a = std::atan2(y, x) * 180 / kPi + 360;
    double phase = std::fmod(a + 22.5, 45.0) - 22.5; // 0 at a tooth centre
    double halfWidth = r <= kRoot ? 90.0 : 11.25 - (r - kRoot) / (kTip - kRoot) * 4.5;
    return r <= kTip && std::fabs(phase) <= halfWidth;
}

std::uint8_t shade(double x, double y) {
    double r = std::hypot(x, y);
    double a = std::atan2(y, x);
    // Light from the top left: a brushed, conical sheen.
    double light = 0.55 + 0.4 * std::cos(a - (-3 * kPi / 4)) + 0.05 * std::cos(6 * a);
    if (r < kHub) {
        int level = std::clamp(static_cast<int>(light * 4), 0, 3);
        return static_cast<std::uint8_t>(9 + level);
    }
    int level = std::clamp(static_cast<int>(light * 8), 0, 7);
    return static_cast<std::uint8_t>(1 + level);
}

std::vector<std::uint8_t> makeIcon() {
    std::array<std::uint8_t, kSize * kSize> image{};
    auto inside = [](int px, int py) {
        // A pixel is on the gear when most of its 4x4 sub-samples are.
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx)
                hits += onGear(px + (sx + 0.5) / 4 - 16, py + (sy + 0.5) / 4 - 16);
        return hits >= 8;
    };
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (!inside(x, y)) continue;
            bool rim = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1 || !inside(x - 1, y) ||
                       !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            double cx = x + 0.5 - 16, cy = y + 0.5 - 16;
            image[y * kSize + x] = rim ? 14 : shade(cx, cy);
        }
    // A glint on the upper-left tooth and the hub.
    image[7 * kSize + 9] = 15;
    image[12 * kSize + 13] = 13;

    ByteWriter out;
    const std::uint32_t offset = 14 + 40 + 16 * 4, imageSize = kSize * kSize / 2;
    out.raw("BM");
    out.u32(offset + imageSize);
    out.u32(0);
    out.u32(offset);
    out.u32(40); // BITMAPINFOHEADER
    out.u32(kSize);
    out.u32(kSize); // positive: rows bottom-up
    out.u16(1);
    out.u16(4);
    out.u32(0); // no compression
    out.u32(imageSize);
    out.u32(2835); // 72 dpi
    out.u32(2835);
    out.u32(16);
    out.u32(16);
    for (const auto& c : kPalette) {
        out.u8(c[2]);
        out.u8(c[1]);
        out.u8(c[0]);
        out.u8(0);
    }
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; x += 2)
            out.u8(image[y * kSize + x] << 4 | image[y * kSize + x + 1]);
    return out.bytes;
}

} // namespace

int main(int argc, char** argv) {
    return runGenerator(argc, argv, makeIcon);
}
