#pragma once
// The page's parameters, from the query part of its address:
//   index.html?fps=30&seed=7
//   fps=N   a fixed frame time of exactly 1/N s (1..240), as tarvo-capture --fps;
//           without it the browser's clock drives the show as on the desktop
//   seed=N  seeds the gears' random generator (0..4294967295), as tarvo-capture --seed
// Anything else, a repeated name or a value out of range is refused with a reason
// that the page shows in place of the question.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::web {

struct PageOptions {
    std::optional<int> fps;
    std::optional<std::uint32_t> seed;
};

inline constexpr int kMinFps = 1;
inline constexpr int kMaxFps = 240;

// `query` with or without its leading '?'. nullopt and the reason in `error` when
// refused.
std::optional<PageOptions> parsePageOptions(std::string_view query, std::string& error);

} // namespace tarvo::web
