/*
 * Turns a page address's query string into PageOptions by splitting it on '&', then each item on
 * its first '=', and checking each value as a bounded decimal number. The first problem found
 * stops parsing, puts its reason in the caller's `error` and yields nullopt.
 */
#include "web/page_options.h"

#include <charconv>
#include <cstdint>

namespace tarvo::web {
namespace {

// A whole decimal number within [low, high], digits only.
std::optional<std::uint64_t> parseWhole(std::string_view text, std::uint64_t low,
                                        std::uint64_t high) {
    // Text over 12 characters is refused before parsing, so any accepted value fits in uint64.
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must reach the end of the text, so "30x" is refused rather than read as 30.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::string outOfRange(std::string_view name, std::string_view value, std::string_view range) {
    return std::string(name) + " must be a whole number from " + std::string(range) + ", not '" +
           std::string(value) + "'";
}

} // namespace

std::optional<PageOptions> parsePageOptions(std::string_view query, std::string& error) {
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    PageOptions options;
    // Every refusal: the reason in `error`, no options.
    const auto refuse = [&error](std::string why) {
        error = std::move(why);
        return std::nullopt;
    };
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        // Doubled or trailing '&' leave empty items, which are skipped.
        if (item.empty()) continue;
        // Only the first '=' splits, so "seed=1=2" gives the value "1=2", which parseWhole then
        // refuses.
        const std::size_t eq = item.find('=');
        const std::string_view name = item.substr(0, eq);
        // A bare name such as "fps" gets an empty value, which parseWhole refuses.
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        if (name == "fps") {
            // A repeat is refused even when both values are equal, as in fps=30&fps=30.
            if (options.fps) return refuse("fps is given twice");
            const auto fps = parseWhole(value, kMinFps, kMaxFps);
            if (!fps) return refuse(outOfRange(name, value, "1 to 240"));
            options.fps = static_cast<int>(*fps);
        } else if (name == "seed") {
            if (options.seed) return refuse("seed is given twice");
            // "4294967296" passes the length check but exceeds UINT32_MAX, so it is refused, and
            // the cast below cannot truncate.
            const auto seed = parseWhole(value, 0, UINT32_MAX);
            if (!seed) return refuse(outOfRange(name, value, "0 to 4294967295"));
            options.seed = static_cast<std::uint32_t>(*seed);
        } else {
            return refuse("unknown page parameter '" + std::string(name) +
                          "' (the page takes fps and seed)");
        }
    }
    return options;
}

} // namespace tarvo::web
