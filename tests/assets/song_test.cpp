// The song, read with an independent XM parser: the header figures, nine patterns that
// unpack to exactly 64 rows of 10 channels, five one-sample instruments (three looped),
// the last byte read exactly at the end, the composer's means in use, and a level that
// cannot clip: the loudest every channel gets, summed per side, stays within 16 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/assets/asset_bytes.h"

namespace {

using tarvo::assets::testing::assetBytes;
using tarvo::assets::testing::le16;
using tarvo::assets::testing::le32;

// Holds one unpacked pattern cell, with its fields in the order that packing bits 0 to 4 select
// them.
struct Cell {
    std::uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct Sample {
    std::uint32_t length = 0, loopStart = 0, loopLength = 0;
    std::uint8_t volume = 0, type = 0, panning = 0;
    // The peak is found from the delta-decoded values, not from the stored bytes.
    int peak = 0; // largest |value| of the decoded 8-bit data
};

struct Instrument {
    int sampleCount = 0;
    int volumePoints = 0, volumeSustain = 0, volumeType = 0;
    // Holds all 12 (x, value) point slots as read, whatever volumePoints says.
    std::vector<std::pair<int, int>> envelope;
    Sample sample;
};

struct Song {
    int songLength = 0, restart = 0, channels = 0, patternCount = 0, instrumentCount = 0;
    int flags = 0, tempo = 0, bpm = 0;
    std::vector<int> orders;
    std::vector<std::vector<Cell>> patterns; // rows x channels
    std::vector<int> rows;
    std::vector<Instrument> instruments;
    // The byte position just past the last sample's data, which a test compares with the file
    // size.
    std::size_t endOffset = 0;
};

// Walks the bytes in file order: the fixed header and order table, then each packed pattern, then
// each instrument's header, its 40-byte sample headers and finally their data. The cursor at only
// ever moves forward.
Song parse(std::span<const std::uint8_t> b) {
    Song s;
    EXPECT_EQ(std::memcmp(b.data(), "Extended Module: ", 17), 0);
    std::uint32_t headerSize = le32(b, 60);
    s.songLength = le16(b, 64);
    s.restart = le16(b, 66);
    s.channels = le16(b, 68);
    s.patternCount = le16(b, 70);
    s.instrumentCount = le16(b, 72);
    s.flags = le16(b, 74);
    s.tempo = le16(b, 76);
    s.bpm = le16(b, 78);
    for (int i = 0; i < s.songLength; ++i) s.orders.push_back(b[80 + i]);

    // The header size is counted from offset 60, so a header size of 276 puts the first pattern at
    // 336.
    std::size_t at = 60 + headerSize;
    for (int p = 0; p < s.patternCount; ++p) {
        std::uint32_t headerLength = le32(b, at);
        // Byte 4 of the pattern header (packing type) is skipped. The header's own length field
        // decides where the packed data begins.
        int rows = le16(b, at + 5);
        std::size_t packed = le16(b, at + 7);
        at += headerLength;
        std::size_t end = at + packed;
        // Cells are stored row-major, so row r of channel ch sits at r * channels + ch, which is
        // how the level test indexes them.
        std::vector<Cell> cells(static_cast<std::size_t>(rows) * s.channels);
        for (Cell& c : cells) {
            std::uint8_t first = b[at++];
            std::uint8_t fields[5] = {};
            // When the high bit is set, bits 0 to 4 say which fields follow. For example, 0x83
            // reads only a note and an instrument and leaves the rest zero. Otherwise the byte
            // itself is the note and four bytes always follow.
            if (first & 0x80) {
                for (int f = 0; f < 5; ++f)
                    if (first & (1 << f)) fields[f] = b[at++];
            } else {
                fields[0] = first;
                for (int f = 1; f < 5; ++f) fields[f] = b[at++];
            }
            c = {fields[0], fields[1], fields[2], fields[3], fields[4]};
        }
        // Unpacking must consume exactly the packed size. Resetting at to end keeps later patterns
        // aligned even after a mismatch.
        EXPECT_EQ(at, end) << "pattern " << p << " packed size";
        at = end;
        s.rows.push_back(rows);
        s.patterns.push_back(std::move(cells));
    }
    for (int i = 0; i < s.instrumentCount; ++i) {
        Instrument ins;
        std::size_t start = at;
        std::uint32_t size = le32(b, at);
        ins.sampleCount = le16(b, at + 27);
        // The envelope fields are read only for instruments that have samples.
        if (ins.sampleCount) {
            for (int p = 0; p < 12; ++p)
                ins.envelope.push_back({le16(b, at + 129 + 4 * p), le16(b, at + 131 + 4 * p)});
            ins.volumePoints = b[at + 225];
            ins.volumeSustain = b[at + 227];
            ins.volumeType = b[at + 233];
        }
        // Jumps by the declared header size, so the sample headers are read from where the header
        // says it ends.
        at = start + size;
        std::vector<Sample> samples(ins.sampleCount);
        for (Sample& smp : samples) {
            smp.length = le32(b, at);
            smp.loopStart = le32(b, at + 4);
            smp.loopLength = le32(b, at + 8);
            smp.volume = b[at + 12];
            smp.type = b[at + 14];
            smp.panning = b[at + 15];
            at += 40;
        }
        // All sample headers come first, then the data of each sample in the same order.
        for (Sample& smp : samples) {
            std::int8_t value = 0;
            for (std::uint32_t k = 0; k < smp.length; ++k) {
                // 8-bit data is stored as deltas, and the running sum wraps as int8. For example,
                // bytes 10 and 250 decode to 10 and then 4, because 250 is -6.
                value = static_cast<std::int8_t>(value + static_cast<std::int8_t>(b[at + k]));
                smp.peak = std::max(smp.peak, std::abs(int(value)));
            }
            at += smp.length;
        }
        // Only the first sample is kept; the tests assert that each instrument has exactly one.
        if (!samples.empty()) ins.sample = samples[0];
        s.instruments.push_back(ins);
    }
    s.endOffset = at;
    return s;
}

class SongFile : public ::testing::Test {
  protected:
    void SetUp() override {
        bytes_ = assetBytes("song.xm");
        // Checking for more than 336 bytes keeps the fixed header offsets that parse reads inside
        // the data.
        ASSERT_GT(bytes_.size(), 336u);
        song_ = parse(bytes_);
    }
    std::span<const std::uint8_t> bytes_;
    Song song_;
};

TEST_F(SongFile, HeaderFigures) {
    EXPECT_EQ(song_.channels, 10);
    EXPECT_EQ(song_.patternCount, 9);
    EXPECT_EQ(song_.songLength, 9);
    EXPECT_EQ(song_.restart, 0);
    EXPECT_EQ(song_.instrumentCount, 5);
    EXPECT_EQ(song_.flags, 0); // Amiga frequency table
    EXPECT_EQ(song_.tempo, 3);
    EXPECT_EQ(song_.bpm, 125);
    EXPECT_EQ(song_.orders, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(SongFile, PatternsAndInstrumentsReadExactlyToTheLastByte) {
    for (int rows : song_.rows) EXPECT_EQ(rows, 64);
    // Equality shows that the declared sizes account for every byte, with nothing left over and
    // nothing read past the end.
    EXPECT_EQ(song_.endOffset, bytes_.size());
    int looped = 0, oneShot = 0;
    for (const Instrument& ins : song_.instruments) {
        ASSERT_EQ(ins.sampleCount, 1);
        const Sample& s = ins.sample;
        EXPECT_GT(s.length, 0u);
        EXPECT_EQ(s.type & 0x10, 0) << "8-bit data";
        // Type bits 0 to 1 give the loop kind, where 1 is forward and 0 is none, so any other kind
        // fails the else branch. Bit 4 marks 16-bit data.
        if ((s.type & 3) == 1) {
            ++looped;
            EXPECT_GT(s.loopLength, 0u);
            EXPECT_LE(s.loopStart + s.loopLength, s.length);
        } else {
            EXPECT_EQ(s.type & 3, 0);
            ++oneShot;
        }
    }
    EXPECT_EQ(looped, 3);
    EXPECT_EQ(oneShot, 2);
}

TEST_F(SongFile, UsesEnvelopesKeyOffsArpeggioPortamentoVibratoSlidesAndPanning) {
    bool sustainedEnvelope = false;
    for (const Instrument& ins : song_.instruments)
        if ((ins.volumeType & 3) == 3 && ins.volumePoints >= 2 &&
            ins.volumeSustain < ins.volumePoints)
            sustainedEnvelope = true;
    EXPECT_TRUE(sustainedEnvelope);

    std::set<int> effects;
    bool keyOff = false, volumeColumnSlide = false;
    for (const auto& cells : song_.patterns)
        for (const Cell& c : cells) {
            // Note 97 is the key-off note.
            if (c.note == 97) keyOff = true;
            // Volume-column bytes 0x60 to 0x9F are slides and fine slides.
            if (c.volume >= 0x60 && c.volume < 0xA0) volumeColumnSlide = true;
            // Effect 0 counts only with a nonzero parameter (arpeggio), so empty cells do not add
            // 0 to the set.
            if (c.effect || c.param) effects.insert(c.effect);
        }
    EXPECT_TRUE(keyOff);
    EXPECT_TRUE(volumeColumnSlide);
    for (int e : {0x0, 0x3, 0x4, 0x6, 0x8, 0xE}) EXPECT_TRUE(effects.count(e)) << "effect " << e;
}

// Each channel's loudest moment: volumes follow the volume column, the instrument's
// default, and every slide (speed 3: two slide ticks per row), clamped to 0..64.
TEST_F(SongFile, WorstCaseLevelStaysWithinSixteenBits) {
    // At speed 3, slides act on ticks 1 and 2 of each row, which gives 2.
    const int slideTicks = song_.tempo - 1;
    double bound[2] = {0, 0};
    for (int ch = 0; ch < song_.channels; ++ch) {
        // This state is carried across rows and orders as a player would, and it starts fresh for
        // each channel.
        int volume = 0, maxVolume = 0, instrument = 0, peak = 0;
        int slideMemory = 0;
        std::set<int> pans;
        for (int order : song_.orders)
            for (int row = 0; row < 64; ++row) {
                const Cell& c = song_.patterns[order][row * song_.channels + ch];
                if (c.instrument) {
                    instrument = c.instrument;
                    // Instrument numbers are 1-based, and .at throws on a number with no
                    // instrument. Each new instrument resets the volume and adds its panning and
                    // peak.
                    const Sample& s = song_.instruments.at(instrument - 1).sample;
                    volume = s.volume;
                    pans.insert(s.panning);
                    peak = std::max(peak, s.peak);
                }
                int v = c.volume;
                // Bytes 0x10 to 0x50 set the volume directly to 0 to 64.
                if (v >= 0x10 && v <= 0x50) volume = v - 0x10;
                // For example, 0x63 at speed 3 lowers the volume by 3 * 2 = 6.
                if (v >= 0x60 && v < 0x70) volume -= (v & 15) * slideTicks;
                if (v >= 0x70 && v < 0x80) volume += (v & 15) * slideTicks;
                if (v >= 0x80 && v < 0x90) volume -= v & 15;
                if (v >= 0x90 && v < 0xA0) volume += v & 15;
                volume = std::clamp(volume, 0, 64);
                maxVolume = std::max(maxVolume, volume);
                // pans collects every panning the channel may take, so the bound uses the most
                // one-sided of them.
                if (c.effect == 0x8) pans.insert(c.param);
                if (c.effect == 0xC) volume = std::min<int>(c.param, 64);
                if (c.effect == 0xE && c.param >> 4 == 0xA) volume += c.param & 15;
                if (c.effect == 0xE && c.param >> 4 == 0xB) volume -= c.param & 15;
                if (c.effect == 0xA || c.effect == 0x5 || c.effect == 0x6) {
                    // A zero parameter reuses the remembered one, which effects A, 5 and 6 share
                    // here. For example, 0x20 adds 2 * 2 = 4.
                    if (c.param) slideMemory = c.param;
                    volume += ((slideMemory >> 4) - (slideMemory & 15)) * slideTicks;
                }
                volume = std::clamp(volume, 0, 64);
                // Taking the maximum both before and after the effects counts a momentary peak
                // from either column.
                maxVolume = std::max(maxVolume, volume);
            }
        // Voice volume at most 127 * v / 64, split by panning p as (255 - p) : p, gain /255;
        // 8-bit data becomes value * 256.
        for (int side = 0; side < 2; ++side) {
            int weight = 0;
            // Side 0 weighs 255 - p and side 1 weighs p.
            for (int p : pans) weight = std::max(weight, side ? p : 255 - p);
            // For example, maxVolume 64, weight 255 and peak 127 give 127 / 255 * 127 * 256 ≈
            // 16192. Each channel's figure is added to its side.
            bound[side] += 127.0 * maxVolume / 64 * weight / 255 / 255 * peak * 256;
        }
    }
    std::printf("worst-case peak per side: %.0f / %.0f of 32767\n", bound[0], bound[1]);
    EXPECT_LT(bound[0], 32767);
    EXPECT_LT(bound[1], 32767);
}

// The independent player (Debian's openmpt123) renders the whole song without a clipped
// sample. Skipped where it is not installed.
TEST_F(SongFile, IndependentPlayerRendersItWithoutClipping) {
    // command -v exits nonzero when the program is absent, and the test is then skipped.
    if (std::system("command -v openmpt123 > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "openmpt123 is not installed (scripts/setup.sh installs it)";
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("tarvo-song-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path xm = dir / "song.xm", wav = dir / "song.wav";
    // The temporary stream is flushed and closed at the end of the statement, before openmpt123
    // opens the file.
    std::ofstream(xm, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()),
               static_cast<std::streamsize>(bytes_.size()));
    std::string command = "openmpt123 --batch --quiet --float --samplerate 44100 --force -o \"" +
                          wav.string() + "\" \"" + xm.string() + "\" > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The directory is removed as soon as the WAV is in memory, ahead of assertions that could end
    // the test early.
    fs::remove_all(dir);
    // RIFF chunks: find the 32-bit float "data".
    std::span<const std::uint8_t> riff(reinterpret_cast<const std::uint8_t*>(file.data()),
                                       file.size());
    ASSERT_GT(riff.size(), 12u);
    // Skips the 12-byte RIFF header to reach the first chunk.
    std::size_t at = 12;
    std::span<const std::uint8_t> data;
    while (at + 8 <= riff.size()) {
        std::uint32_t size = le32(riff, at + 4);
        if (std::memcmp(&riff[at], "fmt ", 4) == 0) {
            // Format tag 3 is IEEE float.
            EXPECT_EQ(le16(riff, at + 8), 3) << "float samples";
            EXPECT_EQ(le32(riff, at + 12), 44100u);
        }
        if (std::memcmp(&riff[at], "data", 4) == 0) {
            // The data size is capped at the bytes actually present in the file.
            data = riff.subspan(at + 8, std::min<std::size_t>(size, riff.size() - at - 8));
            break;
        }
        // Chunks are padded to an even length, so a chunk size of 17 advances the cursor by 26.
        at += 8 + size + (size & 1);
    }
    std::size_t count = data.size() / sizeof(float);
    // 44100 * 2 * 30 floats is 30 seconds of stereo.
    ASSERT_GT(count, 44100u * 2 * 30) << "at least half a minute of stereo";
    float peak = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float v;
        std::memcpy(&v, data.data() + i * sizeof(float), sizeof v);
        peak = std::max(peak, std::fabs(v));
    }
    std::printf("openmpt123 peak: %.2f dBFS\n", 20 * std::log10(peak));
    // Float full scale is 1.0, so a peak below it means no sample clipped.
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(peak, 0.1f) << "the song is audible";
}

} // namespace
