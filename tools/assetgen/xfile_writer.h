#pragma once
// DirectX .x output: the binary token stream with 32-bit floats, the text form,
// and the shared mesh record both the binary gear and the text box are written from.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/assetgen/generator.h"

namespace tarvo::assetgen {

// Token numbers of the binary .x format.
enum XToken : std::uint16_t {
    kTokName = 1,
    kTokString = 2,
    kTokInteger = 3,
    kTokGuid = 5,
    kTokIntegerList = 6,
    kTokFloatList = 7,
    kTokOBrace = 10,
    kTokCBrace = 11,
    kTokOBracket = 14,
    kTokCBracket = 15,
    kTokSemicolon = 20,
    kTokTemplate = 31,
    kTokDword = 41,
    kTokArray = 52,
};

struct XGuid {
    std::uint32_t data1;
    std::uint16_t data2, data3;
    std::array<std::uint8_t, 8> data4;
};

// The two template declarations every mesh file of ours carries.
struct XTemplate {
    const char* name;
    XGuid guid;
    const char* members[3]; // "DWORD name" or "array DWORD name[count]"
};
extern const XTemplate kMeshTemplates[2];

struct XMaterial {
    float faceColour[4];
    float power;
    float specular[3];
    float emissive[3];
    std::string textureFile;
};

// A mesh with unshared vertices: triangle i uses vertices 3i, 3i+1, 3i+2.
struct XMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals; // one per vertex
    std::vector<std::array<float, 2>> texcoords;
    XMaterial material;
};

// Binary token stream writer.
struct XBinaryWriter {
    ByteWriter out;
    void token(XToken t) { out.u16(t); }
    void name(std::string_view n);
    void string(std::string_view s); // terminated by a semicolon token
    void guid(const XGuid& g);
    void integers(const std::vector<std::uint32_t>& values);
    void floats(const std::vector<float>& values);
};

// The whole binary file of a mesh: "xof 0303bin 0032" and the token stream.
std::vector<std::uint8_t> xBinaryMeshFile(const XMesh& mesh);
// The text form: "xof 0303txt 0032", the templates and the mesh.
std::string xTextMeshFile(const XMesh& mesh);

} // namespace tarvo::assetgen
