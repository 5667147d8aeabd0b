#pragma once
// Palette PNG output (colour type 3, 8 bits per index, no interlace, no ancillary chunks).
#include <array>
#include <cstdint>
#include <vector>

namespace tarvo::assetgen {

std::vector<std::uint8_t> writePalettePng(int width, int height,
                                          const std::vector<std::uint8_t>& indices,
                                          const std::vector<std::array<std::uint8_t, 3>>& palette);

} // namespace tarvo::assetgen
