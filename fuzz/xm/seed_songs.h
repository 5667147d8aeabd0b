#pragma once
// The seed songs of the XM fuzz target: small modules that reach notes,
// envelopes, auto-vibrato, 16-bit loops, pattern jumps and loops, in the 1.04
// layout and in the 1.02 layout. fuzz_xm_seeds writes them out; the music
// tests check that each one loads and sounds.
#include "tests/music/xm_builder.h"

#include <string>
#include <vector>

namespace tarvo::music::test {

struct SeedSong {
    std::string name;
    XmSongDesc song;
};

inline std::vector<SeedSong> fuzzSeedSongs() {
    std::vector<SeedSong> seeds;
    {
        XmSongDesc s;
        s.channels = 4;
        XmPatternDesc p;
        p.rows = 8;
        p.cells = {cell(49, 1, 0x40, 0x4, 0x48), cell(52, 2, 0, 0x0, 0x37), cell(kKeyOffNote),
                   cell(56, 1, 0xC8, 0x1B, 0x72)};
        s.patterns = {p};
        s.instruments = {simpleInstrument(square(64), 0x01, 8, 40),
                         simpleInstrument(square(32), 0x02, 0, 32)};
        s.instruments[0].volume = {{{0, 64}, {4, 20}, {8, 50}}, 255, 7, 1, 0, 2};
        s.instruments[1].vibratoType = 2;
        s.instruments[1].vibratoDepth = 4;
        s.instruments[1].vibratoRate = 9;
        seeds.push_back({"envelopes", s});
    }
    {
        XmSongDesc s;
        s.channels = 2;
        s.flags = 0;
        s.songLengthField = 2;
        s.orders = {0, 1};
        XmPatternDesc a;
        a.rows = 4;
        a.cells = {cell(30, 1, 0, 0xE, 0x61), cell(40, 1, 0, 0xD, 0x02),
                   cell(0, 0, 0xF4, 0x3, 0x10), cell(0, 0, 0, 0xE, 0xD2)};
        XmPatternDesc b;
        b.rows = 2;
        b.cells = {cell(1, 1, 0, 0x9, 0x02), cell(96, 1, 0, 0x2, 0xff)};
        s.patterns = {a, b};
        XmInstrumentDesc ins;
        XmSampleDesc sixteen;
        sixteen.bytes = delta16({0, 1000, -1000, 20000, -30000, 5});
        sixteen.type = 0x11;
        sixteen.loopStart = 4;
        sixteen.loopLength = 6;
        ins.samples = {sixteen};
        s.instruments = {ins};
        seeds.push_back({"jumps", s});
    }
    // The same songs in the layout of 1.02, with stated header sizes beyond the
    // fields, so that the fuzzer starts from both readings.
    const std::size_t count = seeds.size();
    for (std::size_t i = 0; i < count; ++i) {
        SeedSong old = seeds[i];
        old.name += "-1.02";
        old.song.version = 0x0102;
        for (XmPatternDesc& p : old.song.patterns) p.headerLength = 12;
        for (XmInstrumentDesc& ins : old.song.instruments) ins.sampleHeaderSize = 44;
        seeds.push_back(old);
    }
    return seeds;
}

} // namespace tarvo::music::test
