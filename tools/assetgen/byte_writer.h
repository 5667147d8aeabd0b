#pragma once
// Little-endian byte assembly and whole-file output shared by the asset generators.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::assetgen {

struct ByteWriter {
    std::vector<std::uint8_t> bytes;

    void u8(unsigned v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
    // The text followed by zero bytes up to `width`; longer text is cut.
    void fixed(std::string_view text, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) u8(i < text.size() ? text[i] : 0);
    }
    void raw(std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    void raw(const std::vector<std::uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    std::size_t size() const { return bytes.size(); }
    // Overwrites a 32-bit field written earlier (sizes known only afterwards).
    void patchU32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

// Writes the whole file; false (with a message on stderr) when it cannot.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool writeFile(const std::string& path, std::string_view text);

// The common main(): `program <output file>`; `make` builds the bytes.
int runGenerator(int argc, char** argv, std::vector<std::uint8_t> (*make)());

} // namespace tarvo::assetgen
