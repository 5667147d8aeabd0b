/*
 * Turns the arguments, read as name and value pairs, into CaptureOptions. Each value's range is
 * checked as it is read, and the combinations at the end: --out is required, --video excludes
 * --frames, and each listed frame must lie below frameCount. A repeated option overrides its
 * earlier value, except --frames, whose lists accumulate.
 */
#include "tools/tarvo-capture/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarvo::capture {

namespace {

// Succeeds only when the whole text is a number: "30x" stops short of the end, and the empty
// string fails.
template <typename T> bool parseNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Appends each comma-separated item: "30,240" gives 30 and 240, while an empty item as in "30,,40"
// or a negative number fails.
bool parseFrameList(const std::string& text, std::vector<std::int64_t>& frames) {
    std::size_t start = 0;
    // The <= lets a trailing comma produce an empty last item, which then fails to parse.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::int64_t frame = 0;
        if (!parseNumber(item, frame) || frame < 0) return false;
        frames.push_back(frame);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return !frames.empty();
}

} // namespace

std::optional<CaptureOptions> parseOptions(const std::vector<std::string>& args,
                                           std::string& error) {
    CaptureOptions o;
    // --help wins wherever it stands, before any other argument is checked.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        }
    }
    bool haveOut = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Every option takes a value, so a lone last argument fails: "--fps" alone needs a value,
        // "foo" alone is unexpected.
        if (i + 1 >= args.size()) {
            error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unexpected " + name;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (name == "--out") {
            o.outDir = value;
            haveOut = !value.empty();
        } else if (name == "--fps") {
            if (!parseNumber(value, o.fps) || o.fps < 1 || o.fps > 240) {
                error = "--fps takes a whole number from 1 to 240";
                return std::nullopt;
            }
        } else if (name == "--seconds") {
            // The !(seconds > 0) test also rejects a NaN, which from_chars can parse.
            if (!parseNumber(value, o.seconds) || !(o.seconds > 0) || o.seconds > 3600) {
                error = "--seconds takes a number above 0 and at most 3600";
                return std::nullopt;
            }
            o.secondsGiven = true;
        } else if (name == "--frames") {
            if (!parseFrameList(value, o.frames)) {
                error = "--frames takes frame numbers from 0, separated by commas";
                return std::nullopt;
            }
        } else if (name == "--seed") {
            std::uint32_t seed = 0;
            if (!parseNumber(value, seed)) {
                error = "--seed takes a whole number from 0 to 4294967295";
                return std::nullopt;
            }
            // Kept optional, so that no --seed stays distinct from --seed 0.
            o.seed = seed;
        } else if (name == "--video") {
            o.video = value;
        } else {
            error = "unknown option " + name;
            return std::nullopt;
        }
    }
    if (!haveOut) {
        error = "--out DIR is required";
        return std::nullopt;
    }
    if (!o.video.empty() && !o.frames.empty()) {
        error = "--video needs every frame; leave out --frames";
        return std::nullopt;
    }
    // Checked after all options, so their order does not matter: --frames 100 --seconds 1 at 60
    // fps gives 60 frames and rejects frame 100.
    for (std::int64_t f : o.frames) {
        if (f >= frameCount(o)) {
            error = "frame " + std::to_string(f) + " lies beyond the capture";
            return std::nullopt;
        }
    }
    return o;
}

std::int64_t frameCount(const CaptureOptions& o) {
    // 30 s at 60 fps gives 1800; 0.5 s at 25 fps gives 12.5, rounded to 13. Without --seconds,
    // frames 30,240 give 241.
    const auto count = static_cast<std::int64_t>(std::llround(o.seconds * o.fps));
    if (o.secondsGiven || o.frames.empty()) return count;
    std::int64_t last = 0;
    for (std::int64_t f : o.frames) last = std::max(last, f);
    return last + 1;
}

} // namespace tarvo::capture
