#pragma once
// An XM module as the generators build it, and its serialisation (FastTracker 2 layout,
// version 0x0104, packed pattern cells, one sample per instrument, 8-bit delta-coded).
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::assetgen {

struct XmCell {
    std::uint8_t note = 0; // 1..96, 97 = key-off
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0; // raw volume column
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

struct XmPatternOut {
    int rows = 64;
    std::vector<XmCell> cells; // rows x channels, row-major
};

struct XmEnvelopeOut {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points; // (tick, value 0..64)
    int sustain = -1;                                            // point index, -1 none
};

struct XmSampleOut {
    std::string name;
    std::vector<std::int8_t> pcm;
    std::uint32_t loopStart = 0, loopLength = 0; // frames; loopLength 0 = no loop
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
};

struct XmInstrumentOut {
    std::string name;
    XmEnvelopeOut volumeEnvelope;
    std::uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    std::uint16_t fadeout = 0;
    XmSampleOut sample;
};

struct XmSongOut {
    std::string name;
    int channels = 0;
    int restart = 0;
    int flags = 0; // 0 = Amiga frequency table
    int tempo = 6, bpm = 125;
    std::vector<std::uint8_t> orders;
    std::vector<XmPatternOut> patterns;
    std::vector<XmInstrumentOut> instruments;
};

std::vector<std::uint8_t> writeXm(const XmSongOut& song);

} // namespace tarvo::assetgen
