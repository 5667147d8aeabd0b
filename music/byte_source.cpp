/*
 * Reads bytes through a table of five callbacks (open, close, read, seek, tell) plus a context
 * pointer, with two built-in backends: a caller's memory image and a stdio file. installByteSource
 * stores all five callbacks or clears the whole table, so checking open alone tells whether a
 * source is usable. openStream copies the table into each stream and asks open for a per-stream
 * handle that tracks its own position, kept within 0..size by clampPosition. The memory backend
 * reads straight from the caller's image without copying it, so the image must outlive every
 * stream opened on it. The stream functions return 0 or do nothing for a null stream.
 */
#include "music/byte_source.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace tarvo::music {
namespace {

// Positions are kept within 0..size, so a damaged header size that asks for a
// seek before the start can never make a later read reach before the data.
std::int32_t clampPosition(std::int64_t position, std::int32_t size) {
    if (position < 0) return 0;
    if (position > size) return size;
    return static_cast<std::int32_t>(position);
}

// Computed in 64 bits so position plus an int32 offset cannot overflow; an unknown mode leaves the
// position as it is. Example: size 100, kSeekEnd with -120 gives -20, which clamping turns into 0.
std::int64_t seekTarget(std::int64_t position, std::int64_t size, std::int32_t offset,
                        std::uint8_t mode) {
    switch (mode) {
    case kSeekSet:
        return offset;
    case kSeekCurrent:
        return position + offset;
    case kSeekEnd:
        return size + offset;
    default:
        return position;
    }
}

struct FileHandle {
    std::FILE* file;
    std::int32_t size;
    std::int32_t position;
};

void* fileOpen(std::uint32_t, void* context) {
    const char* path = static_cast<const char*>(context);
    if (!path) return nullptr;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // Sizes beyond INT32_MAX are refused because positions are held in 32 bits; the file is
    // rewound before reading begins.
    if (size < 0 || size > INT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    auto* handle = new (std::nothrow) FileHandle{f, static_cast<std::int32_t>(size), 0};
    // On allocation failure the file is closed and null is returned, so openStream sees a failed
    // open.
    if (!handle) std::fclose(f);
    return handle;
}

void fileClose(void* handle) {
    auto* h = static_cast<FileHandle*>(handle);
    std::fclose(h->file);
    delete h;
}

std::int32_t fileRead(void* destination, std::int32_t count, void* handle) {
    auto* h = static_cast<FileHandle*>(handle);
    if (count <= 0) return 0;
    std::size_t got = std::fread(destination, 1, static_cast<std::size_t>(count), h->file);
    // Advanced by the bytes actually read, so a short read at the end of the file keeps the
    // position in step.
    h->position += static_cast<std::int32_t>(got);
    return static_cast<std::int32_t>(got);
}

void fileSeek(void* handle, std::int32_t offset, std::uint8_t mode) {
    auto* h = static_cast<FileHandle*>(handle);
    h->position = clampPosition(seekTarget(h->position, h->size, offset, mode), h->size);
    // The stdio position is set from the clamped value, so fileTell can return the tracked
    // position without asking stdio.
    std::fseek(h->file, h->position, SEEK_SET);
}

std::int32_t fileTell(void* handle) {
    return static_cast<FileHandle*>(handle)->position;
}

} // namespace

void installByteSource(ByteSourceState& source, SourceOpenFn open, SourceCloseFn close,
                       SourceReadFn read, SourceSeekFn seek, SourceTellFn tell, void* context) {
    // Any missing callback clears the whole table.
    if (open && close && read && seek && tell) {
        source.table = ByteSource{open, close, read, seek, tell, context};
    } else {
        source.table = ByteSource{};
    }
}

bool byteSourceInstalled(const ByteSourceState& source) {
    return source.table.open != nullptr;
}

void installMemorySource(ByteSourceState& source, const void* image, std::int32_t size) {
    source.memory.image = static_cast<const std::uint8_t*>(image);
    // A negative size is treated as an empty image.
    source.memory.size = size < 0 ? 0 : size;
    // The context is the MemorySettings inside the state, so each open snapshots the image and
    // size held there at that moment.
    installByteSource(source, memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell,
                      &source.memory);
}

void* memoryOpen(std::uint32_t, void* context) {
    const auto* settings = static_cast<const MemorySettings*>(context);
    if (!settings) return nullptr;
    return new (std::nothrow) MemoryFile{settings->size, 0, settings->image};
}

void memoryClose(void* handle) {
    delete static_cast<MemoryFile*>(handle);
}

std::int32_t memoryRead(void* destination, std::int32_t count, void* handle) {
    auto* m = static_cast<MemoryFile*>(handle);
    std::int32_t n = count < 0 ? 0 : count;
    // Example: size 100, position 90, count 20 gives n = 10; the next read gets 0. A negative
    // count reads nothing.
    if (static_cast<std::int64_t>(m->position) + n >= m->size) n = m->size - m->position;
    if (n > 0) std::memcpy(destination, m->data + m->position, static_cast<std::size_t>(n));
    m->position += n;
    return n;
}

void memorySeek(void* handle, std::int32_t offset, std::uint8_t mode) {
    auto* m = static_cast<MemoryFile*>(handle);
    m->position = clampPosition(seekTarget(m->position, m->size, offset, mode), m->size);
}

std::int32_t memoryTell(void* handle) {
    return static_cast<MemoryFile*>(handle)->position;
}

void installFileSource(ByteSourceState& source, const char* path) {
    // The previous copy is freed here; the source owns the path buffer from now on.
    delete[] source.filePath;
    // A null path is stored as an empty string.
    const std::size_t length = path ? std::strlen(path) : 0;
    source.filePath = new (std::nothrow) char[length + 1];
    if (!source.filePath) {
        // With no path buffer the table is cleared, so later opens fail.
        installByteSource(source, nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    if (length) std::memcpy(source.filePath, path, length);
    source.filePath[length] = '\0';
    installByteSource(source, fileOpen, fileClose, fileRead, fileSeek, fileTell, source.filePath);
}

ByteStream* openStream(const ByteSourceState& source, std::uint32_t argument) {
    if (!byteSourceInstalled(source)) return nullptr;
    // The table is copied into the stream, so reinstalling the source does not change streams
    // already open.
    auto* stream = new (std::nothrow) ByteStream{nullptr, source.table};
    if (!stream) return nullptr;
    stream->handle = source.table.open(argument, source.table.context);
    // A failed open frees the stream and returns null, so callers only ever receive streams with a
    // handle.
    if (!stream->handle) {
        delete stream;
        return nullptr;
    }
    return stream;
}

void closeStream(ByteStream* stream) {
    if (!stream) return;
    if (stream->source.close) stream->source.close(stream->handle);
    delete stream;
}

std::int32_t streamRead(void* destination, std::int32_t count, ByteStream* stream) {
    if (!stream || !stream->source.read) return 0;
    return stream->source.read(destination, count, stream->handle);
}

void streamSeek(ByteStream* stream, std::int32_t offset, std::uint8_t mode) {
    if (!stream || !stream->source.seek) return;
    stream->source.seek(stream->handle, offset, mode);
}

std::int32_t streamTell(ByteStream* stream) {
    if (!stream || !stream->source.tell) return 0;
    return stream->source.tell(stream->handle);
}

} // namespace tarvo::music
