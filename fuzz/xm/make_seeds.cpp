// fuzz_xm_seeds DIR: writes the seed songs of the XM fuzz target into DIR.
#include "fuzz/xm/seed_songs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

// Exit codes: 2 for a wrong argument count, 1 when a seed cannot be written, 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fuzz_xm_seeds DIR\n", stderr);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path dir = argv[1];
    std::error_code ec;
    // A failure here is not reported by itself; an unusable directory shows up as a failed write
    // below.
    fs::create_directories(dir, ec);
    for (const auto& seed : tarvo::music::test::fuzzSeedSongs()) {
        const auto image = tarvo::music::test::writeXm(seed.song);
        // Each seed becomes DIR/name.xm, e.g. envelopes.xm and envelopes-1.02.xm.
        std::ofstream out(dir / (seed.name + ".xm"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        if (!out) {
            std::fprintf(stderr, "fuzz_xm_seeds: cannot write %s\n", (dir / seed.name).c_str());
            return 1;
        }
    }
    return 0;
}
