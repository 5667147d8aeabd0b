// tarvo-xm: the music player on its own.
//   tarvo-xm info FILE
//   tarvo-xm render FILE OUT.wav [--seconds S]
//   tarvo-xm play FILE [--seconds S]
#include "music/byte_source.h"
#include "music/offline_render.h"
#include "music/player.h"
#include "music/xm_module.h"
#include "platform/audio/sdl_ring_device.h"
#include "tools/tarvo-xm/song_watch.h"
#include "tools/writers/writers.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tarvo;
using namespace tarvo::music;
using namespace tarvo::xmtool;

constexpr const char* kUsage =
    "usage: tarvo-xm info FILE\n"
    "       tarvo-xm render FILE OUT.wav [--seconds S]   (OUT may be - for stdout)\n"
    "       tarvo-xm play FILE [--seconds S]             (q or Ctrl-C stops)\n"
    "       tarvo-xm --help\n"
    "Without --seconds, render stops where the song starts to repeat (at most 20 minutes).\n"
    "Reads XM 1.02 to 1.04. A file cut off after its header plays what it holds, with a\n"
    "note on standard error saying where it ended.\n";

// Ceiling for render when no --seconds is given, in seconds; it is multiplied by kSampleRate to
// get the frame cap.
constexpr double kMaxSeconds = 20 * 60;

// Misuse exits with status 2, while failures reported through fail() exit with 1.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int fail(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "tarvo-xm: %s: %s\n", file.c_str(), reason.c_str());
    return 1;
}

// A null module means `error` holds the reason; otherwise the caller owns the module and releases
// it with freeModule.
struct Loaded {
    XmModule* module = nullptr;
    std::string error;
};

// An empty string prints nothing, so note fields the loader left empty stay silent.
void note(const std::string& file, const char* text) {
    if (*text) std::fprintf(stderr, "tarvo-xm: %s: %s\n", file.c_str(), text);
}

// Loads through the player's file source and says on standard error what the
// loader noticed: where a cut-off file ended, samples left out. `callback` and
// `user` are the loader's optional sample supplier (info uses it to learn the
// stored sample widths).
Loaded loadFile(Player& player, const std::string& path, SampleDataCallback callback = nullptr,
                void* user = nullptr) {
    // The file is opened here only so that a missing or unreadable path is reported with the
    // system's errno text; the actual reading goes through the player's file source.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) return {nullptr, std::strerror(errno)};
    std::fclose(probe);
    installFileSource(player.source, path.c_str());
    XmReadNotes notes{};
    XmModule* m =
        loadModule(player, {.sampleData = callback, .sampleDataUser = user, .notes = &notes});
    if (!m) {
        if (lastError(player) == MusicError::CannotOpen) return {nullptr, "cannot be opened"};
        return {nullptr, errorText(player)};
    }
    // The truncation text is a character array, and its first byte is zero unless the loader found
    // the file cut off.
    if (notes.truncation[0]) {
        note(path, (std::string(notes.truncation) + "; playing what it holds").c_str());
    }
    note(path, notes.leftOut);
    return {m, {}};
}

// ---- info ------------------------------------------------------------------

// The stored width of each sample, by instrument and sample index.
using StoredBits = std::vector<std::vector<int>>;

// Ignores its first two arguments and grows the table on demand. New slots default to 8, so
// samples never reported read as 8-bit; e.g. a first call for instrument 2, sample 1 leaves three
// rows, with row 2 being {8, bits}.
void recordBits(void*, std::int32_t, std::int32_t bits, std::int32_t instrument,
                std::int32_t sample, void* user) {
    if (instrument < 0 || sample < 0) return;
    StoredBits& stored = *static_cast<StoredBits*>(user);
    if (stored.size() <= static_cast<std::size_t>(instrument)) stored.resize(instrument + 1);
    auto& row = stored[static_cast<std::size_t>(instrument)];
    if (row.size() <= static_cast<std::size_t>(sample)) row.resize(sample + 1, 8);
    row[static_cast<std::size_t>(sample)] = bits;
}

// Reads the 20 bytes at offset 17 straight from the file; the 21st byte keeps the string
// terminated, and a short read ends it at n. Unprintable bytes become '?', trailing spaces are
// trimmed, and an unopenable file gives an empty name.
std::string moduleName(const std::string& path) {
    char name[21] = {};
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        if (std::fseek(f, 17, SEEK_SET) == 0) {
            std::size_t n = std::fread(name, 1, 20, f);
            name[n] = 0;
        }
        std::fclose(f);
    }
    std::string s(name);
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Any type other than forward or ping-pong prints as "none".
const char* loopName(int type) {
    switch (type) {
    case kXmLoopForward:
        return "forward";
    case kXmLoopPingPong:
        return "ping-pong";
    default:
        return "none";
    }
}

int info(const std::string& path) {
    Player player;
    StoredBits storedBits;
    Loaded l = loadFile(player, path, recordBits, &storedBits);
    if (!l.module) return fail(path, l.error);
    const XmModule* m = l.module;
    std::printf("name:        %s\n", moduleName(path).c_str());
    std::printf("channels:    %d\n", m->channelCount);
    std::printf("song length: %d (restart at %d)\n", m->songLength, m->restartPosition);
    std::printf("orders:     ");
    for (int i = 0; i < m->songLength; ++i) std::printf(" %d", m->orders[i]);
    std::printf("\npatterns:    %d\n", m->patternSlots);
    for (int p = 0; p < m->patternSlots; ++p)
        std::printf("  pattern %3d: %d rows\n", p, m->patterns[p].rowCount);
    std::printf("instruments: %d\n", m->instrumentCount);
    for (int i = 0; i < m->instrumentCount; ++i) {
        const XmInstrument& ins = m->instruments[i];
        // Instruments are listed from 1 and samples from 0.
        std::printf("  instrument %3d: %d sample%s\n", i + 1, ins.sampleCount,
                    ins.sampleCount == 1 ? "" : "s");
        for (int s = 0; s < ins.sampleCount; ++s) {
            const XmSample& smp = *ins.samples[s];
            int bits = 8;
            if (static_cast<std::size_t>(i) < storedBits.size() &&
                static_cast<std::size_t>(s) < storedBits[static_cast<std::size_t>(i)].size()) {
                bits = storedBits[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)];
            }
            // A zero-length sample prints "no data" whatever width the callback reported.
            if (smp.length == 0) bits = 0;
            std::printf("    sample %2d: length %u, loop %s", s, smp.length,
                        loopName(smp.loopType));
            if (smp.loopType != kXmLoopNone) std::printf(" %u+%u", smp.loopStart, smp.loopLength);
            if (bits) {
                std::printf(", %d-bit\n", bits);
            } else {
                std::printf(", no data\n");
            }
        }
    }
    std::printf("tempo:       %d ticks per row, %d BPM\n", m->defaultSpeed, m->defaultBpm);
    // Bit 0 of the module flags selects the linear frequency table, otherwise Amiga.
    std::printf("frequencies: %s table\n", (m->flags & 1) ? "linear" : "Amiga");
    freeModule(player, l.module);
    return 0;
}

// ---- render ----------------------------------------------------------------

void progress(double done, double total, bool final) {
    // The bar is 40 cells wide: filled = 40 × min(done/total, 1). For example, 30 s of 120 s gives
    // 10 '#' cells; %.*s takes that many from the '#' string and %*s pads the rest. With no total
    // (negative), the bar stays empty and only the seconds print.
    constexpr int kWidth = 40;
    const int filled = total > 0 ? static_cast<int>(kWidth * std::min(done / total, 1.0)) : 0;
    std::fprintf(stderr, "\r[%.*s%*s] %7.1f s", filled, "########################################",
                 kWidth - filled, "", done);
    if (total > 0) std::fprintf(stderr, " / %.1f s", total);
    if (final) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Accepts zero or more "--seconds S" pairs after `from`, and the last one wins. Any other word, a
// missing value, trailing characters, a negative value, NaN (which fails `>= 0`) or more than
// 86400 rejects the command line; -1 means none was given.
bool parseSeconds(int argc, char** argv, int from, double& seconds) {
    seconds = -1;
    for (int i = from; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") != 0 || i + 1 >= argc) return false;
        char* end = nullptr;
        seconds = std::strtod(argv[i + 1], &end);
        if (!end || *end || !(seconds >= 0) || seconds > 24 * 3600) return false;
        ++i;
    }
    return true;
}

int render(const std::string& path, const std::string& out, double seconds) {
    Player player;
    Loaded l = loadFile(player, path);
    if (!l.module) return fail(path, l.error);
    // watchSong must run before renderer.start so that the watch's tick frames count from the
    // first rendered frame.
    auto watch = std::make_unique<SongWatch>();
    watchSong(*watch, l.module);
    OfflineRenderer renderer{player};
    if (!renderer.start(l.module)) {
        freeModule(player, l.module);
        return fail(path, "cannot be played");
    }
    const bool fixed = seconds >= 0;
    // The cap is the requested seconds, or kMaxSeconds, times kSampleRate, truncated to whole
    // frames.
    const std::int64_t cap =
        static_cast<std::int64_t>((fixed ? seconds : kMaxSeconds) * kSampleRate);
    writers::WavWriter wav;
    // Only a fixed length is known in advance; -1 leaves the header size unknown until close.
    if (!wav.open(out, {.expectedFrames = fixed ? cap : -1})) {
        renderer.stop();
        freeModule(player, l.module);
        return fail(out, std::strerror(errno));
    }
    const bool bar = isatty(STDERR_FILENO) != 0;
    // Frames are rendered in 4410-frame chunks; the buffer holds two samples per frame.
    constexpr std::int64_t kChunk = 4410;
    std::vector<std::int16_t> buffer(2 * kChunk);
    std::int64_t done = 0, limit = cap;
    bool ok = true;
    auto lastBar = std::chrono::steady_clock::now();
    while (done < limit && ok) {
        const std::int64_t n = std::min(kChunk, limit - done);
        renderer.render(buffer.data(), n);
        // The song's end is known about one ring before it is written out.
        if (!fixed && repeatFrame(*watch) >= 0) limit = std::min(limit, repeatFrame(*watch));
        // This trims the chunk so the file ends exactly at the repeat frame; e.g. with done 8820
        // and the repeat at 10000, keep is 1180 and the loop ends.
        const std::int64_t keep = std::min(n, limit - done);
        ok = wav.write(buffer.data(), keep);
        done += keep;
        // The bar is redrawn at most every 100 ms.
        if (bar && std::chrono::steady_clock::now() - lastBar > std::chrono::milliseconds(100)) {
            progress(static_cast<double>(done) / kSampleRate, fixed ? seconds : -1, false);
            lastBar = std::chrono::steady_clock::now();
        }
    }
    if (bar) progress(static_cast<double>(done) / kSampleRate, fixed ? seconds : -1, true);
    renderer.stop();
    freeModule(player, l.module);
    // Cleanup runs before any write failure is reported, and close() still rewrites the header.
    if (!wav.close() || !ok) return fail(out, "write failed");
    return 0;
}

// ---- play ------------------------------------------------------------------

volatile std::sig_atomic_t gInterrupted = 0;
// Only sets the sig_atomic_t flag, which play's loop polls between refreshes.
void onInterrupt(int) {
    gInterrupted = 1;
}

// Keys without Enter while playing; restored on every exit path.
class RawTerminal {
  public:
    // Turning off ICANON delivers keys without Enter, and turning off ECHO hides them. VMIN and
    // VTIME at 0 make read return at once. active_ is set only when both tcgetattr and tcsetattr
    // succeed, so the destructor restores only settings it actually changed.
    RawTerminal() {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios raw = saved_;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        }
    }
    ~RawTerminal() {
        if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    // The zero-timeout poll never blocks; a pending key is consumed even when it is not q.
    bool quitPressed() {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (!active_ || poll(&p, 1, 0) <= 0) return false;
        char c = 0;
        return read(STDIN_FILENO, &c, 1) == 1 && (c == 'q' || c == 'Q');
    }

  private:
    termios saved_{};
    bool active_ = false;
};

int play(const std::string& path, double seconds) {
    // The device is declared before the player, so it is destroyed after the player that uses it.
    audio::SdlRingDevice device;
    Player player{{.device = &device}};
    Loaded l = loadFile(player, path);
    if (!l.module) return fail(path, l.error);
    auto watch = std::make_unique<SongWatch>();
    watchSong(*watch, l.module);
    if (!startPlayback(player, l.module)) {
        freeModule(player, l.module);
        return fail(path, "no audio device could be opened");
    }
    // The handlers are installed only after playback has started; an interrupt before that gets
    // the default action.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // The terminal is restored when `terminal` goes out of scope, including after the break below.
    RawTerminal terminal;
    const bool show = isatty(STDERR_FILENO) != 0;
    const std::int64_t stopFrame =
        seconds >= 0 ? static_cast<std::int64_t>(seconds * kSampleRate) : -1;
    while (!gInterrupted && !terminal.quitPressed()) {
        // Converts the device's played bytes into frames at 4 bytes per frame, so this is the
        // position actually heard, not the position rendered.
        const std::int64_t heard = static_cast<std::int64_t>(device.playedBytes() / 4);
        if (stopFrame >= 0 && heard >= stopFrame) break;
        xmtool::RowMark mark{};
        // rowAt is false until the first row has been heard, and nothing is shown until then.
        if (show && xmtool::rowAt(*watch, heard, mark)) {
            const double t = static_cast<double>(heard) / kSampleRate;
            // Time is shown as minutes and tenths of seconds, e.g. t = 75.3 prints 01:15.3. The
            // order index is masked to 0..255 before indexing orders.
            std::fprintf(stderr, "\r  %02d:%04.1f  order %3d/%-3d  pattern %3d  row %3d ",
                         static_cast<int>(t / 60), t - 60 * static_cast<int>(t / 60), mark.order,
                         l.module->songLength, l.module->orders[mark.order & 255], mark.row);
            std::fflush(stderr);
        }
        // The display refreshes and polls for keys every 50 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (show) std::fputc('\n', stderr);
    freeModule(player, l.module); // stops playback first
    return 0;
}

} // namespace

// Dispatches on argv[1]. info takes exactly FILE, render needs OUT and reads options from argv[4],
// and play reads options from argv[3]. Any command line that matches none of these prints usage
// and exits with 2.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3) return usage();
    const std::string command = argv[1];
    const std::string file = argv[2];
    double seconds = -1;
    if (command == "info" && argc == 3) return info(file);
    if (command == "render" && argc >= 4 && parseSeconds(argc, argv, 4, seconds)) {
        return render(file, argv[3], seconds);
    }
    if (command == "play" && parseSeconds(argc, argv, 3, seconds)) return play(file, seconds);
    return usage();
}
