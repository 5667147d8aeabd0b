#pragma once
// The content embedded into the executables: one entry per file of assets/,
// named by its path relative to that folder. Nothing is read from disk at run time.
#include <cstddef>
#include <span>
#include <string_view>

namespace tarvo::assets {

struct Asset {
    std::string_view name;
    const unsigned char* data; // followed by one zero byte, so text is also a C string
    std::size_t size;
};

// Every embedded file, sorted by name.
std::span<const Asset> all();

// The entry called `name`, or null when there is none.
const Asset* find(std::string_view name);

} // namespace tarvo::assets
