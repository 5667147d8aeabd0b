/*
 * Writes a byte buffer to a file in binary mode and runs a generator as a command: build the
 * bytes, write them to the single argument, then print their size.
 */
#include "tools/assetgen/byte_writer.h"

#include <cstdio>

namespace tarvo::assetgen {

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close runs even after a short write, so the handle is released; a failed close also
    // counts as failure.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "write to %s failed\n", path.c_str());
    return ok;
}

bool writeFile(const std::string& path, std::string_view text) {
    return writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

int runGenerator(int argc, char** argv, std::vector<std::uint8_t> (*make)()) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> bytes = make();
    if (bytes.empty() || !writeFile(argv[1], bytes)) return 1;
    std::printf("%s: %zu bytes\n", argv[1], bytes.size());
    return 0;
}

} // namespace tarvo::assetgen
