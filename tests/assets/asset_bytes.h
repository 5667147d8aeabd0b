#pragma once
// The embedded bytes of one asset, as the demo sees them.
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/asset_table.h"

namespace tarvo::assets::testing {

inline std::span<const std::uint8_t> assetBytes(std::string_view name) {
    const Asset* a = find(name);
    if (!a) return {};
    return {a->data, a->size};
}

inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

} // namespace tarvo::assets::testing
