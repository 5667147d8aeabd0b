// The score of the song, written as tracker-style text tables.
//
// Nine patterns of two bars each, 16 steps (sixteenth notes) per bar, two rows per step
// at speed 3 / 125 BPM. Every lane of every pattern is a line of steps; drums, bass, pads
// and the arpeggio refer to short phrases written against the chord of their bar.
//
// Step tokens (separated by spaces):
//   .        nothing (ends a running effect)
//   -        hold: repeats the lane's running effect and volume slide on both rows
//   ^        key-off
//   C-5 G#4  a note (lead and counter lines)
//   R O F    bass: chord root, root an octave up, fifth above the root
//   x X o    drums: hit, accent, ghost; pads and arpeggio: play the chord
// followed by optional modifiers:
//   @40      set volume (0..64)          @+2 / @-1  volume-column slide up/down per tick
//            @u1 / @d1  volume-column fine slide up/down, once
//   !4A4     effect and parameter, hex as in a tracker (0 arpeggio, 3 portamento,
//            4 vibrato, 6 vibrato+slide, 8 panning, A volume slide, E.. extended)
// Effects 0-7 and A, and volume slides, run on; the others act once.
#include "tools/assetgen/song.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace tarvo::assetgen {

namespace {

constexpr int kChannels = 10;
constexpr int kRows = 64;
constexpr int kStepsPerBar = 16;

// ---------------------------------------------------------------------------
// Harmony: pad voicing (low, mid, high), bass root, arpeggio root and offsets.
struct Chord {
    const char* name;
    const char* pad[3];
    const char* bass;
    const char* arpRoot;
    std::uint8_t arp;
};

constexpr Chord kChords[] = {
    // name   pad low/mid/high        bass    arp root  arp
    {"Am", {"A-4", "C-5", "E-5"}, "A-2", "A-4", 0x37},
    {"F", {"A-4", "C-5", "F-5"}, "F-2", "F-4", 0x47},
    {"C", {"G-4", "C-5", "E-5"}, "C-3", "C-5", 0x47},
    {"G", {"G-4", "B-4", "D-5"}, "G-2", "G-4", 0x47},
    {"Dm", {"A-4", "D-5", "F-5"}, "D-3", "D-5", 0x37},
    {"E", {"G#4", "B-4", "E-5"}, "E-2", "E-4", 0x47},
};

// ---------------------------------------------------------------------------
// Phrases: one bar each.
const std::map<std::string_view, const char*> kPhrases = {
    // drums
    {"-", ".  .  .  .  .  .  .  .  .  .  .  .  .  .  .  ."},
    {"four", "x  .  .  .  x  .  .  .  x  .  .  .  x  .  .  ."},
    {"four+", "x  .  .  .  x  .  .  .  x  .  .  x  x  .  .  ."},
    {"half", "x  .  .  .  .  .  .  .  x  .  .  .  .  .  .  ."},
    {"one", "x  .  .  .  .  .  .  .  .  .  .  .  .  .  .  ."},
    {"back", ".  .  .  .  x  .  .  .  .  .  .  .  x  .  .  ."},
    {"back+", ".  .  .  .  x  .  .  o  .  .  .  .  x  .  o  ."},
    {"fill", ".  .  .  .  x  .  .  .  x  .  o  x  x  o  x  X"},
    {"roll", "o  .  o  .  o  .  o  .  x  .  x  .  x  x  X  X"},
    {"off", ".  .  x  .  .  .  x  .  .  .  x  .  .  .  x  ."},
    {"eights", "o  .  x  .  o  .  x  .  o  .  x  .  o  .  x  ."},
    {"sixteens", "o  o  x  o  o  o  x  o  o  o  x  o  o  o  x  o"},
    // bass
    {"long", "R  -  -  -  -  -  -  -  -  -  -  ^  R  ^  O  ^"},
    {"pump", "R  ^  O  ^  R  ^  O  ^  R  ^  O  ^  R  ^  O  ^"},
    {"drive", "R  R  O  R  R  R  O  R  R  R  O  R  R  O  R  O"},
    {"synco", "R  -  ^  R  -  ^  O  ^  R  -  ^  R  ^  O  R  ^"},
    {"walk", "R  -  -  ^  R  -  -  ^  F  -  -  ^  O  -  F  ^"},
    // pads
    {"hold", "x  -  -  -  -  -  -  -  -  -  -  -  -  -  -  ^"},
    {"swell", "x@3 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 - - ^"},
    {"stabs", "x  ^  .  x  ^  .  x  ^  .  .  x  ^  .  x  -  ^"},
    {"fade", "x  -  -  -!EB1 -!EB1 -!EB1 -!EB1 -!EB1 -!EB1 -!EB1 -!EB1 -!EB1 -!EB1 -!EB1 -!EB2 ^"},
    // arpeggio
    {"arp", "x  -  -  -  -  -  -  -  x  -  -  -  -  -  -  -"},
    {"arpin", "x@1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 -@u1 - - - -"},
    {"wide", "x!830 - - -  x!8D0 - - -  x!830 - - -  x!8D0 - - -"},
    {"arpout", "x  -  -  -  -  -  -  -  x@10 -@d1 -@d1 -@d1 -@d1 -@d1 -@d1 ^"},
};

// ---------------------------------------------------------------------------
// Lead melody (channel 7; channel 8 echoes it) and the counter line of channel 9,
// one string per pattern, 32 steps. An empty counter line leaves channel 9 to the high
// pad voice.
struct Lines {
    const char* lead;
    const char* counter;
};

const Lines kLines[9] = {
    // 0  intro, Am F: pads and arpeggio only
    {". . . . . . . . . . . . . . . .   . . . . . . . . . . . . . . . .", ""},
    // 1  C G: pick-up into the theme
    {". . . . . . . . . . . . . . . .   . . . . . . . . . . . . E-5 - D-5 -", ""},
    // 2  theme A, Am F
    {"E-5 - - A-5 - - G-5 - E-5 - - - D-5 - E-5 -"
     "   C-5 - - - -!442 - - - - - - ^ . . A-4 C-5",
     ""},
    // 3  theme A, C G
    {"E-5 - - G-5 - - E-5 - D-5 - C-5 - D-5 - E-5 -"
     "   D-5 - - - -!442 - - - - - ^ . B-4 - D-5 -",
     ""},
    // 4  theme B, Dm Am: glide up to the high A
    {"F-5 - - E-5 - - D-5 - - - A-5!306 - - -!443 - -"
     "   G-5 - - E-5 - - C-5 - - - - - E-5 - G-5 -",
     ""},
    // 5  theme B, F E: climb and hang on the dominant
    {"A-5 - - G-5 - - F-5 - - - E-5 - F-5 - A-5 -"
     "   G#5 - - - -!443 - - - B-5 - - - -!443 - ^ .",
     ""},
    // 6  climax, Am F: theme A an octave up, counter line below
    {"A-5 - - C-6 - - B-5 - A-5 - G-5 - E-5 - G-5 -"
     "   A-5 - - - -!434 - - - - - - - C-6!308 - - -",
     "C-5 - - - - - - - E-5 - - - - - - -   F-5 - - - - - - - E-5 - - - C-5 - - -"},
    // 7  climax, C G
    {"E-6!308 - - - D-6 - C-6 - - - D-6 - E-6 - G-6 -"
     "   D-6 - - - -!434 - - - B-5 - - - D-6 - - ^",
     "G-4 - - - - - - - C-5 - - - - - - -   B-4 - - - - - - - D-5 - - - - - - ^"},
    // 8  breakdown, F E: fade on the dominant, back to the intro
    {"A-5 - - - -!434 - - - G-5 - - - F-5 - - -"
     "   E-5 - - - -!434 - - - -!602 - - - - - ^ .",
     ""},
};

// ---------------------------------------------------------------------------
// Arrangement: chords and the phrase of each lane, per bar ("first second").
struct Section {
    const char* chords;
    const char* kick;
    const char* snare;
    const char* hats;
    const char* bass;
    const char* arp;
    const char* pads;
};

const Section kSections[9] = {
    // chords    kick          snare         hats              bass          arp           pads
    {"Am F", "- -", "- -", "- off", "- long", "arpin arp", "swell hold"},
    {"C G", "half half", "- fill", "off off", "long pump", "arp arp", "hold hold"},
    {"Am F", "four four", "back back", "eights eights", "pump pump", "arp arp", "hold hold"},
    {"C G", "four four+", "back fill", "eights eights", "pump pump", "arp arp", "hold hold"},
    {"Dm Am", "four four", "back+ back+", "eights eights", "synco synco", "arp arp", "stabs stabs"},
    {"F E", "four four+", "back+ fill", "eights sixteens", "synco walk", "arp arp", "stabs hold"},
    {"Am F", "four four", "back+ back+", "sixteens sixteens", "drive drive", "wide wide",
     "hold hold"},
    {"C G", "four four+", "back+ fill", "sixteens sixteens", "drive drive", "wide wide",
     "hold hold"},
    {"F E", "half one", "- roll", "off -", "walk long", "arp arpout", "hold fade"},
};

// ---------------------------------------------------------------------------
// Lanes: the instrument, loudness and stereo position of each channel.
enum class LaneKind { Drum, Bass, Arp, Pad, Line };

struct Lane {
    LaneKind kind;
    std::uint8_t instrument;
    const char* drumNote; // the note a drum hit plays
    int volume;           // for x; X is louder, o softer
    int accent, ghost;
    int pan; // 128 = the sample's own position (no panning command)
};

const Lane kLanes[kChannels] = {
    {LaneKind::Drum, kKick, "C-4", 50, 56, 36, 128},   // 0 kick
    {LaneKind::Drum, kSnare, "C-4", 36, 44, 18, 0x70}, // 1 snare
    {LaneKind::Drum, kSnare, "A-6", 16, 20, 10, 0xB0}, // 2 hats: the snare, high up
    {LaneKind::Bass, kBass, nullptr, 34, 0, 0, 128},   // 3 bass
    {LaneKind::Arp, kLead, nullptr, 12, 0, 0, 0xC8},   // 4 arpeggio
    {LaneKind::Pad, kPad, nullptr, 15, 0, 0, 0x50},    // 5 pad, low voice
    {LaneKind::Pad, kPad, nullptr, 15, 0, 0, 0xB0},    // 6 pad, middle voice
    {LaneKind::Line, kLead, nullptr, 32, 0, 0, 128},   // 7 lead
    {LaneKind::Line, kLead, nullptr, 0, 0, 0, 0x40},   // 8 echo of the lead
    {LaneKind::Pad, kPad, nullptr, 15, 0, 0, 128},     // 9 pad high voice / counter line
};

constexpr int kEchoChannel = 8;
constexpr int kEchoDelayRows = 3;
constexpr int kEchoPercent = 40;

// ---------------------------------------------------------------------------

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "song score: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::string> split(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    fail(std::string("bad hex digit ") + c);
}

// "C-4" -> 49, "G#5" -> 69.
std::uint8_t noteNumber(std::string_view name) {
    static constexpr std::string_view letters = "C D EF G A B";
    std::size_t semitone = letters.find(name.size() == 3 ? name[0] : '?');
    if (semitone == std::string_view::npos || (name[1] != '-' && name[1] != '#') || name[2] < '0' ||
        name[2] > '7')
        fail("bad note " + std::string(name));
    int n = (name[2] - '0') * 12 + static_cast<int>(semitone) + (name[1] == '#') + 1;
    return static_cast<std::uint8_t>(n);
}

const Chord& chord(std::string_view name) {
    for (const Chord& c : kChords)
        if (name == c.name) return c;
    fail("unknown chord " + std::string(name));
}

struct Token {
    std::string body;
    int volume = -1;     // set volume
    int volumeSlide = 0; // volume column slide per tick (+ up, - down)
    int fineSlide = 0;   // volume column fine slide, once (+ up, - down)
    int effect = -1, param = 0;
};

Token parseToken(const std::string& text) {
    Token t;
    std::size_t end = text.find_first_of("@!");
    t.body = text.substr(0, end);
    while (end != std::string::npos) {
        std::size_t next = text.find_first_of("@!", end + 1);
        std::string mod = text.substr(end + 1, next == std::string::npos ? next : next - end - 1);
        if (text[end] == '@') {
            if (mod.empty()) fail("empty volume in " + text);
            if (mod[0] == '+' || mod[0] == '-')
                t.volumeSlide = std::atoi(mod.c_str());
            else if (mod[0] == 'u' || mod[0] == 'd')
                t.fineSlide = (mod[0] == 'u' ? 1 : -1) * std::atoi(mod.c_str() + 1);
            else
                t.volume = std::atoi(mod.c_str());
        } else {
            if (mod.size() != 3) fail("effect needs three digits: " + text);
            t.effect = hexDigit(mod[0]);
            t.param = hexDigit(mod[1]) * 16 + hexDigit(mod[2]);
        }
        end = next;
    }
    return t;
}

bool runsOn(int effect) {
    return (effect >= 0 && effect <= 7) || effect == 0xA;
}

// The running state of one lane while its steps are written.
struct LaneState {
    int effect = -1, param = 0;
    int volumeSlide = 0;
};

std::uint8_t volumeColumnSlide(int perTick) {
    return static_cast<std::uint8_t>(perTick > 0 ? 0x70 + perTick : 0x60 - perTick);
}

// Writes one step (two rows) of a lane.
void writeStep(XmPatternDesc& p, int channel, LaneKind kind, int step, const Token& t,
               const Chord& c, LaneState& s) {
    const Lane& lane = kLanes[channel];
    XmCell& first = p.cells[(step * 2) * kChannels + channel];
    XmCell& second = p.cells[(step * 2 + 1) * kChannels + channel];

    if (t.body == ".") {
        s = {};
    } else if (t.body == "^") {
        s = {};
        first.note = 97;
    } else if (t.body != "-") {
        std::string note;
        int volume = lane.volume;
        s = {};
        switch (kind) {
        case LaneKind::Drum:
            note = lane.drumNote;
            if (t.body == "X") volume = lane.accent;
            if (t.body == "o") volume = lane.ghost;
            break;
        case LaneKind::Bass: {
            int root = noteNumber(c.bass);
            int offset = t.body == "O" ? 12 : t.body == "F" ? 7 : 0;
            first.note = static_cast<std::uint8_t>(root + offset);
            break;
        }
        case LaneKind::Arp:
            note = c.arpRoot;
            s.effect = 0;
            s.param = c.arp;
            break;
        case LaneKind::Pad:
            note = c.pad[channel == 5 ? 0 : channel == 6 ? 1 : 2];
            break;
        case LaneKind::Line:
            note = t.body;
            break;
        }
        if (!note.empty()) first.note = noteNumber(note);
        bool portamento = t.effect == 3 || t.effect == 5;
        if (!portamento) {
            // The instrument resets volume and panning, so both are written with it.
            first.instrument = lane.instrument;
            first.volumeColumn =
                static_cast<std::uint8_t>(0x10 + (t.volume >= 0 ? t.volume : volume));
            if (lane.pan != 128 && t.effect < 0) {
                first.effect = 8;
                first.effectParam = static_cast<std::uint8_t>(lane.pan);
            }
        }
    }
    if (t.volume >= 0 && !first.volumeColumn)
        first.volumeColumn = static_cast<std::uint8_t>(0x10 + t.volume);
    if (t.effect >= 0) {
        first.effect = static_cast<std::uint8_t>(t.effect);
        first.effectParam = static_cast<std::uint8_t>(t.param);
        if (runsOn(t.effect)) {
            s.effect = t.effect;
            s.param = t.param;
        }
    }
    if (t.volumeSlide) s.volumeSlide = t.volumeSlide;
    if (t.fineSlide && !first.volumeColumn)
        first.volumeColumn =
            static_cast<std::uint8_t>(t.fineSlide > 0 ? 0x90 + t.fineSlide : 0x80 - t.fineSlide);

    // The running effect fills every row the step leaves free.
    for (XmCell* cell : {&first, &second}) {
        if (s.effect >= 0 && !cell->effect) {
            cell->effect = static_cast<std::uint8_t>(s.effect);
            cell->effectParam = static_cast<std::uint8_t>(s.param);
        }
        if (s.volumeSlide && !cell->volumeColumn)
            cell->volumeColumn = volumeColumnSlide(s.volumeSlide);
    }
}

// Writes a lane from 32 step tokens; `chords` gives the chord of each bar.
void writeLane(XmPatternDesc& p, int channel, const std::vector<std::string>& steps,
               const std::vector<std::string>& chords, LaneKind kind) {
    if (steps.size() != 2 * kStepsPerBar)
        fail("channel " + std::to_string(channel) + " has " + std::to_string(steps.size()) +
             " steps, not 32");
    LaneState state;
    for (int step = 0; step < 2 * kStepsPerBar; ++step)
        writeStep(p, channel, kind, step, parseToken(steps[step]),
                  chord(chords[step / kStepsPerBar]), state);
}

std::vector<std::string> phraseSteps(const char* names) {
    std::vector<std::string> bars = split(names);
    if (bars.size() != 2) fail(std::string("need two phrases: ") + names);
    std::vector<std::string> steps;
    for (const std::string& bar : bars) {
        auto it = kPhrases.find(bar);
        if (it == kPhrases.end()) fail("unknown phrase " + bar);
        std::vector<std::string> s = split(it->second);
        if (s.size() != kStepsPerBar) fail("phrase " + bar + " is not 16 steps");
        steps.insert(steps.end(), s.begin(), s.end());
    }
    return steps;
}

XmPatternDesc writePattern(int index) {
    const Section& sec = kSections[index];
    const Lines& lines = kLines[index];
    std::vector<std::string> chords = split(sec.chords);
    XmPatternDesc p;
    p.rows = kRows;
    p.cells.resize(kRows * kChannels);
    const char* phrases[kChannels] = {sec.kick, sec.snare, sec.hats, sec.bass, sec.arp,
                                      sec.pads, sec.pads,  nullptr,  nullptr,  sec.pads};
    for (int ch = 0; ch < kChannels; ++ch)
        if (phrases[ch]) writeLane(p, ch, phraseSteps(phrases[ch]), chords, kLanes[ch].kind);
    writeLane(p, 7, split(lines.lead), chords, LaneKind::Line);
    // The counter line takes the high pad voice's channel and instrument.
    if (*lines.counter) writeLane(p, 9, split(lines.counter), chords, LaneKind::Line);
    return p;
}

// The echo: the lead, later by a few rows, softer and on the other side. It runs
// across pattern boundaries and wraps from the end of the song to its start.
void writeEcho(std::vector<XmPatternDesc>& patterns) {
    const int total = static_cast<int>(patterns.size()) * kRows;
    auto cell = [&](int row, int channel) -> XmCell& {
        return patterns[row / kRows].cells[(row % kRows) * kChannels + channel];
    };
    for (int row = 0; row < total; ++row) {
        XmCell c = cell(row, 7);
        if (c.effect == 8) c.effect = c.effectParam = 0;
        if (c.volumeColumn >= 0x10 && c.volumeColumn <= 0x50)
            c.volumeColumn =
                static_cast<std::uint8_t>(0x10 + (c.volumeColumn - 0x10) * kEchoPercent / 100);
        if (c.instrument && !c.effect) {
            c.effect = 8;
            c.effectParam = static_cast<std::uint8_t>(kLanes[kEchoChannel].pan);
        }
        cell((row + kEchoDelayRows) % total, kEchoChannel) = c;
    }
}

} // namespace

XmSongDesc makeSong() {
    XmSongDesc song;
    song.name = "Tarvo Engine";
    song.tracker = "Tarvo assetgen";
    song.orders.clear();
    song.channels = kChannels;
    song.restart = 0;
    song.flags = 0;
    song.speed = 3;
    song.bpm = 125;
    for (int i = 0; i < 9; ++i) {
        song.orders.push_back(static_cast<std::uint8_t>(i));
        song.patterns.push_back(writePattern(i));
    }
    writeEcho(song.patterns);
    song.instruments = makeSongInstruments();
    return song;
}

} // namespace tarvo::assetgen
