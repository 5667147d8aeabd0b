/*
 * Wraps the externally defined asset table as a span and finds an entry by exact name with a
 * linear scan, returning null when absent.
 */
#include "assets/asset_table.h"

namespace tarvo::assets {

namespace detail {
extern const Asset table[];
extern const std::size_t tableSize;
} // namespace detail

std::span<const Asset> all() { return {detail::table, detail::tableSize}; }

const Asset* find(std::string_view name) {
    for (const Asset& a : all())
        if (a.name == name) return &a;
    return nullptr;
}

} // namespace tarvo::assets
