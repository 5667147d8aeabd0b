// The .x reader and the mesh loader: text and compressed forms, vertex splitting,
// the tangent-frame clone, per-material drawing, failures and damaged data.
#include <cmath>
#include <utility>

#include "assets/asset_table.h"
#include "gfx_fixture.h"
#include "platform/gfx/mesh.h"
#include "platform/gfx/render_target.h"
#include "platform/gfx/xfile.h"
#include "techniques/loaded_mesh.h"
#include "tools/writers/writers.h"

namespace tarvo::gfx::testing {
namespace {

// A quad of two triangles at z = 0.5 covering x, y in -1..1, clockwise on screen.
std::string quadX(bool splitNormals, bool materials) {
    // The text puts an unknown template declaration, a Header and a nested unknown data object
    // ahead of the Mesh, so the reader must skip objects it does not use. The mesh has four
    // positions and two faces, 0,1,2 and 1,3,2.
    std::string s =
        "xof 0303txt 0032\n"
        "template Unknown {\n <12345678-0000-0000-0000-000000000000>\n DWORD x;\n [...]\n}\n"
        "Header { 1; 0; 1; }\n"
        "Extra { 3; { nested { 1; } } }\n"
        "Mesh quad {\n 4;\n -1.0;1.0;0.5;,\n 1.0;1.0;0.5;,\n -1.0;-1.0;0.5;,\n 1.0;-1.0;0.5;;\n"
        " 2;\n 3;0,1,2;,\n 3;1,3,2;;\n";
    // With split normals, face 0 uses normal 0 at every corner and face 1 uses normal 1. Vertices
    // 1 and 2 belong to both faces but get different normals, so each needs a copy: 4 + 2 = 6
    // vertices. Without the split, one normal serves all six corners and 4 vertices remain.
    s += splitNormals ? " MeshNormals {\n 2;\n 0.0;0.0;-1.0;,\n 0.0;0.0;1.0;;\n 2;\n 3;0,0,0;,\n "
                        "3;1,1,1;;\n }\n"
                      : " MeshNormals {\n 1;\n 0.0;0.0;-1.0;;\n 2;\n 3;0,0,0;,\n 3;0,0,0;;\n }\n";
    // There is one texture coordinate per position. Any copy made by splitting must carry its
    // original's coordinate.
    s += " MeshTextureCoords {\n 4;\n 0.0;0.0;,\n 1.0;0.0;,\n 0.0;1.0;,\n 1.0;1.0;;\n }\n";
    // Each of the four vertices is listed as its own original.
    s += " VertexDuplicationIndices { 4; 4; 0, 1, 2, 3;; }\n";
    // Without this list the mesh loads with no materials.
    // DrawsOneSubsetPerMaterialAndNothingWithoutMaterials relies on that case drawing nothing.
    // With the list, both faces use material 0, whose diffuse green is 0.5, power is 128 and
    // texture is box.png.
    if (materials)
        s += " MeshMaterialList {\n 1;\n 2;\n 0,\n 0;;\n Material {\n 1.0;0.5;0.25;1.0;;\n 128.0;\n"
             " 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n TextureFilename { \"box.png\"; }\n }\n }\n";
    s += "}\n";
    return s;
}

// MSZIP in blocks of `block` bytes, so later blocks refer back into earlier ones.
std::vector<std::uint8_t> mszip(const std::vector<std::uint8_t>& file, std::size_t block) {
    return writers::packMszip(file, {.blockSize = block});
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}
// A missing asset records a failure but still returns an empty vector, so the caller's later
// checks fail on empty data instead of dereferencing null.
std::vector<std::uint8_t> asset(const char* name) {
    const assets::Asset* a = assets::find(name);
    EXPECT_NE(a, nullptr) << name;
    return a ? std::vector<std::uint8_t>(a->data, a->data + a->size) : std::vector<std::uint8_t>{};
}

TEST(XFileTest, VerticesAreSplitWhereNormalIndicesDiffer) {
    struct Case {
        bool split;
        std::size_t vertices;
    };
    for (const Case c : {Case{false, 4}, Case{true, 6}}) {
        XMeshData mesh;
        std::string error;
        const std::string text = quadX(c.split, true);
        ASSERT_TRUE(readXFile(text.data(), text.size(), mesh, error)) << error;
        EXPECT_EQ(mesh.positions.size(), c.vertices);
        EXPECT_EQ(mesh.indices.size(), 6u);
        EXPECT_EQ(mesh.attributes, (std::vector<std::uint32_t>{0, 0}));
        ASSERT_EQ(mesh.materials.size(), 1u);
        EXPECT_FLOAT_EQ(mesh.materials[0].material.diffuse.g, 0.5f);
        EXPECT_FLOAT_EQ(mesh.materials[0].material.power, 128.0f);
        EXPECT_EQ(mesh.materials[0].textureFilename, "box.png");
        // Vertex 3 keeps its texture coordinates and the normal of the second face.
        const std::uint32_t v3 = mesh.indices[4];
        EXPECT_FLOAT_EQ(mesh.texCoords[v3].x, 1.0f);
        // Unsplit, the only normal points along -z. Split, face 1 uses the +z normal.
        EXPECT_FLOAT_EQ(mesh.normals[v3].z, c.split ? 1.0f : -1.0f);
    }
}

TEST(XFileTest, CompressedFormsReadLikeTheirPlainForms) {
    const std::string text = quadX(true, true);
    XMeshData plain, packed;
    std::string error;
    ASSERT_TRUE(readXFile(text.data(), text.size(), plain, error));
    // Small blocks, so later blocks refer back into earlier ones.
    const auto tzip = mszip(bytes(text), 64);
    ASSERT_TRUE(readXFile(tzip.data(), tzip.size(), packed, error)) << error;
    EXPECT_EQ(packed.indices, plain.indices);
    EXPECT_EQ(packed.positions.size(), plain.positions.size());

    // The embedded gear, and its binary body packed again in 1 KiB blocks.
    const auto gear = asset("gear.x");
    // The first 16 bytes are the header. This check makes sure the asset is the compressed form
    // that inflateXFile below can unpack.
    ASSERT_EQ(std::string(gear.begin(), gear.begin() + 16), "xof 0303bzip0032");
    XMeshData a, b;
    ASSERT_TRUE(readXFile(gear.data(), gear.size(), a, error)) << error;
    std::vector<std::uint8_t> binary;
    // The unpacked body is packed again with a different block size. Matching indices show that
    // the result does not depend on how the blocks fall.
    ASSERT_TRUE(inflateXFile(gear.data(), gear.size(), binary, error));
    const auto repacked = mszip(binary, 1024);
    ASSERT_TRUE(readXFile(repacked.data(), repacked.size(), b, error)) << error;
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(a.positions.size(), b.positions.size());
}

TEST(XFileTest, EmbeddedMeshesHoldTheirCounts) {
    struct Case {
        const char* name;
        std::size_t vertices, triangles;
    };
    // The vertex counts are three times the triangle counts (372 = 3 × 124, 36 = 3 × 12), so
    // neither mesh shares vertices between faces.
    for (const Case& c : {Case{"gear.x", 372, 124}, Case{"litbox.x", 36, 12}}) {
        const auto data = asset(c.name);
        XMeshData mesh;
        std::string error;
        ASSERT_TRUE(readXFile(data.data(), data.size(), mesh, error)) << c.name << ": " << error;
        EXPECT_EQ(mesh.positions.size(), c.vertices) << c.name;
        // attributes holds one material index per face, so its size is the triangle count.
        EXPECT_EQ(mesh.attributes.size(), c.triangles) << c.name;
        EXPECT_EQ(mesh.materials.size(), 1u) << c.name;
    }
}

TEST(XFileTest, DamagedDataFailsCleanly) {
    const std::string text = quadX(true, true);
    const auto gear = asset("gear.x");
    const auto tzip = mszip(bytes(text), 64);
    for (const std::vector<std::uint8_t>* data : {&gear, &tzip}) {
        // Every cut short of the whole file fails; none reads past its end (checked under ASan).
        for (std::size_t n = 0; n < data->size(); n += n + 64 < data->size() ? 5 : 1) {
            std::vector<std::uint8_t> cut(data->begin(), data->begin() + n);
            XMeshData mesh;
            std::string error;
            ASSERT_FALSE(readXFile(cut.data(), cut.size(), mesh, error)) << n;
            // A refusal must also leave a message.
            ASSERT_FALSE(error.empty());
        }
    }
    // Flipped bytes: the reader may accept or refuse, but what it accepts is consistent.
    std::vector<std::uint8_t> binary;
    std::string error;
    ASSERT_TRUE(inflateXFile(gear.data(), gear.size(), binary, error));
    // std::as_const gives binary's address the same const pointer type as gear's, so both fit in
    // one initializer list.
    for (const std::vector<std::uint8_t>* base : {&std::as_const(binary), &gear}) {
        // Starting at 16 leaves the header intact, so the damage lands in the body. Every 41st
        // byte is changed, one byte per copy.
        for (std::size_t i = 16; i < base->size(); i += 41) {
            std::vector<std::uint8_t> damaged = *base;
            damaged[i] ^= 0x5A;
            XMeshData mesh;
            // error is reused across copies and is not checked here. Only what the reader accepts
            // is checked.
            if (!readXFile(damaged.data(), damaged.size(), mesh, error)) continue;
            // An accepted mesh may not index past its positions.
            for (std::uint32_t idx : mesh.indices) ASSERT_LT(idx, mesh.positions.size());
        }
    }
    // The cases are: face index 7 with three vertices; a huge vertex count with no data; a face of
    // two indices; unclosed nested Frames; a file with no Mesh; and an unknown format tag.
    const char* bad[] = {"xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0, 1, 7;; }",
                         "xof 0303txt 0032 Mesh { 99999999; 0; }",
                         "xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2; 0, 1;; }",
                         "xof 0303txt 0032 Frame { Frame { Frame {",
                         "xof 0303txt 0032 Header { 1; 0; 1; }",
                         "xof 0303zzz 0032 Mesh {}"};
    for (const char* s : bad) {
        XMeshData mesh;
        EXPECT_FALSE(readXFile(s, std::strlen(s), mesh, error)) << s;
    }
}

class MeshTest : public GfxTest {
  protected:
    // The failed steps' messages; loadMesh's result says whether there were any.
    std::vector<std::string> load(const std::vector<std::uint8_t>& data,
                                  techniques::LoadedMesh& mesh,
                                  const techniques::MeshLoadOptions& options = {}) {
        std::vector<std::string> errors;
        const bool loaded =
            techniques::loadMesh(device(), data.data(), data.size(), mesh, errors, options);
        // loadMesh's return value must agree with whether any messages were collected.
        EXPECT_EQ(loaded, errors.empty());
        return errors;
    }
};

TEST_F(MeshTest, LoadedMeshesAreTangentFramesWithUnitTangents) {
    for (const char* name : {"gear.x", "litbox.x"}) {
        techniques::LoadedMesh mesh;
        EXPECT_TRUE(load(asset(name), mesh).empty()) << name;
        ASSERT_NE(mesh.mesh, nullptr);
        // clonedMesh is a plain pointer to the same mesh that mesh owns. It does not own anything
        // itself.
        EXPECT_EQ(mesh.clonedMesh, mesh.mesh.get());
        EXPECT_EQ(mesh.materialCount, 1u);
        EXPECT_EQ(mesh.mesh->format(), VertexFormat::TangentFrame);
        EXPECT_EQ(mesh.mesh->vertexStride(), 56u);
        // The buffer is exactly vertexCount × 56 bytes, so the cast below reads only inside it.
        EXPECT_EQ(mesh.mesh->vertices().size(), mesh.mesh->vertexCount() * 56u);
        const auto* v = reinterpret_cast<const TangentVertex*>(mesh.mesh->vertices().data());
        for (unsigned i = 0; i < mesh.mesh->vertexCount(); ++i) {
            auto dot = [](Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
            // Tangents and binormals must have unit length, and the tangent must be perpendicular
            // to the normal, each within 1e-4.
            ASSERT_NEAR(dot(v[i].tangent, v[i].tangent), 1.0f, 1e-4) << name << " " << i;
            ASSERT_NEAR(dot(v[i].binormal, v[i].binormal), 1.0f, 1e-4);
            ASSERT_NEAR(dot(v[i].tangent, v[i].normal), 0.0f, 1e-4);
        }
        // releaseMesh must null both the mesh and the materials pointer.
        techniques::releaseMesh(mesh);
        EXPECT_EQ(mesh.mesh, nullptr);
        EXPECT_EQ(mesh.materials, nullptr);
    }
    techniques::LoadedMesh box;
    load(asset("litbox.x"), box);
    // The tangent-frame clone keeps litbox's 36 vertices and 12 faces, the same counts the reader
    // gives.
    EXPECT_EQ(box.mesh->vertexCount(), 36u);
    EXPECT_EQ(box.mesh->faceCount(), 12u);
    EXPECT_FLOAT_EQ(box.materials[0].power, 128.0f);
}

TEST_F(MeshTest, TangentsFollowTheTextureDirections) {
    techniques::LoadedMesh mesh;
    // The quad is unsplit, so vertex 0 is still the first position (-1,1).
    load(bytes(quadX(false, true)), mesh);
    const auto* v = reinterpret_cast<const TangentVertex*>(mesh.mesh->vertices().data());
    // u grows along +x, v along -y.
    EXPECT_NEAR(v[0].tangent.x, 1.0f, 1e-5);
    EXPECT_NEAR(v[0].binormal.y, -1.0f, 1e-5);
}

TEST_F(MeshTest, DrawsOneSubsetPerMaterialAndNothingWithoutMaterials) {
    for (bool materials : {true, false}) {
        techniques::LoadedMesh mesh;
        EXPECT_TRUE(load(bytes(quadX(false, materials)), mesh).empty());
        EXPECT_EQ(mesh.materialCount, materials ? 1u : 0u);
        RenderTarget rt;
        // Every pixel is checked below, so the quad has to cover the whole 4×4 target when
        // materials exist.
        makeRenderTarget(device(), 4, 4, rt);
        device().setRenderTarget(0, rt.surface.get());
        device().setDepthStencilSurface(rt.depthSurface.get());
        // Wherever nothing is drawn, this clear colour remains.
        device().clear(ClearTarget | ClearZBuffer, 0xFF102030, 1.0f);
        // With lighting off the quad comes out white, not in the material's colour. The material
        // is still set on the device, which the diffuse check below confirms.
        device().setRenderState(RenderState::Lighting, 0);
        techniques::drawMesh(device(), mesh);
        const Argb expected = materials ? 0xFFFFFFFFu : 0xFF102030u;
        for (Argb c : device().readPixels(*rt.surface)) ASSERT_EQ(c, expected);
        if (materials) {
            EXPECT_FLOAT_EQ(device().material().diffuse.g, 0.5f);
        }
    }
}

TEST_F(MeshTest, EachFailingStepShowsItsMessageAndTheLoaderGoesOn) {
    struct Case {
        techniques::MeshLoadOptions options;
        std::vector<std::string> messages;
        bool meshKept;
    };
    const Case cases[] = {
        {{.failOptimize = true}, {"OptimizeInplace() Failed. Exiting Program."}, true},
        {{.failClone = true}, {"CloneMesh() Failed. Exiting Program."}, false},
        {{.failTangents = true}, {"D3DXComputeTangent() Failed. Exiting Program."}, true},
        // Loading goes on after each of these two, so both are reported.
        {{.failOptimize = true, .failTangents = true},
         {"OptimizeInplace() Failed. Exiting Program.",
          "D3DXComputeTangent() Failed. Exiting Program."},
         true},
    };
    for (const Case& c : cases) {
        techniques::LoadedMesh mesh;
        EXPECT_EQ(load(asset("litbox.x"), mesh, c.options), c.messages);
        // Only a failed clone loses the mesh. After an optimize or tangent failure, the cloned
        // tangent-frame mesh is kept.
        EXPECT_EQ(mesh.mesh != nullptr, c.meshKept) << c.messages.front();
        if (c.meshKept) {
            EXPECT_EQ(mesh.mesh->format(), VertexFormat::TangentFrame);
            EXPECT_EQ(mesh.materialCount, 1u);
        } else {
            EXPECT_EQ(mesh.materialCount, 0u);
            EXPECT_EQ(mesh.materials, nullptr);
            // An empty record must draw without crashing.
            techniques::drawMesh(device(), mesh); // an empty record draws nothing
        }
    }
    techniques::LoadedMesh mesh;
    // These seven bytes cannot hold a mesh, so loading stops at the first step and reports only
    // that message.
    const std::vector<std::uint8_t> junk = {'x', 'o', 'f', ' ', 1, 2, 3};
    EXPECT_EQ(load(junk, mesh),
              std::vector<std::string>{"D3DXLoadMeshFromX() Failed. Exiting Program."});
    EXPECT_EQ(mesh.mesh, nullptr);
}

TEST_F(MeshTest, OptimisationKeepsEveryTriangleAndSortsByMaterial) {
    // Three materials given out of order to three triangles.
    std::string text =
        "xof 0303txt 0032\nMesh {\n 5;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;,\n 1;1;0;,\n 9;9;9;;\n"
        " 3;\n 3;0,1,2;,\n 3;1,3,2;,\n 3;0,2,1;;\n"
        " MeshMaterialList { 3; 3; 2, 0, 1;;\n"
        "  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; }\n"
        "  Material { 1;1;1;1;; 2; 0;0;0;; 0;0;0;; }\n"
        "  Material { 1;1;1;1;; 3; 0;0;0;; 0;0;0;; }\n }\n}\n";
    MeshPtr mesh;
    std::uint32_t count = 0;
    // No material output is asked for, but the count is still filled in.
    ASSERT_TRUE(loadMeshFromXInMemory(device(), text.data(), text.size(), nullptr, &count, &mesh));
    EXPECT_EQ(count, 3u);
    ASSERT_TRUE(mesh->optimizeInplace(kMeshOptCompact | kMeshOptAttrSort | kMeshOptVertexCache));
    // The faces were given materials 2, 0, 1. Sorting by attribute reorders them to 0, 1, 2 and
    // keeps all three faces.
    EXPECT_EQ(mesh->attributes(), (std::vector<std::uint32_t>{0, 1, 2}));
    // No face uses the fifth position (9,9,9), so compacting drops it.
    EXPECT_EQ(mesh->vertexCount(), 4u); // the unused fifth vertex is gone
    EXPECT_EQ(mesh->faceCount(), 3u);
}

} // namespace
} // namespace tarvo::gfx::testing
