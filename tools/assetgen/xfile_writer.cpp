/*
 * Writes a triangle mesh as an "xof 0303" mesh file, either as binary tokens (xBinaryMeshFile) or
 * as text (xTextMeshFile). Both forms first declare the two templates of kMeshTemplates. Then
 * comes a Mesh whose faces are implied, with each three consecutive vertices forming one triangle.
 * Nested inside are normals that reuse that face indexing, texture coordinates, and a material
 * list that gives every face material 0, a single Material and its TextureFilename. XBinaryWriter
 * supplies the token primitives that the binary path chains together.
 */
#include "tools/assetgen/xfile_writer.h"

#include <cstdio>

namespace tarvo::assetgen {

// Member strings are parsed by templateMember in binary output and copied verbatim in text output.
// Each one must therefore read "DWORD name" or "array DWORD name[count]".
const XTemplate kMeshTemplates[2] = {
    {"VertexDuplicationIndices",
     {0xb8d65549, 0xd7c9, 0x4995, {0x89, 0xcf, 0x53, 0xa9, 0xa8, 0xb0, 0x31, 0xe3}},
     {"DWORD nIndices", "DWORD nOriginalVertices", "array DWORD indices[nIndices]"}},
    {"FVFData",
     {0xb6e70a0e, 0x8ef9, 0x4e83, {0x94, 0xad, 0xec, 0xc8, 0xb0, 0xc0, 0x48, 0x97}},
     {"DWORD dwFVF", "DWORD nDWords", "array DWORD data[nDWords]"}},
};

// A name is its token, a 32-bit byte count, and the bytes with no terminator.
void XBinaryWriter::name(std::string_view n) {
    token(kTokName);
    out.u32(static_cast<std::uint32_t>(n.size()));
    out.raw(n);
}

// Same layout as name, except that a semicolon token follows the bytes.
void XBinaryWriter::string(std::string_view s) {
    token(kTokString);
    out.u32(static_cast<std::uint32_t>(s.size()));
    out.raw(s);
    token(kTokSemicolon);
}

// data1 is written as 32 bits, data2 and data3 as 16 bits each, then the eight data4 bytes in
// order.
void XBinaryWriter::guid(const XGuid& g) {
    token(kTokGuid);
    out.u32(g.data1);
    out.u16(g.data2);
    out.u16(g.data3);
    for (std::uint8_t b : g.data4) out.u8(b);
}

// Writes the count and then the values, with no separator tokens between them.
void XBinaryWriter::integers(const std::vector<std::uint32_t>& values) {
    token(kTokIntegerList);
    out.u32(static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t v : values) out.u32(v);
}

void XBinaryWriter::floats(const std::vector<float>& values) {
    token(kTokFloatList);
    out.u32(static_cast<std::uint32_t>(values.size()));
    for (float v : values) out.f32(v);
}

namespace {

// "DWORD nIndices" -> DWORD, name, ';'
// "array DWORD indices[nIndices]" -> ARRAY, DWORD, name, '[', count name, ']', ';'
void templateMember(XBinaryWriter& w, std::string_view member) {
    // Example: "array DWORD indices[nIndices]" loses both six-character prefixes and becomes
    // "indices[nIndices]". That gives open=7, name "indices", and count name substr(8, 17-7-2) =
    // "nIndices".
    bool array = member.starts_with("array ");
    if (array) {
        w.token(kTokArray);
        member.remove_prefix(6);
    }
    // Every member in kMeshTemplates is typed DWORD, so the type word is skipped by its length and
    // written as the DWORD token.
    member.remove_prefix(6); // "DWORD "
    w.token(kTokDword);
    if (array) {
        std::size_t open = member.find('[');
        w.name(member.substr(0, open));
        w.token(kTokOBracket);
        w.name(member.substr(open + 1, member.size() - open - 2));
        w.token(kTokCBracket);
    } else {
        w.name(member);
    }
    w.token(kTokSemicolon);
}

// Starts with the face count, then "3, i, i+1, i+2" per face. For example, faces=2 gives {2,
// 3,0,1,2, 3,3,4,5}.
std::vector<std::uint32_t> faceList(std::size_t faces) {
    std::vector<std::uint32_t> v{static_cast<std::uint32_t>(faces)};
    for (std::uint32_t f = 0; f < faces; ++f) v.insert(v.end(), {3, 3 * f, 3 * f + 1, 3 * f + 2});
    return v;
}

template <std::size_t N> std::vector<float> flatten(const std::vector<std::array<float, N>>& v) {
    std::vector<float> out;
    for (const auto& a : v) out.insert(out.end(), a.begin(), a.end());
    return out;
}

} // namespace

std::vector<std::uint8_t> xBinaryMeshFile(const XMesh& mesh) {
    XBinaryWriter w;
    w.out.raw("xof 0303bin 0032");
    for (const XTemplate& t : kMeshTemplates) {
        w.token(kTokTemplate);
        w.name(t.name);
        w.token(kTokOBrace);
        w.guid(t.guid);
        for (const char* m : t.members) templateMember(w, m);
        w.token(kTokCBrace);
    }
    const auto vertices = static_cast<std::uint32_t>(mesh.positions.size());
    // One or two trailing vertices still count in `vertices` but belong to no face.
    const std::size_t faces = vertices / 3;

    w.name("Mesh");
    w.token(kTokOBrace);
    w.integers({vertices});
    w.floats(flatten(mesh.positions));
    w.integers(faceList(faces));

    // Mesh stays open here, so MeshNormals, MeshTextureCoords and MeshMaterialList are nested
    // inside it until the final brace.
    w.name("MeshNormals");
    w.token(kTokOBrace);
    w.integers({vertices});
    w.floats(flatten(mesh.normals));
    w.integers(faceList(faces));
    w.token(kTokCBrace);

    w.name("MeshTextureCoords");
    w.token(kTokOBrace);
    w.integers({vertices});
    w.floats(flatten(mesh.texcoords));
    w.token(kTokCBrace);

    w.name("MeshMaterialList");
    w.token(kTokOBrace);
    // One material, the face count, then one zero per face. For example, faces=2 gives {1,2,0,0}.
    std::vector<std::uint32_t> materialList{1, static_cast<std::uint32_t>(faces)};
    materialList.resize(2 + faces, 0);
    w.integers(materialList);
    const XMaterial& m = mesh.material;
    w.name("Material");
    w.token(kTokOBrace);
    // Eleven floats in order: RGBA face colour, power, RGB specular, RGB emissive.
    w.floats({m.faceColour[0], m.faceColour[1], m.faceColour[2], m.faceColour[3], m.power,
              m.specular[0], m.specular[1], m.specular[2], m.emissive[0], m.emissive[1],
              m.emissive[2]});
    w.name("TextureFilename");
    w.token(kTokOBrace);
    w.string(m.textureFile);
    w.token(kTokCBrace);
    // The braces close innermost first: TextureFilename, Material, MeshMaterialList, then Mesh.
    w.token(kTokCBrace); // Material
    w.token(kTokCBrace); // MeshMaterialList

    w.token(kTokCBrace); // Mesh
    return w.out.bytes;
}

namespace {

// Prints six fixed decimals. A value that rounds to "-0.000000" (such as -0.0000001) is printed as
// "0.000000".
std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", static_cast<double>(v));
    std::string s = buf;
    return s == "-0.000000" ? "0.000000" : s;
}

// Writes a count line, then one line per vector with each component followed by ';'. Vectors end
// in ',' except the last, which ends in ';'.
template <std::size_t N>
void vectorList(std::string& out, const std::vector<std::array<float, N>>& v, const char* indent) {
    out += indent + std::to_string(v.size()) + ";\n";
    for (std::size_t i = 0; i < v.size(); ++i) {
        out += indent;
        for (float f : v[i]) out += number(f) + ";";
        out += i + 1 < v.size() ? ",\n" : ";\n";
    }
}

// Text form of faceList: the count, then "3;a,b,c;" per face, with the same comma and semicolon
// endings as vectorList.
void faceListText(std::string& out, std::size_t faces, const char* indent) {
    out += indent + std::to_string(faces) + ";\n";
    for (std::size_t f = 0; f < faces; ++f) {
        out += indent;
        out += "3;" + std::to_string(3 * f) + "," + std::to_string(3 * f + 1) + "," +
               std::to_string(3 * f + 2) + ";";
        out += f + 1 < faces ? ",\n" : ";\n";
    }
}

} // namespace

std::string xTextMeshFile(const XMesh& mesh) {
    std::string out = "xof 0303txt 0032\n";
    for (const XTemplate& t : kMeshTemplates) {
        char guid[64];
        // Formats the GUID in the 8-4-4-4-12 hex groups used inside the angle brackets.
        std::snprintf(guid, sizeof guid, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                      t.guid.data1, t.guid.data2, t.guid.data3, t.guid.data4[0], t.guid.data4[1],
                      t.guid.data4[2], t.guid.data4[3], t.guid.data4[4], t.guid.data4[5],
                      t.guid.data4[6], t.guid.data4[7]);
        out += std::string("template ") + t.name + " {\n <" + guid + ">\n";
        for (const char* m : t.members) out += std::string(" ") + m + ";\n";
        out += "}\n\n";
    }
    const std::size_t faces = mesh.positions.size() / 3;
    out += "Mesh {\n";
    vectorList(out, mesh.positions, " ");
    faceListText(out, faces, " ");
    out += "\n MeshNormals {\n";
    vectorList(out, mesh.normals, "  ");
    faceListText(out, faces, "  ");
    out += " }\n\n MeshTextureCoords {\n";
    vectorList(out, mesh.texcoords, "  ");
    out += " }\n\n MeshMaterialList {\n  1;\n  " + std::to_string(faces) + ";\n";
    // Writes material index 0 for each face, with commas between entries and ';' after the last.
    for (std::size_t f = 0; f < faces; ++f) out += f + 1 < faces ? "  0,\n" : "  0;\n";
    const XMaterial& m = mesh.material;
    out += "\n  Material {\n   ";
    for (float c : m.faceColour) out += number(c) + ";";
    // The extra ';' closes the colour vector before the power value. Specular and emissive are
    // closed the same way.
    out += ";\n   " + number(m.power) + ";\n   ";
    for (float c : m.specular) out += number(c) + ";";
    out += ";\n   ";
    for (float c : m.emissive) out += number(c) + ";";
    out += ";\n\n   TextureFilename {\n    \"" + m.textureFile + "\";\n   }\n  }\n }\n}\n";
    return out;
}

} // namespace tarvo::assetgen
