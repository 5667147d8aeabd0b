// Writes basemap.jpg: 256x256 metal panels (JFIF 1.01, baseline, 3 components) that
// read as a colour texture and as a height field: grooves are low and dark, panel tops
// mid, rivets and tread high and bright. Grooves sit at 32 + 64k so that the image
// corners (where the gears sample it) lie on a plain panel, and the texture tiles.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8 0
#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/assetgen/generator.h"

namespace {

using namespace tarvo::assetgen;

constexpr int kSize = 256, kPanel = 64, kQuality = 90;

enum class Panel { Plain, Tread, Vents, Inset };

// Panel kinds and tints on the 4x4 grid; [0][0] straddles the image corners.
constexpr Panel kKinds[4][4] = {
    {Panel::Plain, Panel::Tread, Panel::Plain, Panel::Vents},
    {Panel::Inset, Panel::Plain, Panel::Vents, Panel::Tread},
    {Panel::Plain, Panel::Vents, Panel::Tread, Panel::Inset},
    {Panel::Tread, Panel::Inset, Panel::Plain, Panel::Plain},
};
constexpr int kTints[4][4] = {{0, 1, 0, 2}, {1, 0, 2, 1}, {0, 2, 1, 0}, {2, 0, 0, 1}};
constexpr std::array<double, 3> kColours[3] = {
    {118, 130, 150}, // blue steel
    {96, 104, 118},  // dark steel
    {160, 118, 70},  // bronze
};

// Integer hash noise in 0..1, fixed for every position.
double hash(int x, int y, int salt) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(salt) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFF) / 65535.0;
}

// Smooth value noise with cell size `cell`, wrapping at the image size.
double valueNoise(double x, double y, int cell, int salt) {
    int cells = kSize / cell;
    double fx = x / cell, fy = y / cell;
    int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int cx, int cy) {
        return hash(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, salt);
    };
    double a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    double b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return a + (b - a) * ty;
}

double smooth(double edge0, double edge1, double v) {
    double t = std::clamp((v - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Height 0..1 inside a panel at local position (u, v), 0..63.
double panelHeight(Panel kind, double u, double v) {
    double edge = std::min({u, kPanel - 1 - u, v, kPanel - 1 - v});
    if (edge < 2) return 0.08; // groove
    double h = 0.08 + 0.52 * smooth(2, 6, edge);
    if (edge < 6) return h;

    switch (kind) {
    case Panel::Plain:
        break;
    case Panel::Tread: {
        // Raised diamonds on an 8-texel diagonal grid, alternately tilted.
        double a = (u + v) / 8.0, b = (u - v) / 8.0;
        double fa = a - std::floor(a) - 0.5, fb = b - std::floor(b) - 0.5;
        bool flip = (static_cast<int>(std::floor(a)) + static_cast<int>(std::floor(b))) & 1;
        double along = flip ? fa : fb, across = flip ? fb : fa;
        double bump =
            1 - smooth(0.08, 0.16, std::fabs(across)) - smooth(0.3, 0.42, std::fabs(along));
        if (edge > 9) h += 0.22 * std::max(0.0, bump);
        break;
    }
    case Panel::Vents:
        for (int slot = 0; slot < 4; ++slot) {
            double cy = 19 + slot * 9;
            double dx = std::max(0.0, std::fabs(u - 31.5) - 16), dy = v - cy;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d < 3.2) h = std::min(h, 0.12 + 0.48 * smooth(1.6, 3.2, d));
        }
        break;
    case Panel::Inset: {
        double d = std::hypot(u - 31.5, v - 31.5);
        h -= 0.35 * (1 - smooth(0.8, 2.2, std::fabs(d - 18)));
        if (d < 17) h += 0.1 * smooth(17, 15, d);
        break;
    }
    }
    // Rivets near the corners.
    for (double ry : {10.5, 52.5})
        for (double rx : {10.5, 52.5}) {
            if (kind == Panel::Vents && ry > 50) continue;
            double d = std::hypot(u - rx, v - ry);
            if (d < 3.4) h = std::max(h, 0.62 + 0.38 * std::sqrt(1 - (d / 3.4) * (d / 3.4)));
        }
    return h;
}

std::vector<std::uint8_t> makeBasemap() {
    std::vector<std::uint8_t> rgb(kSize * kSize * 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int sx = (x + kPanel / 2) % kSize, sy = (y + kPanel / 2) % kSize;
            int col = sx / kPanel, row = sy / kPanel;
            double u = sx % kPanel, v = sy % kPanel;
            double h = panelHeight(kKinds[row][col], u, v);
            // Brushed streaks along x, broad grime, fine grain.
            double streak = valueNoise(x * 0.25, y * 4.0, 8, 1) - 0.5;
            double grime = valueNoise(x, y, 32, 2) - 0.5;
            double grain = hash(x, y, 3) - 0.5;
            const auto& base = kColours[kTints[row][col]];
            double light = 0.32 + 0.92 * h + 0.10 * streak + 0.14 * grime;
            for (int c = 0; c < 3; ++c) {
                double value = base[c] * light + 8 * grain;
                rgb[(y * kSize + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(value), 24L, 255L));
            }
        }
    std::vector<std::uint8_t> jpeg;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(context);
            auto* bytes = static_cast<std::uint8_t*>(data);
            out->insert(out->end(), bytes, bytes + size);
        },
        &jpeg, kSize, kSize, 3, rgb.data(), kQuality);
    return jpeg;
}

} // namespace

int main(int argc, char** argv) {
    return runGenerator(argc, argv, makeBasemap);
}
