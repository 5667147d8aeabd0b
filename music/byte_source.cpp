#include "music/byte_source.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace tarvo::music {
namespace {

ByteSource gSource;

struct MemorySettings {
    const std::uint8_t* image = nullptr;
    std::int32_t size = 0;
} gMemory;

std::string gFilePath;

// Positions are kept within 0..size, so a damaged header size that asks for a
// seek before the start can never make a later read reach before the data.
std::int32_t clampPosition(std::int64_t position, std::int32_t size) {
    if (position < 0) return 0;
    if (position > size) return size;
    return static_cast<std::int32_t>(position);
}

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

void* fileOpen(std::uint32_t) {
    std::FILE* f = std::fopen(gFilePath.c_str(), "rb");
    if (!f) return nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || size > INT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return new FileHandle{f, static_cast<std::int32_t>(size), 0};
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
    h->position += static_cast<std::int32_t>(got);
    return static_cast<std::int32_t>(got);
}

void fileSeek(void* handle, std::int32_t offset, std::uint8_t mode) {
    auto* h = static_cast<FileHandle*>(handle);
    h->position = clampPosition(seekTarget(h->position, h->size, offset, mode), h->size);
    std::fseek(h->file, h->position, SEEK_SET);
}

std::int32_t fileTell(void* handle) {
    return static_cast<FileHandle*>(handle)->position;
}

} // namespace

void installByteSource(SourceOpenFn open, SourceCloseFn close, SourceReadFn read, SourceSeekFn seek,
                       SourceTellFn tell) {
    if (open && close && read && seek && tell) {
        gSource = ByteSource{open, close, read, seek, tell};
    } else {
        gSource = ByteSource{};
    }
}

bool byteSourceInstalled() {
    return gSource.open != nullptr;
}

void installMemorySource(const void* image, std::int32_t size) {
    gMemory.image = static_cast<const std::uint8_t*>(image);
    gMemory.size = size < 0 ? 0 : size;
    installByteSource(memoryOpen, memoryClose, memoryRead, memorySeek, memoryTell);
}

void* memoryOpen(std::uint32_t) {
    return new (std::nothrow) MemoryFile{gMemory.size, 0, gMemory.image};
}

void memoryClose(void* handle) {
    delete static_cast<MemoryFile*>(handle);
}

std::int32_t memoryRead(void* destination, std::int32_t count, void* handle) {
    auto* m = static_cast<MemoryFile*>(handle);
    std::int32_t n = count < 0 ? 0 : count;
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

void installFileSource(const char* path) {
    gFilePath = path ? path : "";
    installByteSource(fileOpen, fileClose, fileRead, fileSeek, fileTell);
}

ByteStream* openStream(std::uint32_t argument) {
    if (!byteSourceInstalled()) return nullptr;
    auto* stream = new (std::nothrow) ByteStream{nullptr};
    if (!stream) return nullptr;
    stream->handle = gSource.open(argument);
    if (!stream->handle) {
        delete stream;
        return nullptr;
    }
    return stream;
}

void closeStream(ByteStream* stream) {
    if (!stream) return;
    if (gSource.close) gSource.close(stream->handle);
    delete stream;
}

std::int32_t streamRead(void* destination, std::int32_t count, ByteStream* stream) {
    if (!stream || !gSource.read) return 0;
    return gSource.read(destination, count, stream->handle);
}

void streamSeek(ByteStream* stream, std::int32_t offset, std::uint8_t mode) {
    if (!stream || !gSource.seek) return;
    gSource.seek(stream->handle, offset, mode);
}

std::int32_t streamTell(ByteStream* stream) {
    if (!stream || !gSource.tell) return 0;
    return gSource.tell(stream->handle);
}

} // namespace tarvo::music
