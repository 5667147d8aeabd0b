// The player state and the default player behind the free functions.
#include "music/player.h"
#include "music/xm_module.h"

#include <functional>
#include <new>

namespace tarvo::music {
namespace {

void* heapAllocate(std::size_t bytes, void*) {
    return ::operator new(bytes, std::nothrow);
}

void heapRelease(void* memory, void*) {
    ::operator delete(memory);
}

std::thread startThread(void (*body)(Player&), Player& player) {
    return std::thread(body, std::ref(player));
}

} // namespace

Player::Player(const PlayerDesc& desc)
    : mixPath(desc.mixPath), allocator(desc.allocator), launchThread(desc.launchThread) {
    if (!allocator.allocate || !allocator.release) allocator = {heapAllocate, heapRelease, nullptr};
    if (!launchThread) launchThread = startThread;
    output.device = desc.device;
    clearVoices(voices);
}

Player::~Player() {
    if (currentSong) {
        freeModule(*this, currentSong);
    } else if (output.playing) {
        stopPlayback(*this, output.playing);
    }
}

Player& defaultPlayer() {
    // Built in static storage and never destroyed: the program's music may
    // still play while the process ends.
    alignas(Player) static unsigned char storage[sizeof(Player)];
    static Player* const player = new (storage) Player;
    return *player;
}

void mixVoices(Player& player, float* destination, std::int32_t frameCount) {
    mixVoices(player.voices, destination, frameCount, player.mixPath);
}

void mixVoicesInStretches(Player& player, float* destination, std::int32_t frameCount,
                          std::int32_t stretch, std::int32_t firstStretch) {
    mixVoicesInStretches(player.voices, destination, frameCount, stretch, firstStretch,
                         player.mixPath);
}

} // namespace tarvo::music
