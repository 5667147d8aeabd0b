// The two meshes, read with a small independent parser: file layout, counts, bounds,
// unit normals that agree with the clockwise winding, closed surfaces, texture
// coordinates that give every triangle a tangent frame, and the material.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/assets/asset_bytes.h"

namespace {

using tarvo::assets::testing::assetBytes;
using tarvo::assets::testing::le16;
using tarvo::assets::testing::le32;
using Vec3 = std::array<double, 3>;

// Both parsers fill this record with the same layout, so the shared checks run on either mesh.
// faces index positions, normalFaces index normals, and materialList keeps the raw list with one
// material index per face.
struct MeshData {
    std::vector<Vec3> positions;
    std::vector<std::array<std::uint32_t, 3>> faces;
    std::vector<Vec3> normals;
    std::vector<std::array<std::uint32_t, 3>> normalFaces;
    std::vector<std::array<double, 2>> texcoords;
    std::vector<std::uint32_t> materialList; // count, face count, indices
    std::vector<double> material;            // 11 values
    std::string textureFile;
};

Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
// The length of the cross product of two triangle edges is twice the triangle's area; the
// degenerate-triangle check relies on this.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}

// Reads an .x face list (face count, then each face's index count and indices). It stops after
// list[0] faces or when fewer than four values remain, and steps four values per face, so every
// face is expected to be a triangle.
std::vector<std::array<std::uint32_t, 3>> triangles(const std::vector<std::uint32_t>& list) {
    std::vector<std::array<std::uint32_t, 3>> out;
    for (std::size_t i = 1; i + 3 < list.size() + 0 && out.size() < list[0]; i += 4) {
        EXPECT_EQ(list[i], 3u) << "face of " << list[i] << " indices";
        out.push_back({list[i + 1], list[i + 2], list[i + 3]});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Binary .x: tokens.

struct Token {
    std::uint16_t type = 0;
    std::string text;
    std::vector<std::uint32_t> ints;
    std::vector<float> floats;
};

// Reads the decompressed binary .x body as a stream of little-endian tokens. at_ only moves
// forward, and every byte is read through vector::at, so reading past the end throws
// std::out_of_range.
class BinaryReader {
  public:
    explicit BinaryReader(const std::vector<std::uint8_t>& body) : b_(body) {}
    bool done() const { return at_ >= b_.size(); }
    // A 16-bit type comes first; the payload read after it depends on that type.
    Token next() {
        Token t;
        t.type = u16();
        switch (t.type) {
        // A 32-bit length, then that many bytes with no terminator.
        case 1:   // name
        case 2: { // string
            std::uint32_t n = u32();
            t.text.assign(reinterpret_cast<const char*>(&b_.at(at_)), n);
            at_ += n;
            // The token after a string is consumed here, so the next call starts at the token
            // after the string's end.
            if (t.type == 2) {
                EXPECT_EQ(u16(), 20) << "string not ended by a semicolon";
            }
            break;
        }
        case 3:
            t.ints.push_back(u32());
            break;
        // 16 bytes skipped unread (the GUID of a template declaration); only the type is checked.
        case 5:
            at_ += 16;
            break;
        // Integer list: a 32-bit count, then that many 32-bit values.
        case 6:
            for (std::uint32_t n = u32(); n; --n) t.ints.push_back(u32());
            break;
        // Float list: a count, then 32-bit patterns copied into floats with memcpy.
        case 7:
            for (std::uint32_t n = u32(); n; --n) {
                std::uint32_t bits = u32();
                float f;
                std::memcpy(&f, &bits, 4);
                t.floats.push_back(f);
            }
            break;
        // Other types carry no payload; only the type word is consumed.
        default:
            break; // single-word tokens
        }
        return t;
    }

  private:
    std::uint16_t u16() {
        std::uint16_t v = static_cast<std::uint16_t>(b_.at(at_) | b_.at(at_ + 1) << 8);
        at_ += 2;
        return v;
    }
    // Low half first, matching little-endian order.
    std::uint32_t u32() {
        std::uint32_t v = u16();
        return v | std::uint32_t(u16()) << 16;
    }
    const std::vector<std::uint8_t>& b_;
    std::size_t at_ = 0;
};

// Checks the compressed header and inflates its single block. Bytes 16 to 19 hold the total size
// including the 16-byte header, 20 to 21 the unpacked size and 22 to 23 the packed size. The
// packed data starts with 'C' 'K', so inflation begins at offset 26 and reads packed - 2 bytes.
std::vector<std::uint8_t> unpackGear(std::span<const std::uint8_t> file) {
    EXPECT_EQ(std::memcmp(file.data(), "xof 0303bzip0032", 16), 0);
    std::uint32_t total = le32(file, 16);
    std::uint16_t unpacked = le16(file, 20), packed = le16(file, 22);
    EXPECT_EQ(total, 16u + unpacked) << "one block holds the whole body";
    EXPECT_EQ(24u + packed, file.size()) << "the block is the rest of the file";
    EXPECT_EQ(file[24], 'C');
    EXPECT_EQ(file[25], 'K');

    std::vector<std::uint8_t> body(unpacked);
    z_stream z{};
    // A negative window size makes zlib read raw deflate data, with no zlib header or checksum; 15
    // is the largest window.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = const_cast<Bytef*>(file.data() + 26);
    z.avail_in = packed - 2;
    z.next_out = body.data();
    z.avail_out = unpacked;
    // Z_STREAM_END together with the output count matching and no input left shows the block
    // inflates to exactly the stated size.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.total_out, unpacked);
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    return body;
}

// Walks the tokens in the exact order the gear file is expected to have, failing an expectation at
// the first token that differs. expect() reads one token and returns it, so its payload can be
// used.
MeshData parseBinaryGear(const std::vector<std::uint8_t>& body) {
    BinaryReader r(body);
    auto expect = [&](std::uint16_t type, const char* text = nullptr) {
        Token t = r.next();
        EXPECT_EQ(t.type, type) << (text ? text : "");
        if (text) {
            EXPECT_EQ(t.text, text);
        }
        return t;
    };
    // Template declarations: TEMPLATE name { GUID members... }
    for (const char* name : {"VertexDuplicationIndices", "FVFData"}) {
        expect(31);
        expect(1, name);
        expect(10);
        expect(5);
        int members = 0;
        for (Token t = r.next(); t.type != 11; t = r.next())
            if (t.type == 20) ++members;
        EXPECT_EQ(members, 3) << name;
    }
    MeshData m;
    expect(1, "Mesh");
    expect(10);
    // The vertex count and the float count are read separately and then compared, so neither is
    // trusted alone.
    std::uint32_t vertices = expect(6).ints.at(0);
    std::vector<float> p = expect(7).floats;
    EXPECT_EQ(p.size(), 3 * vertices);
    // The i + 2 bound drops a trailing partial triple instead of reading past the list.
    for (std::size_t i = 0; i + 2 < p.size(); i += 3)
        m.positions.push_back({p[i], p[i + 1], p[i + 2]});
    m.faces = triangles(expect(6).ints);

    expect(1, "MeshNormals");
    expect(10);
    std::uint32_t normals = expect(6).ints.at(0);
    std::vector<float> n = expect(7).floats;
    EXPECT_EQ(n.size(), 3 * normals);
    for (std::size_t i = 0; i + 2 < n.size(); i += 3)
        m.normals.push_back({n[i], n[i + 1], n[i + 2]});
    m.normalFaces = triangles(expect(6).ints);
    // This closes MeshNormals; the objects that follow are nested in Mesh, which closes only at
    // the end.
    expect(11);

    expect(1, "MeshTextureCoords");
    expect(10);
    std::uint32_t coords = expect(6).ints.at(0);
    std::vector<float> uv = expect(7).floats;
    EXPECT_EQ(uv.size(), 2 * coords);
    for (std::size_t i = 0; i + 1 < uv.size(); i += 2) m.texcoords.push_back({uv[i], uv[i + 1]});
    expect(11);

    expect(1, "MeshMaterialList");
    expect(10);
    m.materialList = expect(6).ints;
    expect(1, "Material");
    expect(10);
    std::vector<float> mat = expect(7).floats;
    m.material.assign(mat.begin(), mat.end());
    expect(1, "TextureFilename");
    expect(10);
    m.textureFile = expect(2).text;
    // These four closing tokens end, in order, TextureFilename, Material, MeshMaterialList and
    // Mesh.
    expect(11);
    expect(11);
    expect(11);
    expect(11); // Mesh
    EXPECT_TRUE(r.done()) << "bytes after the mesh";
    return m;
}

// ---------------------------------------------------------------------------
// Text .x: the numbers of each object, in order.

std::vector<double> numbersOf(const std::string& text, const std::string& object,
                              std::size_t count) {
    // Finds the object's header, then scans from its opening brace and collects numbers until
    // count have been read, skipping every other character.
    std::size_t at = text.find(object + " {");
    EXPECT_NE(at, std::string::npos) << object;
    at = text.find('{', at) + 1;
    std::vector<double> out;
    while (out.size() < count && at < text.size()) {
        char c = text[at];
        // A number starts at a digit, a minus sign or a point; strtod reads all of it and at jumps
        // past its end.
        if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            char* end;
            out.push_back(std::strtod(text.c_str() + at, &end));
            at = end - text.c_str();
        } else {
            ++at;
        }
    }
    return out;
}

// Reads the Mesh object three times because the counts sit inside its data: first the vertex count
// v, then enough numbers to reach the face count f, then all of them. Example: with v = 36 and f =
// 12, the last read takes 1 + 108 + 1 + 48 = 158 numbers, since each face is a count and three
// indices.
MeshData parseTextBox(const std::string& text) {
    MeshData m;
    // The leading newline matches Mesh only at the start of a line.
    std::vector<double> mesh = numbersOf(text, "\nMesh", 1);
    std::size_t v = static_cast<std::size_t>(mesh.at(0));
    mesh = numbersOf(text, "\nMesh", 1 + 3 * v + 1);
    std::size_t f = static_cast<std::size_t>(mesh.back());
    mesh = numbersOf(text, "\nMesh", 1 + 3 * v + 1 + 4 * f);
    for (std::size_t i = 0; i < v; ++i)
        m.positions.push_back({mesh[1 + 3 * i], mesh[2 + 3 * i], mesh[3 + 3 * i]});
    // Everything after the positions is the face list, count first, as triangles() expects.
    std::vector<std::uint32_t> faceList(mesh.begin() + 1 + 3 * v, mesh.end());
    m.faces = triangles(faceList);

    // The normals object repeats the per-vertex count and the face layout, so the same number of
    // values is read.
    std::vector<double> normals = numbersOf(text, "MeshNormals", 1 + 3 * v + 1 + 4 * f);
    EXPECT_EQ(normals.at(0), double(v));
    for (std::size_t i = 0; i < v; ++i)
        m.normals.push_back({normals[1 + 3 * i], normals[2 + 3 * i], normals[3 + 3 * i]});
    m.normalFaces =
        triangles(std::vector<std::uint32_t>(normals.begin() + 1 + 3 * v, normals.end()));

    std::vector<double> uv = numbersOf(text, "MeshTextureCoords", 1 + 2 * v);
    EXPECT_EQ(uv.at(0), double(v));
    for (std::size_t i = 0; i < v; ++i) m.texcoords.push_back({uv[1 + 2 * i], uv[2 + 2 * i]});

    std::vector<double> list = numbersOf(text, "MeshMaterialList", 2 + f);
    m.materialList.assign(list.begin(), list.end());
    // The search text is "Material {", which "MeshMaterialList {" does not contain, so this finds
    // the Material object itself.
    m.material = numbersOf(text, "Material", 11);
    // The texture name is the text between the first pair of double quotes after TextureFilename.
    std::size_t name = text.find('"', text.find("TextureFilename"));
    m.textureFile = text.substr(name + 1, text.find('"', name + 1) - name - 1);
    return m;
}

// ---------------------------------------------------------------------------
// Checks shared by both meshes.

void expectUnsharedTrianglesWithFaceNormals(const MeshData& m, std::size_t triangleCount) {
    // Expects unshared vertices: face f uses 3f, 3f + 1 and 3f + 2, normals use the same indices,
    // and each vertex normal is the face normal. Example: triangle 2 must be {6, 7, 8}.
    ASSERT_EQ(m.faces.size(), triangleCount);
    ASSERT_EQ(m.positions.size(), 3 * triangleCount);
    ASSERT_EQ(m.normals.size(), 3 * triangleCount);
    ASSERT_EQ(m.texcoords.size(), 3 * triangleCount);
    ASSERT_EQ(m.normalFaces, m.faces);
    for (std::uint32_t f = 0; f < triangleCount; ++f) {
        const auto& face = m.faces[f];
        ASSERT_EQ(face, (std::array<std::uint32_t, 3>{3 * f, 3 * f + 1, 3 * f + 2}));
        // Clockwise front faces: (v1 - v0) x (v2 - v0) points along the normal.
        Vec3 geometric = cross(sub(m.positions[face[1]], m.positions[face[0]]),
                               sub(m.positions[face[2]], m.positions[face[0]]));
        ASSERT_GT(length(geometric), 1e-6) << "degenerate triangle " << f;
        for (std::uint32_t i : face) {
            EXPECT_NEAR(length(m.normals[i]), 1.0, 1e-5);
            // Dividing by the geometric length gives the cosine between the winding normal and the
            // stored unit normal; above 0.9999 means within about 0.8 degrees.
            EXPECT_GT(dot(geometric, m.normals[i]) / length(geometric), 0.9999) << "triangle " << f;
        }
        // Outward: the surfaces are star-shaped around the origin.
        Vec3 centre{};
        for (std::uint32_t i : face)
            for (int k = 0; k < 3; ++k) centre[k] += m.positions[i][k] / 3;
        // The centroid points away from the origin, so a positive dot product means the normal
        // points outward as well.
        EXPECT_GT(dot(centre, m.normals[face[0]]), 0) << "triangle " << f << " faces inwards";
    }
}

// Closed surface: every edge appears once in each direction.
void expectClosed(const MeshData& m) {
    // The vertices are unshared, so edges are matched by position rounded to 1e-5 rather than by
    // index.
    auto key = [&](std::uint32_t i) {
        const Vec3& p = m.positions[i];
        return std::array<long, 3>{std::lround(p[0] * 1e5), std::lround(p[1] * 1e5),
                                   std::lround(p[2] * 1e5)};
    };
    std::map<std::pair<std::array<long, 3>, std::array<long, 3>>, int> edges;
    for (const auto& f : m.faces)
        for (int e = 0; e < 3; ++e) ++edges[{key(f[e]), key(f[(e + 1) % 3])}];
    // Each directed edge must appear once and its reverse once, so every edge joins exactly two
    // triangles with opposite winding.
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        auto back = edges.find({edge.second, edge.first});
        ASSERT_NE(back, edges.end()) << "open edge";
        EXPECT_EQ(back->second, 1);
    }
}

// Expects one material on all faces, and the 11 Material numbers in .x order: face colour RGBA of
// 1, the power, specular RGB, then emissive RGB of 0.
void expectMaterial(const MeshData& m, std::size_t faces, double power, double specular) {
    ASSERT_EQ(m.materialList.size(), 2 + faces);
    EXPECT_EQ(m.materialList[0], 1u);
    EXPECT_EQ(m.materialList[1], faces);
    for (std::size_t i = 2; i < m.materialList.size(); ++i) EXPECT_EQ(m.materialList[i], 0u);
    const std::vector<double> expected = {1, 1, 1, 1, power, specular, specular, specular, 0, 0, 0};
    ASSERT_EQ(m.material.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(m.material[i], expected[i]);
    EXPECT_FALSE(m.textureFile.empty());
}

// ---------------------------------------------------------------------------

TEST(GearMesh, MszipLayoutAndTokenStream) {
    auto file = assetBytes("gear.x");
    ASSERT_GT(file.size(), 26u);
    MeshData m = parseBinaryGear(unpackGear(file));
    // 124 unshared triangles give 372 positions, normals and texture coordinates.
    expectUnsharedTrianglesWithFaceNormals(m, 124);
    expectClosed(m);
    expectMaterial(m, 124, 1.0, 1.0);
    // The gear has no texture mapping, so every coordinate must be (0, 0).
    for (const auto& uv : m.texcoords) EXPECT_EQ(uv, (std::array<double, 2>{0, 0}));
}

TEST(GearMesh, EightTeethInTheXzPlaneWithTheStatedRadiiAndThickness) {
    MeshData m = parseBinaryGear(unpackGear(assetBytes("gear.x")));
    ASSERT_EQ(m.positions.size(), 372u);
    double innermost = 1, outermost = 0;
    std::map<long, int> tipAngles; // tenths of a degree -> vertex count
    for (const Vec3& p : m.positions) {
        // Radius in the xz plane; y is the thickness axis.
        double r = std::hypot(p[0], p[2]);
        innermost = std::min(innermost, r);
        outermost = std::max(outermost, r);
        // Every vertex must lie on one of two radii; vertices on the root circle sit further from
        // y = 0 than those on the tooth tips.
        if (std::fabs(r - 0.538) < 1e-4)
            EXPECT_NEAR(std::fabs(p[1]), 0.159, 1e-6);
        else if (std::fabs(r - 0.703) < 1e-4) {
            EXPECT_NEAR(std::fabs(p[1]), 0.117, 1e-6);
            double angle = std::atan2(p[2], p[0]) * 180 / M_PI;
            // Angles are folded into 0 to 360 and keyed in tenths of a degree, so the top and
            // bottom vertices of a tip corner share one key.
            ++tipAngles[std::lround(std::fmod(angle + 360, 360) * 10)];
        } else {
            ADD_FAILURE() << "vertex off the root and tip circles at radius " << r;
        }
    }
    EXPECT_NEAR(innermost, 0.538, 1e-6);
    EXPECT_NEAR(outermost, 0.703, 1e-6);
    // Two tip corners per tooth, one tooth every 45 degrees.
    ASSERT_EQ(tipAngles.size(), 16u);
    std::vector<long> angles;
    for (const auto& [a, n] : tipAngles) angles.push_back(a);
    // The sorted keys alternate the two corners of each tooth, so keys two apart belong to
    // neighbouring teeth and must differ by 450, which is 45 degrees.
    for (std::size_t i = 2; i < angles.size(); ++i) EXPECT_NEAR(angles[i] - angles[i - 2], 450, 1);
}

TEST(LitBox, TextHeaderTemplatesAndMaterial) {
    auto b = assetBytes("litbox.x");
    std::string text(b.begin(), b.end());
    // rfind at position 0 succeeds only if the file starts with the text header.
    ASSERT_EQ(text.rfind("xof 0303txt 0032", 0), 0u);
    EXPECT_NE(text.find("template VertexDuplicationIndices {"), std::string::npos);
    EXPECT_NE(text.find("template FVFData {"), std::string::npos);
    MeshData m = parseTextBox(text);
    // 12 triangles and one material with power 128 and black specular.
    expectMaterial(m, 12, 128.0, 0.0);
}

TEST(LitBox, UnitBoxWithFaceNormalsAndInsetTextureCoordinates) {
    auto b = assetBytes("litbox.x");
    MeshData m = parseTextBox(std::string(b.begin(), b.end()));
    expectUnsharedTrianglesWithFaceNormals(m, 12);
    expectClosed(m);
    for (const Vec3& p : m.positions)
        for (double c : p) EXPECT_DOUBLE_EQ(std::fabs(c), 0.5);

    // Two triangles per face; each face spans the texture from ~0.006 to ~0.994, and
    // every triangle has a tangent (d position / d u) along its face.
    std::map<std::array<long, 3>, std::array<double, 4>> spans; // normal -> u/v min/max
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
        const auto& face = m.faces[f];
        const Vec3& n = m.normals[face[0]];
        // The absolute components of an axis-aligned unit normal sum to 1, so each face points
        // along one axis.
        EXPECT_NEAR(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]), 1.0, 1e-9);
        // Groups triangles by rounded normal, one entry per box side; the start values {1, 0, 1,
        // 0} are replaced by the first real minimum and maximum.
        auto& s = spans
                      .try_emplace({std::lround(n[0]), std::lround(n[1]), std::lround(n[2])},
                                   std::array<double, 4>{1, 0, 1, 0})
                      .first->second;
        for (std::uint32_t i : face) {
            s[0] = std::min(s[0], m.texcoords[i][0]);
            s[1] = std::max(s[1], m.texcoords[i][0]);
            s[2] = std::min(s[2], m.texcoords[i][1]);
            s[3] = std::max(s[3], m.texcoords[i][1]);
        }
        Vec3 e1 = sub(m.positions[face[1]], m.positions[face[0]]);
        Vec3 e2 = sub(m.positions[face[2]], m.positions[face[0]]);
        double du1 = m.texcoords[face[1]][0] - m.texcoords[face[0]][0];
        double dv1 = m.texcoords[face[1]][1] - m.texcoords[face[0]][1];
        double du2 = m.texcoords[face[2]][0] - m.texcoords[face[0]][0];
        double dv2 = m.texcoords[face[2]][1] - m.texcoords[face[0]][1];
        // Determinant of the uv edge matrix; a value near zero would leave the triangle without a
        // usable u direction.
        double det = du1 * dv2 - du2 * dv1;
        ASSERT_GT(std::fabs(det), 0.1) << "texture coordinates of triangle " << f << " collapse";
        Vec3 tangent{};
        // Solves for d position / d u by Cramer's rule over the two edges.
        for (int k = 0; k < 3; ++k) tangent[k] = (e1[k] * dv2 - e2[k] * dv1) / det;
        // Example: u runs from about 0.006 to 0.994 across a unit edge, so the tangent length is 1
        // / 0.98828, about 1.0119.
        EXPECT_NEAR(length(tangent), 256.0 / 253.0, 1e-4); // 1 unit over 1.5..254.5 texels
        EXPECT_NEAR(dot(tangent, n), 0, 1e-9);
    }
    // Six sides, each spanning the same inset range in both u and v.
    ASSERT_EQ(spans.size(), 6u);
    for (const auto& [normal, s] : spans) {
        EXPECT_NEAR(s[0], 0.006, 0.001);
        EXPECT_NEAR(s[1], 0.994, 0.001);
        EXPECT_NEAR(s[2], 0.006, 0.001);
        EXPECT_NEAR(s[3], 0.994, 0.001);
    }
}

} // namespace
