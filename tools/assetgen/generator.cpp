/*
 * Runs an asset generator as a command: build the bytes with `make`, write them to argv[1], then
 * print their size.
 */
#include "tools/assetgen/generator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvo::assetgen {

int runGenerator(int argc, char** argv, std::vector<std::uint8_t> (*make)()) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> bytes = make();
    // An empty result counts as failure, so no file is created.
    if (bytes.empty()) return 1;
    if (!writers::writeFile(argv[1], bytes)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::printf("%s: %zu bytes\n", argv[1], bytes.size());
    return 0;
}

} // namespace tarvo::assetgen
