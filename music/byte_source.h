#pragma once
// Byte source: the table of five operations through which the XM loader reads a
// module, and the thin stream layer over it. The loader never touches memory or
// files itself; a source (memory image, file on disk) is plugged in by installing
// its five operations.
#include <cstdint>

namespace tarvo::music {

// `context` is the one given when the table was installed.
using SourceOpenFn = void* (*)(std::uint32_t argument, void* context);
using SourceCloseFn = void (*)(void* handle);
using SourceReadFn = std::int32_t (*)(void* destination, std::int32_t count, void* handle);
using SourceSeekFn = void (*)(void* handle, std::int32_t offset, std::uint8_t mode);
using SourceTellFn = std::int32_t (*)(void* handle);

// A player's table; either complete (all five set) or empty (all null).
struct ByteSource {
    SourceOpenFn open = nullptr;
    SourceCloseFn close = nullptr;
    SourceReadFn read = nullptr;
    SourceSeekFn seek = nullptr;
    SourceTellFn tell = nullptr;
    void* context = nullptr; // handed to open
};

// Settings of the memory source: the image is borrowed, never copied.
struct MemorySettings {
    const std::uint8_t* image = nullptr;
    std::int32_t size = 0;
};

// A player's byte source (Player::source): the installed table and the settings of the memory
// and file sources that it may point at.
struct ByteSourceState {
    ByteSource table;
    MemorySettings memory;
    char* filePath = nullptr; // owned; the path the file source opens
    ByteSourceState() = default;
    ~ByteSourceState() { delete[] filePath; }
    ByteSourceState(const ByteSourceState&) = delete;
    ByteSourceState& operator=(const ByteSourceState&) = delete;
};

// Seek modes.
inline constexpr std::uint8_t kSeekSet = 0;
inline constexpr std::uint8_t kSeekCurrent = 1;
inline constexpr std::uint8_t kSeekEnd = 2;

// Replaces the table when all five are non-null; otherwise clears all five slots.
void installByteSource(ByteSourceState& source, SourceOpenFn open, SourceCloseFn close,
                       SourceReadFn read, SourceSeekFn seek, SourceTellFn tell,
                       void* context = nullptr);
// True when a complete table is installed.
bool byteSourceInstalled(const ByteSourceState& source);

// One open handle of the memory source. The image is borrowed, never copied.
struct MemoryFile {
    std::int32_t size;
    std::int32_t position; // 0..size; seeks never leave that range
    const std::uint8_t* data;
};

// Stores the image address and size and installs the five memory operations.
// The image must outlive every stream opened on it.
void installMemorySource(ByteSourceState& source, const void* image, std::int32_t size);

// The memory operations, exposed for tests; `context` is a MemorySettings.
void* memoryOpen(std::uint32_t argument, void* context);
void memoryClose(void* handle);
std::int32_t memoryRead(void* destination, std::int32_t count, void* handle);
void memorySeek(void* handle, std::int32_t offset, std::uint8_t mode);
std::int32_t memoryTell(void* handle);

// File source with the same contract: `open` ignores its argument and opens the
// path given here (copied). Files above 2 GiB cannot be addressed and fail to open.
// Without memory for the copy no source is installed.
void installFileSource(ByteSourceState& source, const char* path);

// A stream owns one handle of the source it was opened on, and keeps that
// source's table. Null is a legal argument to every stream operation.
struct ByteStream {
    void* handle;
    ByteSource source;
};

// Null when no source is installed or open fails.
ByteStream* openStream(const ByteSourceState& source, std::uint32_t argument);
void closeStream(ByteStream* stream);
std::int32_t streamRead(void* destination, std::int32_t count, ByteStream* stream);
void streamSeek(ByteStream* stream, std::int32_t offset, std::uint8_t mode);
std::int32_t streamTell(ByteStream* stream);

} // namespace tarvo::music
