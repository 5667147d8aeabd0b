#pragma once
// Meshes: a vertex buffer, a 16-bit index buffer and one material index per triangle,
// drawn subset by subset. Loaded from .x data, optimised, cloned to another layout and
// given tangents as D3DX does.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/resources.h"
#include "platform/gfx/xfile.h"

namespace tarvo::gfx {

class Device;

// The mesh optimisation flags, with D3DX's values.
inline constexpr std::uint32_t kMeshOptCompact = 0x01000000;
inline constexpr std::uint32_t kMeshOptAttrSort = 0x02000000;
inline constexpr std::uint32_t kMeshOptVertexCache = 0x04000000;

// The vertex every tangent-frame mesh holds (VertexFormat::TangentFrame).
struct TangentVertex {
    Vector3 position, normal;
    Vector2 texCoord;
    Vector3 tangent, binormal;
};
static_assert(sizeof(TangentVertex) == 56);

class Mesh;
using MeshPtr = std::shared_ptr<Mesh>;

class Mesh {
  public:
    // `vertices` in `format` (xyzNormalTex1 or tangentFrame).
    Mesh(Device& device, VertexFormat format, std::vector<std::uint8_t> vertices,
         std::vector<std::uint16_t> indices, std::vector<std::uint32_t> attributes);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Draws the triangles whose material index is `subset`.
    void drawSubset(std::uint32_t subset);
    // Compaction (unused vertices dropped), sort by material, vertex-cache order.
    bool optimizeInplace(std::uint32_t flags);
    // A copy in `format`; elements the source lacks are zero. Null on failure.
    MeshPtr cloneMesh(VertexFormat format) const;
    // Fills tangents and binormals of a tangent-frame mesh from positions, normals and
    // texture coordinates.
    bool computeTangent();

    VertexFormat format() const { return format_; }
    unsigned vertexCount() const;
    unsigned faceCount() const { return static_cast<unsigned>(attributes_.size()); }
    unsigned vertexStride() const { return gfx::vertexStride(format_); }
    const std::vector<std::uint8_t>& vertices() const { return vertices_; }
    const std::vector<std::uint16_t>& indices() const { return indices_; }
    const std::vector<std::uint32_t>& attributes() const { return attributes_; }

  private:
    void upload();
    void buildRanges();
    struct Range {
        std::uint32_t attribute, firstFace, faceCount;
    };
    Device& device_;
    VertexFormat format_;
    std::vector<std::uint8_t> vertices_;
    std::vector<std::uint16_t> indices_;
    std::vector<std::uint32_t> attributes_;
    std::vector<Range> ranges_;
    VertexBufferPtr vertexBuffer_;
    unsigned indexBuffer_ = 0;
};

// Loads the mesh of .x data in the xyzNormalTex1 layout and its materials. False and a
// reason in `error` when the data cannot be read.
bool loadMeshFromXInMemory(Device& device, const void* data, std::size_t size,
                           std::vector<XMaterial>* materials, std::uint32_t* materialCount,
                           MeshPtr* mesh, std::string* error = nullptr);

} // namespace tarvo::gfx
