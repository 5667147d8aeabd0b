// FastTracker 2's replay rules against libopenmpt: a table of small songs, each
// built here with the XM writer around one behaviour (or a few related ones),
// rendered by our player and by libopenmpt at the same rate, and compared window
// by window on loudness, pitch and stereo balance.
#include "music/byte_source.h"
#include "music/offline_render.h"
#include "music/player.h"
#include "music/xm_module.h"
#include "tests/music/xm_builder.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace tarvo::music::test {
namespace {

// The sample rate both players render at, and the base of every frames-to-seconds conversion here:
// 441 frames at this rate is 10 ms, and kRate / 20 = 2205 frames is 50 ms.
constexpr int kRate = 44100;
// Only whole windows are measured, and a partial tail is dropped, so a render of 1000 frames
// yields two windows.
constexpr int kWindow = 441; // 10 ms windows: loudness, balance and pitch

// Notes in the song model's numbering (1 = C-0).
constexpr std::uint8_t kC4 = 49, kE4 = 53, kG4 = 56, kC5 = 61, kC3 = 37, kC6 = 73;
// A short alias so the case table reads like a pattern. Key-off cells below pass instrument 0,
// except one that passes 1.
constexpr std::uint8_t kKeyOff = kKeyOffNote;

// A sine of `period` frames repeated `cycles` times, 8-bit.
std::vector<int> sine(int period, int cycles, int amplitude = 100) {
    // The length is period times cycles; sineInstrument's sine(32, 8) gives 256 frames.
    std::vector<int> f(static_cast<std::size_t>(period * cycles));
    for (std::size_t i = 0; i < f.size(); ++i) {
        // Rounding keeps each value within plus or minus amplitude, so the default 100 stays
        // inside the signed 8-bit range. With period 32, frame 0 is 0 and frame 8 is 100.
        f[i] = static_cast<int>(std::lround(
            amplitude * std::sin(2 * 3.14159265358979 * static_cast<double>(i) / period)));
    }
    return f;
}

// A looping sine instrument: period 32 frames, so C-4 at 8363 Hz sounds 261 Hz.
XmInstrumentDesc sineInstrument(std::uint8_t volume = 64, std::int8_t finetune = 0) {
    // Eight whole periods, so the last frame leads smoothly back into the first.
    XmInstrumentDesc ins = simpleInstrument(sine(32, 8), 0x01, 0, 256);
    // Only the first sample is adjusted. Volume 64 is the default, and the cases pass 8, 20 or 32
    // for quieter ones.
    ins.samples[0].volume = volume;
    // Finetune is left at 0 unless a case asks for more: finetune_and_glissando passes 40 and
    // amiga_table passes -24.
    ins.samples[0].finetune = finetune;
    return ins;
}

// A sine that does not loop: 4096 frames, then silence.
XmInstrumentDesc oneShotInstrument() {
    // 32 × 128 = 4096 frames with flag 0x00, where sineInstrument passes 0x01. The trailing
    // arguments keep simpleInstrument's defaults.
    return simpleInstrument(sine(32, 128), 0x00);
}

// Takes the instrument by value and returns the changed copy, setting the same relative note on
// every sample. transposed(sineInstrument(), 24) puts the sample two octaves above the note
// played, which is what notes_transposed_past_the_top pushes against the top of the range.
XmInstrumentDesc transposed(XmInstrumentDesc ins, std::int8_t semitones) {
    for (XmSampleDesc& smp : ins.samples) smp.relativeNote = semitones;
    return ins;
}

// Takes the instrument by value, replaces its panning envelope and returns the copy, leaving the
// volume envelope as it was.
XmInstrumentDesc withPanningEnvelope(XmInstrumentDesc ins, XmEnvelopeDesc e) {
    ins.panning = std::move(e);
    return ins;
}

// An instrument of 20 samples whose notes all play its last one, a sine an
// octave up; the others are quiet versions of the plain sine.
XmInstrumentDesc twentySamples() {
    // The base sample is at volume 8, so the filler samples stay quiet.
    XmInstrumentDesc ins = sineInstrument(8);
    // A full-volume copy of the sine sample, taken from a fresh sineInstrument, becomes the one
    // every note plays.
    XmSampleDesc last = sineInstrument().samples[0];
    last.relativeNote = 12;
    // Grows the list to 19 identical quiet samples, the existing one plus 18 copies.
    ins.samples.resize(19, ins.samples[0]);
    // Index 19, the twentieth sample, is the octave-up one, so playing any other sample shows up
    // as a pitch an octave low.
    ins.samples.push_back(last);
    // Every entry of the note-to-sample map points at index 19.
    std::fill(std::begin(ins.sampleMap), std::end(ins.sampleMap), std::uint8_t{19});
    return ins;
}

// Builds an envelope from (tick, value) points. By the XM format, flag bit 0 turns the envelope
// on, bit 1 uses the sustain point and bit 2 the loop. sustain, loopStart and loopEnd are indices
// into points.
XmEnvelopeDesc envelope(std::vector<std::pair<std::uint16_t, std::uint16_t>> points,
                        std::uint8_t flags, std::uint8_t sustain = 0, std::uint8_t loopStart = 0,
                        std::uint8_t loopEnd = 0) {
    XmEnvelopeDesc e;
    e.points = std::move(points);
    e.flags = flags;
    e.sustain = sustain;
    e.loopStart = loopStart;
    e.loopEnd = loopEnd;
    return e;
}

// One cell placed by songImage at its row and channel of the song's single pattern.
struct Event {
    int row, channel;
    XmCell cell;
};

// How strictly a case is compared; zero fields take the defaults.
struct Tolerance {
    // Because a zero falls back to the default in the test, a case cannot ask for an exact zero
    // tolerance.
    double loudness = 0.0; // largest difference of a window's RMS, as a fraction of the peak RMS
    double pitch = 0.0;    // largest pitch ratio - 1
    double balance = 0.0;  // largest difference of (R - L) / (R + L)
    // Checked as misses <= misses-fraction × windows: 0.08 of 200 windows allows 16.
    double misses = 0.0;   // fraction of windows allowed to differ (note edges, ramps)
};

// One reference case, written as a designated initializer in the table. Fields left out take the
// defaults below.
struct Case {
    const char* name;
    std::vector<Event> events;
    // A single sine instrument numbered 1, which note() uses by default.
    std::vector<XmInstrumentDesc> instruments = {sineInstrument()};
    // Speed 6 at 125 BPM gives ticks of 2.5 / 125 s = 20 ms, so a row lasts 120 ms and 16 rows
    // about 1.92 s. In the XM header, flags bit 0 selects the linear frequency table; amiga_table
    // sets 0.
    std::uint16_t rows = 16, channels = 1, speed = 6, bpm = 125, flags = 1;
    Tolerance tolerance = {};
    // songImage writes only pattern 0, so orders may name only 0. pattern_loop_break_delay plays
    // it twice.
    std::vector<std::uint8_t> orders = {0};
    // What our player still does differently, while it does: the case is skipped
    // with this text, and fails once it matches so that the note goes.
    const char* pending = nullptr;
};

// The song as FastTracker 2 saves it: its name in the tracker field and every name
// padded with spaces, from which libopenmpt knows to play it by FastTracker 2's rules.
std::vector<std::uint8_t> songImage(const Case& c) {
    // Fields not named here keep XmSongDesc's defaults. The designators must follow the struct's
    // field order.
    XmSongDesc s{.tracker = "FastTracker v2.00",
                 .spacePaddedNames = true,
                 .channels = c.channels,
                 .flags = c.flags,
                 .speed = c.speed,
                 .bpm = c.bpm,
                 .orders = c.orders,
                 .instruments = c.instruments};
    // Every case has exactly one pattern, built here.
    XmPatternDesc& p = s.patterns.emplace_back();
    p.rows = c.rows;
    // All cells start empty and are stored row by row. With two channels, row 3 channel 1 is index
    // 3 × 2 + 1 = 7.
    p.cells.assign(static_cast<std::size_t>(c.rows) * c.channels, XmCell{});
    for (const Event& e : c.events) {
        // A later event at the same row and channel replaces an earlier one. Rows and channels
        // must lie inside the pattern's size.
        p.cells[static_cast<std::size_t>(e.row) * c.channels + e.channel] = e.cell;
    }
    return writeXm(s);
}

// The song's frames as libopenmpt plays it once through.
std::int64_t songFrames(const std::vector<std::uint8_t>& image) {
    // A throwaway module just to ask libopenmpt for the song's length. The null arguments leave
    // its logging, error callbacks and controls at their defaults.
    openmpt_module* mod = openmpt_module_create_from_memory2(
        image.data(), image.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // A song libopenmpt refuses gives 0 frames, which then fails the test's check that there are
    // more frames than one window.
    if (!mod) return 0;
    const double seconds = openmpt_module_get_duration_seconds(mod);
    openmpt_module_destroy(mod);
    // Truncated to whole frames: 1.92 s becomes 84672 frames.
    return static_cast<std::int64_t>(seconds * kRate);
}

// The tracker libopenmpt takes the song's file for, which chooses the rules it plays by.
std::string trackerOf(const std::vector<std::uint8_t>& image) {
    // A fresh module of its own, so this works independently of songFrames and the renderers.
    openmpt_module* mod = openmpt_module_create_from_memory2(
        image.data(), image.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mod) return {};
    // The returned string belongs to the caller, so it is copied before being released with
    // openmpt_free_string. A null result gives an empty name.
    const char* text = openmpt_module_get_metadata(mod, "tracker");
    std::string tracker = text ? text : "";
    openmpt_free_string(text);
    openmpt_module_destroy(mod);
    return tracker;
}

// Our player is set to FastTracker 2's rules, the same ones the reference check in the test makes
// libopenmpt use.
std::vector<std::int16_t> renderOurs(const std::vector<std::uint8_t>& image, std::int64_t frames) {
    Player player{{.rules = ReplayRules::FastTracker2}};
    // EXPECT rather than ASSERT, since this function returns a value. A failed load is recorded
    // and the silent buffer below is still compared.
    EXPECT_TRUE(loadModuleFromMemory(player, image.data(), static_cast<std::int32_t>(image.size())))
        << errorText(player);
    // Interleaved stereo, two samples per frame, zero-filled. If start fails, the render compares
    // as silence.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(2 * frames));
    OfflineRenderer r{player};
    if (!r.start(currentSong(player))) return pcm;
    // The frame count comes from libopenmpt's duration, so both renders have the same length and
    // yield the same windows.
    r.render(pcm.data(), frames);
    r.stop();
    return pcm;
}

// libopenmpt with linear interpolation (as our mixer), full stereo separation and
// its default ramping; the song played once.
std::vector<std::int16_t> renderReference(const std::vector<std::uint8_t>& image,
                                          std::int64_t frames) {
    // Zero-filled, so if libopenmpt stops before frames, the tail stays silent.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(2 * frames));
    openmpt_module* mod = openmpt_module_create_from_memory2(
        image.data(), image.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(mod, nullptr);
    if (!mod) return pcm;
    // A filter length of 2 selects linear interpolation in libopenmpt.
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    // A repeat count of 0 plays the song once without looping back, matching the once-through
    // length from songFrames.
    openmpt_module_set_repeat_count(mod, 0);
    std::int64_t done = 0;
    // Reads in chunks of at most 4096 frames into the buffer at offset 2 × done, because each
    // frame is two samples.
    while (done < frames) {
        const std::size_t n = openmpt_module_read_interleaved_stereo(
            mod, kRate, static_cast<std::size_t>(std::min<std::int64_t>(4096, frames - done)),
            pcm.data() + 2 * done);
        // A read of zero frames means the song has ended, so the loop stops rather than spinning.
        if (n == 0) break;
        done += static_cast<std::int64_t>(n);
    }
    openmpt_module_destroy(mod);
    return pcm;
}

// Parallel per-window series, one entry per whole window, in time order.
struct Windows {
    std::vector<double> loudness, balance, pitch; // pitch 0: too quiet or no tone
};

// Hz from the crossings of the mono signal upwards through zero, placed between
// frames; 0 when fewer than two.
double pitchOf(const std::vector<std::int16_t>& pcm, std::int64_t from, std::int64_t count) {
    // -1 marks that no crossing has been found yet.
    double first = -1, last = -1;
    int crossings = 0;
    // Mono as L + R, not halved, since only the sign and the interpolation ratio matter.
    double prev = pcm[2 * from] + pcm[2 * from + 1];
    for (std::int64_t i = from + 1; i < from + count; ++i) {
        const double x = pcm[2 * i] + pcm[2 * i + 1];
        // An upward crossing is a negative sample followed by one at or above zero. Then x - prev
        // > 0, so the division below never divides by zero.
        if (prev < 0 && x >= 0) {
            // Linear interpolation between the two frames: prev = -30 and x = 10 place the
            // crossing 30 / 40 = 0.75 past frame i - 1.
            const double at = static_cast<double>(i - 1) + (-prev) / (x - prev);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
        prev = x;
    }
    // Fewer than two crossings span no whole period, so there is no pitch. That includes silence,
    // and tones slower than one period per window.
    if (crossings < 2 || last <= first) return 0;
    // crossings - 1 periods lie between the first and last crossing. Four crossings spanning 507
    // frames give 3 × 44100 / 507 ≈ 261 Hz, the sine instrument's C-4.
    return (crossings - 1) * kRate / (last - first);
}

Windows measure(const std::vector<std::int16_t>& pcm) {
    Windows w;
    const std::int64_t frames = static_cast<std::int64_t>(pcm.size() / 2);
    double peak = 0;
    // Steps one window at a time and stops before a partial window.
    for (std::int64_t at = 0; at + kWindow <= frames; at += kWindow) {
        double l = 0, r = 0, m = 0;
        for (std::int64_t i = at; i < at + kWindow; ++i) {
            const double a = pcm[2 * i], b = pcm[2 * i + 1];
            l += a * a;
            r += b * b;
            // The mid signal (a + b) / 2 squared. Opposite L and R cancel here while still
            // counting in l and r.
            m += (a + b) * (a + b) / 4;
        }
        const double rms = std::sqrt(m / kWindow);
        w.loudness.push_back(rms);
        const double sl = std::sqrt(l / kWindow), sr = std::sqrt(r / kWindow);
        // Runs from -1 (all left) to +1 (all right). A silent window counts as centred.
        w.balance.push_back(sl + sr > 0 ? (sr - sl) / (sr + sl) : 0);
        // The peak is taken over unscaled RMS, so the normalization below can only happen after
        // the loop.
        peak = std::max(peak, rms);
        // Pitch is measured on the same frames as loudness and balance, so the three series stay
        // aligned.
        w.pitch.push_back(pitchOf(pcm, at, kWindow));
    }
    // Scaling to the loudest window removes any difference in overall gain between the two
    // players: a window at half the peak RMS is 0.5 in both.
    for (double& x : w.loudness) x = peak > 0 ? x / peak : 0; // loudness relative to the peak
    return w;
}

struct Comparison {
    int windows = 0, misses = 0;
    std::string first; // the first window that differs, in words
};

// Counts the windows that break any tolerance, and describes the first of them.
Comparison compare(const Windows& ours, const Windows& ref, const Tolerance& t) {
    Comparison c;
    // Windows beyond the shorter series are ignored.
    const std::size_t n = std::min(ours.loudness.size(), ref.loudness.size());
    for (std::size_t i = 0; i < n; ++i) {
        ++c.windows;
        std::string why;
        // Later checks overwrite why, so a window failing several checks is reported as pitch over
        // balance over loudness.
        if (std::abs(ours.loudness[i] - ref.loudness[i]) > t.loudness) why = "loudness";
        // Balance and pitch are judged only where both renders are above a tenth of their own
        // peak. Near-silent windows are judged on loudness alone.
        const bool sounding = ours.loudness[i] > 0.1 && ref.loudness[i] > 0.1;
        if (sounding && std::abs(ours.balance[i] - ref.balance[i]) > t.balance) why = "balance";
        // Pitch is compared only where both renders found a tone. A window where only one did is
        // not a pitch miss.
        if (sounding && ours.pitch[i] > 0 && ref.pitch[i] > 0 &&
            std::abs(ours.pitch[i] / ref.pitch[i] - 1) > t.pitch) {
            why = "pitch";
        }
        if (why.empty()) continue;
        // The post-increment counts every miss but builds text only for the first.
        if (c.misses++ == 0) {
            char text[200];
            // The time is window × 441 / 44100, so window 100 is reported at 1.00 s. snprintf
            // truncates to the 200-byte buffer.
            std::snprintf(text, sizeof text,
                          "%s at %.2f s: loudness %.3f vs %.3f, pitch %.1f vs %.1f Hz, "
                          "balance %.2f vs %.2f",
                          why.c_str(), static_cast<double>(i) * kWindow / kRate, ours.loudness[i],
                          ref.loudness[i], ours.pitch[i], ref.pitch[i], ours.balance[i],
                          ref.balance[i]);
            c.first = text;
        }
    }
    return c;
}

// A cell with a note. Volume 0 leaves the volume column empty. By the XM format, 0x10 + v sets
// volume v, so 0x10 + 40 in the cases sets 40.
XmCell note(std::uint8_t n, std::uint8_t instrument = 1, std::uint8_t volume = 0,
            std::uint8_t effect = 0, std::uint8_t param = 0) {
    return XmCell{n, instrument, volume, effect, param};
}
// A cell with no note and no instrument, so only the effect and volume columns act on whatever the
// channel is playing.
XmCell fx(std::uint8_t effect, std::uint8_t param, std::uint8_t volume = 0) {
    return XmCell{0, 0, volume, effect, param};
}

// Also sets the fadeout, which defaults to 0. echo-based instruments pass 512, and the sustained
// one 0x400.
XmInstrumentDesc withVolumeEnvelope(XmInstrumentDesc ins, XmEnvelopeDesc e,
                                    std::uint16_t fadeout = 0) {
    ins.volume = std::move(e);
    ins.fadeout = fadeout;
    return ins;
}

// Sets the instrument's automatic vibrato: waveform type, sweep, depth and rate, as auto_vibrato
// varies them.
XmInstrumentDesc withAutoVibrato(XmInstrumentDesc ins, std::uint8_t type, std::uint8_t sweep,
                                 std::uint8_t depth, std::uint8_t rate) {
    ins.vibratoType = type;
    ins.vibratoSweep = sweep;
    ins.vibratoDepth = depth;
    ins.vibratoRate = rate;
    return ins;
}

std::vector<Case> cases() {
    // Flags 0x03 turn the envelope on with sustain, holding at point 1 (tick 8, value 32).
    const XmEnvelopeDesc sustained = envelope({{0, 64}, {8, 32}, {16, 48}, {40, 0}}, 0x03, 1);
    // Flags 0x05 turn the envelope on with a loop, from point 0 to point 2 (ticks 0 to 12), with
    // no sustain flag.
    const XmEnvelopeDesc looped = envelope({{0, 64}, {6, 16}, {12, 64}, {30, 0}}, 0x05, 0, 0, 2);
    // Flags 0x05 again, looping points 2 to 5 (ticks 11 to 38). The sustain index 5 is given, but
    // the sustain bit is not set.
    const XmEnvelopeDesc swinging =
        envelope({{0, 61}, {1, 13}, {11, 39}, {18, 25}, {25, 44}, {38, 30}}, 0x05, 5, 2, 5);
    // A volume envelope that loops past its release: echoes after a key off.
    const XmEnvelopeDesc echo =
        envelope({{0, 49}, {2, 0}, {7, 0}, {9, 18}, {15, 17}, {17, 0}, {21, 0}}, 0x07, 0, 2, 6);
    // The swinging panning envelope together with the echo volume envelope and a fadeout of 512.
    const XmInstrumentDesc echoing =
        withVolumeEnvelope(withPanningEnvelope(sineInstrument(), swinging), echo, 512);
    // Each entry's name becomes its test name, so names must be unique and use only letters,
    // digits and underscores.
    return {
        {.name = "arpeggio",
         .events = {{0, 0, note(kC4, 1, 0, 0x0, 0x47)},
                    {4, 0, fx(0x0, 0x37)},
                    {8, 0, fx(0x0, 0x0C)}}},
        {.name = "arpeggio_with_slides",
         .events = {{0, 0, note(kC4, 1, 0, 0x0, 0x47)},
                    {1, 0, fx(0x1, 0x04)},
                    {2, 0, fx(0x0, 0x47)},
                    {4, 0, fx(0x2, 0x08)},
                    {5, 0, fx(0x0, 0x35)}}},
        {.name = "arpeggio_clamp_high", .events = {{0, 0, note(94, 1, 0, 0x0, 0xFF)}}},
        {.name = "pattern_loop_break_delay",
         .events = {{0, 0, note(kC4, 1, 0, 0xE, 0x60)},
                    {2, 0, note(kE4, 1, 0, 0xE, 0x62)},
                    {3, 0, note(kG4, 1, 0, 0xE, 0xE2)},
                    {5, 0, note(kC5, 1, 0, 0xD, 0x02)}},
         .rows = 8,
         .orders = {0, 0}},
        {.name = "note_delay_with_volume",
         .events = {{0, 0, note(kC4, 1, 0x30, 0xE, 0xD3)},
                    {4, 0, note(kE4, 1, 0, 0xE, 0xD2)},
                    {6, 0, note(0, 0, 0x20, 0xE, 0xD4)},
                    {8, 0, note(kG4, 0, 0x50, 0xE, 0xD1)}}},
        {.name = "note_delay_with_envelopes",
         .events = {{0, 0, note(kC4, 1, 0x10 + 40, 0xE, 0xD2)},
                    {2, 0, note(kKeyOff, 0)},
                    {4, 0, note(kE4, 1, 0, 0xE, 0xD1)},
                    {6, 0, note(kKeyOff, 0)},
                    {8, 0, note(kG4, 1, 0x10 + 26, 0xE, 0xD2)},
                    {9, 0, note(kKeyOff, 0)}},
         .instruments = {echoing},
         .speed = 3},
        {.name = "key_off_without_envelope",
         .events = {{0, 0, note(kC4)},
                    {4, 0, note(kKeyOff, 0)},
                    {6, 0, note(kE4)},
                    {10, 0, fx(0x14, 0x02)},
                    {12, 0, note(kG4)},
                    {14, 0, note(kKeyOff, 1)}}},
        {.name = "key_off_and_fadeout_with_envelope",
         .events = {{0, 0, note(kC4)},
                    {6, 0, note(kKeyOff, 0)},
                    {10, 0, note(kE4)},
                    {12, 0, fx(0x14, 0x03)}},
         .instruments = {withVolumeEnvelope(sineInstrument(), sustained, 0x400)}},
        {.name = "envelope_loop_and_position",
         .events = {{0, 0, note(kC4)}, {6, 0, fx(0x15, 0x04)}, {10, 0, fx(0x15, 0x14)}},
         .instruments = {withVolumeEnvelope(sineInstrument(), looped)}},
        {.name = "vibrato_waveforms",
         .events = {{0, 0, note(kC4, 1, 0, 0x4, 0x48)},
                    {1, 0, fx(0x4, 0x00)},
                    {2, 0, fx(0xE, 0x41)},
                    {3, 0, fx(0x4, 0x6A)},
                    {5, 0, fx(0xE, 0x42)},
                    {6, 0, fx(0x4, 0x00)},
                    {8, 0, fx(0x6, 0x02)},
                    {10, 0, note(kE4, 1, 0xB8, 0x4, 0x00)}}},
        {.name = "tremolo_waveforms",
         .events = {{0, 0, note(kC4, 1, 0, 0x7, 0x48)},
                    {1, 0, fx(0x7, 0x00)},
                    {2, 0, fx(0xE, 0x71)},
                    {3, 0, fx(0x7, 0x6A, 0xA6)},
                    {4, 0, fx(0x7, 0x00, 0xB4)},
                    {5, 0, fx(0xE, 0x72)},
                    {6, 0, fx(0x7, 0x00)},
                    {7, 0, fx(0xE, 0x73)},
                    {8, 0, note(kE4, 1, 0, 0x7, 0x4F)},
                    {10, 0, fx(0xA, 0x02)}},
         .instruments = {sineInstrument(32)}},
        {.name = "tremor",
         .events = {{0, 0, note(kC4, 1, 0, 0x1D, 0x21)},
                    {2, 0, fx(0x1D, 0x00)},
                    {4, 0, fx(0x1D, 0x13)},
                    {6, 0, note(kE4, 1, 0, 0x1D, 0x00)}}},
        {.name = "panning_and_memory",
         .events = {{0, 0, note(kC4, 1, 0, 0x8, 0x20)},
                    {2, 0, fx(0x19, 0x40)},
                    {4, 0, fx(0x19, 0x00)},
                    {6, 0, fx(0x19, 0x03)},
                    {8, 0, note(kE4, 1, 0xC8)},
                    {10, 0, note(0, 0, 0xD4)},
                    {12, 0, fx(0xE, 0x8C)}}},
        {.name = "portamento_memory_and_direction",
         .events = {{0, 0, note(kC4, 1, 0, 0x1, 0x08)},
                    {2, 0, fx(0x1, 0x00)},
                    {3, 0, fx(0x2, 0x00)},
                    {4, 0, note(kG4, 0, 0, 0x3, 0x10)},
                    {6, 0, note(kC4, 0, 0, 0x3, 0x00)},
                    {8, 0, note(kE4, 0, 0xF2)},
                    {10, 0, fx(0xE, 0x12)},
                    {11, 0, fx(0xE, 0x10)},
                    {12, 0, fx(0x21, 0x18)},
                    {13, 0, fx(0x21, 0x28)}}},
        {.name = "finetune_and_glissando",
         .events = {{0, 0, note(kC4, 1, 0, 0xE, 0x5C)},
                    {4, 0, note(kC4, 1, 0, 0x3, 0x00)},
                    {5, 0, note(kC5, 1, 0, 0xE, 0x31)},
                    {6, 0, note(kC5, 0, 0, 0x3, 0x04)},
                    {10, 0, note(kC4, 1)},
                    {12, 0, note(kE4, 1, 0, 0xE, 0x53)},
                    {14, 0, note(kE4, 1)}},
         .instruments = {sineInstrument(64, 40)}},
        {.name = "sample_change_without_note",
         .events = {{0, 0, note(kC4, 1)},
                    {4, 0, note(0, 2)},
                    {8, 0, note(0, 1, 0x20)},
                    {12, 0, note(kE4, 2)}},
         .instruments = {sineInstrument(64), sineInstrument(20)}},
        {.name = "lowest_and_wrapping_frequencies",
         .events = {{0, 0, note(kC3, 1, 0, 0x2, 0xFF)}, {8, 0, note(kC6, 1, 0, 0x1, 0xFF)}}},
        {.name = "sample_offset_past_loop_end",
         .events = {{0, 0, note(kC4, 2, 0, 0x9, 0x08)},
                    {4, 0, note(kC4, 2, 0, 0x9, 0x20)},
                    {8, 0, note(kE4, 1, 0, 0x9, 0x02)}},
         .instruments = {sineInstrument(), oneShotInstrument()}},
        {.name = "global_volume_and_slide",
         .events = {{0, 0, note(kC4, 1, 0, 0x10, 0x30)},
                    {2, 0, fx(0x11, 0x04)},
                    {6, 0, fx(0x11, 0x00)},
                    {8, 0, fx(0x11, 0x20)}}},
        {.name = "pattern_delay_and_ticks",
         .events = {{0, 0, note(kC4, 1, 0, 0xA, 0x01)},
                    {1, 0, fx(0xE, 0xE2)},
                    {2, 0, fx(0xA, 0x10)},
                    {3, 0, note(kE4, 1, 0, 0xE, 0xE1)},
                    {4, 0, fx(0xE, 0x92)}}},
        {.name = "multi_retrigger_and_retrigger",
         .events = {{0, 0, note(kC4, 1, 0, 0x1B, 0x43)},
                    {2, 0, fx(0x1B, 0x00)},
                    {4, 0, note(kE4, 1, 0x20, 0x1B, 0xA3)},
                    {6, 0, note(kG4, 1, 0, 0xE, 0x92)},
                    {8, 0, fx(0xE, 0x90)}}},
        {.name = "notes_transposed_past_the_top",
         .events = {{0, 0, note(kC4 + 12, 1)},
                    {4, 0, note(kC4 + 23, 1)},
                    {8, 0, note(kC4 + 24, 1)},
                    {12, 0, note(kC4 + 26, 1)}},
         .instruments = {transposed(sineInstrument(), 24)}},
        {.name = "coarse_panning_e8x",
         .events = {{0, 0, note(kC4, 1, 0x10 + 20, 0xE, 0x8F)},
                    {2, 0, note(kKeyOff, 0)},
                    {4, 0, note(kE4, 1, 0x10 + 20, 0xE, 0x81)},
                    {6, 0, note(kKeyOff, 0)},
                    {8, 0, note(kG4, 1, 0x10 + 20, 0xE, 0x8F)}}},
        {.name = "key_off_and_note_on_alternate_rows",
         .events = {{0, 0, note(kC4, 1, 0x10 + 18)},
                    {1, 0, note(kKeyOff, 0)},
                    {2, 0, note(kE4, 1, 0x10 + 26)},
                    {3, 0, note(kKeyOff, 0)},
                    {4, 0, note(kG4, 1, 0x10 + 13)},
                    {5, 0, note(kKeyOff, 0)},
                    {6, 0, note(kC4, 1, 0x10 + 26)},
                    {7, 0, note(kKeyOff, 0)}},
         .instruments = {withVolumeEnvelope(sineInstrument(), echo, 512)},
         .speed = 3},
        {.name = "panning_envelope_across_key_offs",
         .events = {{0, 0, note(kC4, 1, 0x10 + 40)},
                    {1, 0, note(kKeyOff, 0)},
                    {24, 0, note(kE4, 1, 0x10 + 40)},
                    {25, 0, note(kKeyOff, 0)}},
         .instruments = {echoing},
         .rows = 48,
         .speed = 3},
        {.name = "panning_envelope_with_a_loop",
         .events = {{0, 0, note(kC4)}, {6, 0, note(kKeyOff, 0)}, {8, 0, note(kE4)}},
         .instruments = {withPanningEnvelope(sineInstrument(), swinging)},
         .rows = 24,
         .speed = 3},
        {.name = "envelope_first_ticks",
         .events = {{0, 0, note(kC4)}, {8, 0, note(kE4, 2)}},
         .instruments = {withVolumeEnvelope(sineInstrument(),
                                            envelope({{0, 64}, {2, 0}, {8, 64}, {9, 0}}, 0x01)),
                         withPanningEnvelope(sineInstrument(),
                                             envelope({{0, 64}, {2, 0}, {8, 64}, {9, 0}}, 0x01))},
         .rows = 16,
         .speed = 3},
        {.name = "instrument_with_twenty_samples",
         .events = {{0, 0, note(kC4)}, {8, 0, note(kG4)}},
         .instruments = {twentySamples()}},
        {.name = "retrigger_every_tick_beside_notes",
         .events = {{0, 0, note(kC4, 1, 0x10 + 44)},
                    {1, 0, note(kC4, 1, 0x10 + 22, 0x1B, 0x01)},
                    {2, 0, note(kC4, 1, 0x10 + 11, 0x1B, 0x00)},
                    {3, 0, note(kC4, 1, 0x10 + 4, 0x1B, 0x00)},
                    {6, 0, note(kC4, 1, 0x10 + 26)},
                    {7, 0, note(kC4, 1, 0x10 + 9, 0x1B, 0x01)},
                    {8, 0, note(kC4, 1, 0x10 + 4, 0x1B, 0x00)}},
         .instruments = {oneShotInstrument()},
         .speed = 3},
        {.name = "auto_vibrato",
         .events = {{0, 0, note(kC4)}, {8, 0, note(kE4, 2)}, {12, 0, note(kG4, 3)}},
         .instruments = {withAutoVibrato(sineInstrument(), 0, 8, 8, 16),
                         withAutoVibrato(sineInstrument(), 2, 0, 10, 8),
                         withAutoVibrato(sineInstrument(), 0, 0, 15, 6)}},
        {.name = "ghost_notes_and_instrument_only",
         .events = {{0, 0, note(kC4, 1, 0x20)},
                    {2, 0, note(0, 1)},
                    {4, 0, note(kE4, 0)},
                    {6, 0, note(kG4, 3)},
                    {8, 0, note(0, 1)}}},
        {.name = "amiga_table",
         .events = {{0, 0, note(kC4, 1, 0, 0x0, 0x37)},
                    {4, 0, fx(0x1, 0x04)},
                    {8, 0, note(kG4, 1, 0, 0x4, 0x46)},
                    {12, 0, note(kC5, 0, 0, 0x3, 0x08)}},
         .instruments = {sineInstrument(64, -24)},
         .flags = 0},
        {.name = "quiet_envelope_tail_across_panning",
         .events = {{0, 0, note(kC4, 1, 0x10 + 48, 0x8, 0x80)},
                    {8, 0, note(kE4, 1, 0x10 + 20, 0x8, 0x10)},
                    {16, 0, note(kG4, 1, 0x10 + 12, 0x8, 0xE8)},
                    {24, 0, note(kC4, 1, 0x10 + 6, 0x8, 0x50)}},
         .instruments = {withVolumeEnvelope(sineInstrument(),
                                            envelope({{0, 64}, {6, 12}, {20, 2}, {23, 1}}, 0x01))},
         .rows = 32,
         .speed = 3,
         .tolerance = {.loudness = 0.008}},
        {.name = "speed_one_high_bpm_and_f00",
         .events = {{0, 0, note(kC4, 1, 0, 0xF, 0x01)},
                    {1, 0, fx(0xF, 0xFF)},
                    {8, 0, note(kE4, 1, 0, 0xF, 0x03)},
                    {12, 0, fx(0xF, 0x00)}}},
    };
}

// gtest prints a parameter through this, so failure messages show the case name rather than a dump
// of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Gives each Case its own test instance.
class Ft2Reference : public ::testing::TestWithParam<Case> {};

// Renders one case through both players and compares them window by window.
TEST_P(Ft2Reference, SoundsLikeLibopenmpt) {
    const Case& c = GetParam();
    // A copy, so defaults can fill its zero fields without touching the table.
    Tolerance t = c.tolerance;
    // The defaults: 12% of peak loudness, a 0.5% pitch ratio (under a tenth of a semitone's 5.9%),
    // a balance difference of 0.15, and 8% of windows allowed to miss.
    if (t.loudness == 0) t.loudness = 0.12;
    if (t.pitch == 0) t.pitch = 0.005;
    if (t.balance == 0) t.balance = 0.15;
    if (t.misses == 0) t.misses = 0.08;
    const std::vector<std::uint8_t> image = songImage(c);
    // Not a clone's file nor an old ModPlug's, whose rules differ.
    ASSERT_EQ(trackerOf(image), "FastTracker 2 or compatible");
    // The length comes from libopenmpt, so both renders cover the same once-through song.
    const std::int64_t frames = songFrames(image);
    // At least one whole window is needed, or there is nothing to compare.
    ASSERT_GT(frames, kWindow);
    const Windows ours = measure(renderOurs(image, frames));
    const Windows ref = measure(renderReference(image, frames));
    const Comparison result = compare(ours, ref, t);
    // Any value of the variable turns on the dump.
    if (std::getenv("TARVO_REFERENCE_DUMP")) { // every window side by side, to see a difference
        for (std::size_t i = 0; i < std::min(ours.loudness.size(), ref.loudness.size()); ++i) {
            std::printf("%6.2f s  loudness %.3f %.3f  pitch %7.1f %7.1f  balance %5.2f %5.2f\n",
                        static_cast<double>(i) * kWindow / kRate, ours.loudness[i], ref.loudness[i],
                        ours.pitch[i], ref.pitch[i], ours.balance[i], ref.balance[i]);
        }
    }
    // Guards against passing with zero windows, where any miss limit would hold.
    ASSERT_GT(result.windows, 0);
    // With 190 windows, 0.08 × 190 = 15.2, so 15 misses match and 16 do not.
    const bool matches = result.misses <= t.misses * result.windows;
    // A pending case is expected to differ. It is skipped while it does, and fails once it
    // matches.
    if (c.pending) {
        EXPECT_FALSE(matches) << "matches libopenmpt now: drop the pending note";
        if (!matches) {
            GTEST_SKIP() << "pending: " << c.pending << " (" << result.misses << " of "
                         << result.windows << " windows differ; first: " << result.first << ")";
        }
        // Returns so that a pending case never reaches the ordinary check below.
        return;
    }
    EXPECT_TRUE(matches) << result.misses << " of " << result.windows
                         << " windows differ; first: " << result.first;
}

// One test per table entry, each named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, Ft2Reference, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Real songs of the public corpus, never tuned to: the loudness envelope of
// our render with FastTracker 2's rules against libopenmpt's, in 50 ms windows
// over the first kSongSeconds. Pitch is not compared (chords have no single
// one); a window differs when its loudness is off by more than a tenth of the
// song's loudest window.
struct SongCase {
    // A file name relative to the corpus directory.
    const char* file;
    // The same pending rule as Case: skipped while it differs, failing once it matches.
    const char* pending = nullptr; // what still differs, while it does
};

// Prints the file name for this parameter in failure messages.
void PrintTo(const SongCase& c, std::ostream* os) {
    *os << c.file;
}

// Renders are capped at 60 s, which is 2646000 frames.
constexpr int kSongSeconds = 60;
// 44100 / 20 = 2205 frames, or 50 ms.
constexpr int kSongWindow = kRate / 20;

// Sums the squares of both channels' interleaved samples together, 4410 per window, unlike
// measure's mid signal. A sound panned hard to one side therefore still counts.
std::vector<double> loudnessEnvelope(const std::vector<std::int16_t>& pcm) {
    std::vector<double> w;
    double peak = 0;
    for (std::size_t at = 0; at + 2 * kSongWindow <= pcm.size(); at += 2 * kSongWindow) {
        double sum = 0;
        for (std::size_t i = at; i < at + 2 * kSongWindow; ++i) {
            sum += static_cast<double>(pcm[i]) * pcm[i];
        }
        w.push_back(std::sqrt(sum / (2 * kSongWindow)));
        peak = std::max(peak, w.back());
    }
    // Scaled to the loudest window, as in measure, so gain differences between the players drop
    // out.
    for (double& x : w) x = peak > 0 ? x / peak : 0;
    return w;
}

// Gives each corpus song its own test instance.
class Ft2Songs : public ::testing::TestWithParam<SongCase> {};

// Renders one corpus song through both players and compares their loudness envelopes window by
// window.
TEST_P(Ft2Songs, LoudnessFollowsLibopenmpt) {
    const SongCase& c = GetParam();
    // TARVO_CORPUS_DIR is a macro expected from the build, as in the corpus load test.
    const std::filesystem::path path = std::filesystem::path(TARVO_CORPUS_DIR) / c.file;
    // A song that is not there skips rather than fails, so the suite runs without the corpus.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus song at " << path;
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes through stream-buffer iterators.
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    // The shorter of the song's once-through length and 60 s.
    const std::int64_t frames =
        std::min<std::int64_t>(songFrames(image), std::int64_t{kSongSeconds} * kRate);
    // At least a second is required, so there are at least 20 windows.
    ASSERT_GT(frames, kRate);
    const std::vector<double> ours = loudnessEnvelope(renderOurs(image, frames));
    const std::vector<double> ref = loudnessEnvelope(renderReference(image, frames));
    // Both buffers have the same frame count, so the window counts should agree. A 60 s render
    // gives 2646000 / 2205 = 1200 windows.
    ASSERT_EQ(ours.size(), ref.size());
    int misses = 0;
    std::string first;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (std::getenv("TARVO_REFERENCE_DUMP")) {
            std::printf("%7.2f s  loudness %.3f %.3f\n",
                        static_cast<double>(i) * kSongWindow / kRate, ours[i], ref[i]);
        }
        // A window differs when its relative loudness is off by more than 0.1 of the peak.
        if (std::abs(ours[i] - ref[i]) <= 0.1) continue;
        if (misses++ == 0) {
            char text[120];
            std::snprintf(text, sizeof text, "at %.2f s: loudness %.3f vs %.3f",
                          static_cast<double>(i) * kSongWindow / kRate, ours[i], ref[i]);
            first = text;
        }
    }
    // Note starts and ends a window apart (ramps, rounding of tick lengths).
    const bool matches = misses <= 0.02 * static_cast<double>(ours.size());
    if (c.pending) {
        EXPECT_FALSE(matches) << "matches libopenmpt now: drop the pending note";
        if (!matches) {
            GTEST_SKIP() << "pending: " << c.pending << " (" << misses << " of " << ours.size()
                         << " windows differ; first " << first << ")";
        }
        // Returns so that a pending song skips the ordinary check.
        return;
    }
    EXPECT_TRUE(matches) << misses << " of " << ours.size() << " windows differ; first " << first;
}

// Songs without a pending note must already match libopenmpt.
INSTANTIATE_TEST_SUITE_P(
    Corpus, Ft2Songs,
    ::testing::Values(SongCase{"m_JUHO_-_Ihana_paiva.xm"}, SongCase{"m_MRHPx-HBTN_LUCiFER.xm"},
                      SongCase{"m_ZALZA_-_Tekilla_groove.xm"}, SongCase{"m_dontyou.xm"},
                      SongCase{"m_grass_near_the_house.xm"}, SongCase{"m_rhino_sting.xm"},
                      SongCase{"m_xyce-dans_la_rue.xm"}),
    [](const ::testing::TestParamInfo<SongCase>& info) {
        // The test name is the file name cut at its first dot, with every character that is not a
        // letter or digit turned into an underscore: "a-b.c.xm" becomes "a_b".
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        for (char& ch : name) {
            // The cast to unsigned char keeps bytes above 127 valid input for isalnum.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

} // namespace
} // namespace tarvo::music::test
