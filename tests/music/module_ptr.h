#pragma once
// A module owned by the test: loaded from an image by a player of its own and
// freed through freeModule with that player.
#include "music/byte_source.h"
#include "music/player.h"
#include "music/xm_module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::music::test {

struct ModuleDeleter {
    Player* player = nullptr;
    void operator()(XmModule* m) const { freeModule(*player, m); }
};
using ModulePtr = std::unique_ptr<XmModule, ModuleDeleter>;

// The module (null when refused), the player's reason for a refusal and the
// loader's notes.
struct LoadedModule {
    LoadedModule() = default;
    LoadedModule(LoadedModule&&) = default;
    LoadedModule& operator=(LoadedModule&&) = delete; // the old module needs its own player

    XmModule* operator->() const { return module.get(); }
    explicit operator bool() const { return module != nullptr; }

    std::unique_ptr<Player> player = std::make_unique<Player>();
    ModulePtr module{nullptr, ModuleDeleter{player.get()}};
    std::string reason;
    XmReadNotes notes{};
};

// Loads through the byte source installed in r's player.
inline LoadedModule loadInstalled(LoadedModule r, LoadOptions options) {
    options.notes = &r.notes;
    r.module.reset(loadModule(*r.player, options));
    if (!r.module) r.reason = errorText(*r.player);
    return r;
}

inline LoadedModule loadImage(const std::vector<std::uint8_t>& image, LoadOptions options = {}) {
    LoadedModule r;
    installMemorySource(r.player->source, image.data(), static_cast<std::int32_t>(image.size()));
    return loadInstalled(std::move(r), options);
}

inline LoadedModule loadFile(const char* path, LoadOptions options = {}) {
    LoadedModule r;
    installFileSource(r.player->source, path);
    return loadInstalled(std::move(r), options);
}

} // namespace tarvo::music::test
