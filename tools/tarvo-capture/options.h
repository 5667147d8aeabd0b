#pragma once
// The command line of tarvo-capture.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::capture {

struct CaptureOptions {
    std::string outDir;
    int fps = 60;
    double seconds = 30.0;
    bool secondsGiven = false;
    std::vector<std::int64_t> frames;  // only these frames are written; empty: all
    std::string video;                 // an .mp4 file to encode, or empty
    std::optional<std::uint32_t> seed; // the random generator's seed; else the tick count
    bool help = false;                 // --help or -h: print the usage, capture nothing
};

inline constexpr const char* kUsage =
    "usage: tarvo-capture --out DIR [--fps N] [--seconds S] [--frames LIST] [--seed N]\n"
    "                     [--video FILE.mp4]\n"
    "       tarvo-capture --help\n"
    "  Renders the show off screen with a frame time of exactly 1/N s (default 60).\n"
    "  --out DIR       writes DIR/frame-NNNNNN.png (1280x720 RGB) and DIR/soundtrack.wav\n"
    "  --fps N         frames per second, 1..240\n"
    "  --seconds S     length of the capture (default 30)\n"
    "  --frames LIST   only these frames, comma-separated numbers from 0 (e.g. 30,240,780)\n"
    "  --seed N        seeds the gears' random generator with N (0..4294967295), so that\n"
    "                  two captures draw the same pictures; by default the show seeds it\n"
    "                  from the clock as it does on screen\n"
    "  --video FILE    also encodes frames and soundtrack with ffmpeg (H.264 and AAC)\n";

// The options, or nullopt with the reason in `error`. --help (or -h) anywhere
// gives options with `help` set and nothing else checked.
std::optional<CaptureOptions> parseOptions(const std::vector<std::string>& args,
                                           std::string& error);

// Number of frames of the capture: seconds x fps, rounded to the nearest frame; without
// --seconds, enough to reach the last frame of --frames.
std::int64_t frameCount(const CaptureOptions& options);

} // namespace tarvo::capture
