#pragma once
// Byte source: the table of five operations through which the XM loader reads a
// module, and the thin stream layer over it. The loader never touches memory or
// files itself; a source (memory image, file on disk) is plugged in by installing
// its five operations.
#include <cstdint>

namespace tarvo::music {

using SourceOpenFn = void* (*)(std::uint32_t argument);
using SourceCloseFn = void (*)(void* handle);
using SourceReadFn = std::int32_t (*)(void* destination, std::int32_t count, void* handle);
using SourceSeekFn = void (*)(void* handle, std::int32_t offset, std::uint8_t mode);
using SourceTellFn = std::int32_t (*)(void* handle);

// Process-wide table; either complete (all five set) or empty (all null).
struct ByteSource {
    SourceOpenFn open = nullptr;
    SourceCloseFn close = nullptr;
    SourceReadFn read = nullptr;
    SourceSeekFn seek = nullptr;
    SourceTellFn tell = nullptr;
};

// Seek modes.
inline constexpr std::uint8_t kSeekSet = 0;
inline constexpr std::uint8_t kSeekCurrent = 1;
inline constexpr std::uint8_t kSeekEnd = 2;

// Replaces the table when all five are non-null; otherwise clears all five slots.
void installByteSource(SourceOpenFn open, SourceCloseFn close, SourceReadFn read, SourceSeekFn seek,
                       SourceTellFn tell);
// True when a complete table is installed.
bool byteSourceInstalled();

// One open handle of the memory source. The image is borrowed, never copied.
struct MemoryFile {
    std::int32_t size;
    std::int32_t position; // 0..size; seeks never leave that range
    const std::uint8_t* data;
};

// Stores the image address and size and installs the five memory operations.
// The image must outlive every stream opened on it.
void installMemorySource(const void* image, std::int32_t size);

// The memory operations, exposed for tests.
void* memoryOpen(std::uint32_t argument);
void memoryClose(void* handle);
std::int32_t memoryRead(void* destination, std::int32_t count, void* handle);
void memorySeek(void* handle, std::int32_t offset, std::uint8_t mode);
std::int32_t memoryTell(void* handle);

// File source with the same contract: `open` ignores its argument and opens the
// path given here (copied). Files above 2 GiB cannot be addressed and fail to open.
void installFileSource(const char* path);

// A stream owns one handle of the installed source. Null is a legal argument to
// every stream operation.
struct ByteStream {
    void* handle;
};

ByteStream* openStream(std::uint32_t argument); // null when no source or open fails
void closeStream(ByteStream* stream);
std::int32_t streamRead(void* destination, std::int32_t count, ByteStream* stream);
void streamSeek(ByteStream* stream, std::int32_t offset, std::uint8_t mode);
std::int32_t streamTell(ByteStream* stream);

} // namespace tarvo::music
