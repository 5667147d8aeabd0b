/*
 * Writes the bytes to `path`, creating or truncating it, and returns true only when every byte was
 * written and the close succeeded.
 */
#include "tools/writers/writers.h"

namespace tarvo::writers {

bool writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

} // namespace tarvo::writers
