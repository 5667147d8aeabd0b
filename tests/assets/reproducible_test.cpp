// Every file of assets/ is what its generator writes, byte for byte, and the build
// embeds each under its name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/assets/asset_bytes.h"

namespace {

namespace fs = std::filesystem;

// Pairs a generator executable's name with the asset file it must reproduce; both members point at
// string literals from kGenerated.
struct Generated {
    const char* generator;
    const char* asset;
};

// Each entry runs both parameterized tests below. Every generator name begins with the nine
// characters "assetgen-", which the test-name lambda skips.
constexpr Generated kGenerated[] = {
    {"assetgen-song", "song.xm"},    {"assetgen-basemap", "basemap.jpg"},
    {"assetgen-title", "title.png"}, {"assetgen-gear", "gear.x"},
    {"assetgen-litbox", "litbox.x"}, {"assetgen-icon", "icon.bmp"},
};

// Returns the raw bytes of the whole file. A file that cannot be opened yields an empty vector.
std::vector<char> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Reproducible : public ::testing::TestWithParam<Generated> {
  protected:
    void SetUp() override {
        // The process id and generator name in the directory keep concurrent test processes and
        // different parameters out of each other's output.
        dir_ = fs::temp_directory_path() /
               ("tarvo-assetgen-" + std::to_string(getpid()) + "-" + GetParam().generator);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_P(Reproducible, GeneratorWritesTheCheckedInBytes) {
    const Generated& g = GetParam();
    fs::path out = dir_ / g.asset;
    // Both paths are quoted so that spaces survive the shell, and only stdout is discarded.
    std::string command = std::string("\"") + TARVO_ASSETGEN_DIR + "/" + g.generator + "\" \"" +
                          out.string() + "\" > /dev/null";
    // std::system returns 0 only when the shell ran the generator and it exited with status 0.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<char> fresh = readFile(out);
    std::vector<char> checkedIn = readFile(fs::path(TARVO_SOURCE_DIR) / "assets" / g.asset);
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh.size(), checkedIn.size()) << g.asset;
    EXPECT_TRUE(fresh == checkedIn) << g.asset << " differs from its generator's output";

    // A second run in the same process tree gives the same bytes again (no clock, no
    // unseeded randomness).
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The output file is overwritten in place, so this compares the second run's bytes with the
    // first run's bytes.
    EXPECT_TRUE(readFile(out) == fresh);
}

TEST_P(Reproducible, BuildEmbedsTheFileUnderItsName) {
    const Generated& g = GetParam();
    auto embedded = tarvo::assets::testing::assetBytes(g.asset);
    std::vector<char> checkedIn = readFile(fs::path(TARVO_SOURCE_DIR) / "assets" / g.asset);
    ASSERT_EQ(embedded.size(), checkedIn.size()) << g.asset;
    // The char data is viewed as unsigned bytes to match the embedded bytes. Equal sizes were
    // asserted above, so three-iterator std::equal stays inside checkedIn.
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(),
                           reinterpret_cast<const std::uint8_t*>(checkedIn.data())));
}

INSTANTIATE_TEST_SUITE_P(Assets, Reproducible, ::testing::ValuesIn(kGenerated),
                         [](const auto& info) {
                             // Skips the prefix, so "assetgen-song" yields the test name "song".
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so the hyphen must not stay.
                             std::string name = info.param.generator + 9; // after "assetgen-"
                             return name;
                         });

} // namespace
