#include "music/byte_source.h"
#include "music/offline_render.h"
#include "music/xm_module.h"
#include "tests/music/xm_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarvo::music {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Every public test file loads or is refused with a reason, and a loaded one
// renders a few seconds without a fault (the sanitizer builds run this too).
TEST(Corpus, EveryFileLoadsOrIsRefusedAndRenders) {
    const fs::path dir = TARVO_CORPUS_DIR;
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    int loaded = 0, refused = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".xm") continue;
        SCOPED_TRACE(entry.path().filename().string());
        installFileSource(entry.path().c_str());
        const char* reason = nullptr;
        XmModule* m = loadModule(0, nullptr, &reason);
        if (!m) {
            ASSERT_NE(reason, nullptr);
            EXPECT_GT(std::strlen(reason), 0u);
            ++refused;
            continue;
        }
        ++loaded;
        OfflineRenderer r;
        ASSERT_TRUE(r.start(m));
        std::vector<std::int16_t> out(2 * 44100);
        for (int s = 0; s < 4; ++s) r.render(out.data(), 44100);
        r.stop();
        freeModule(m);
    }
    EXPECT_GT(loaded, 0);
    RecordProperty("loaded", loaded);
    RecordProperty("refused", refused);
}

// Writes small fixtures as the seed corpus of the XM fuzz target.
TEST(Corpus, WritesFuzzSeeds) {
    const fs::path dir = TARVO_FUZZ_SEED_DIR;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) GTEST_SKIP() << "cannot create " << dir;
    std::vector<XmSpec> specs;
    {
        XmSpec s;
        s.channels = 4;
        PatternSpec p;
        p.rows = 8;
        p.cells = {cell(49, 1, 0x40, 0x4, 0x48), cell(52, 2, 0, 0x0, 0x37), cell(255),
                   cell(56, 1, 0xC8, 0x1B, 0x72)};
        s.patterns = {p};
        s.instruments = {simpleInstrument(square(64), 0x01, 8, 40),
                         simpleInstrument(square(32), 0x02, 0, 32)};
        s.instruments[0].volume = {{{0, 64}, {4, 20}, {8, 50}}, 255, 7, 1, 0, 2};
        s.instruments[1].vibratoType = 2;
        s.instruments[1].vibratoDepth = 4;
        s.instruments[1].vibratoRate = 9;
        specs.push_back(s);
    }
    {
        XmSpec s;
        s.channels = 2;
        s.flags = 0;
        s.songLength = 2;
        s.orders = {0, 1};
        PatternSpec a;
        a.rows = 4;
        a.cells = {cell(30, 1, 0, 0xE, 0x61), cell(40, 1, 0, 0xD, 0x02),
                   cell(0, 0, 0xF4, 0x3, 0x10), cell(0, 0, 0, 0xE, 0xD2)};
        PatternSpec b;
        b.rows = 2;
        b.cells = {cell(1, 1, 0, 0x9, 0x02), cell(96, 1, 0, 0x2, 0xff)};
        s.patterns = {a, b};
        InstrumentSpec ins;
        SampleSpec sixteen;
        sixteen.bytes = delta16({0, 1000, -1000, 20000, -30000, 5});
        sixteen.type = 0x11;
        sixteen.loopStart = 4;
        sixteen.loopLength = 6;
        ins.samples = {sixteen};
        s.instruments = {ins};
        specs.push_back(s);
    }
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto image = buildXm(specs[i]);
        std::ofstream(dir / ("seed" + std::to_string(i) + ".xm"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
    EXPECT_TRUE(fs::exists(dir / "seed0.xm"));
}

} // namespace
} // namespace tarvo::music
