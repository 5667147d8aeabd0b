/*
 * Keeps a CPU copy of the vertex bytes, 16-bit indices and one material id per triangle, and
 * mirrors them into a GL vertex buffer and index buffer through upload(), which also rebuilds the
 * per-material face runs that drawSubset walks. Each edit (optimizeInplace, computeTangent)
 * changes the CPU vectors first and then calls upload(), so the GPU buffers and runs follow the
 * vectors only after that call. Vertices are read and written as raw bytes at fixed offsets
 * through unpack and pack, which is also how cloneMesh converts between the 32-byte and 56-byte
 * layouts.
 */
#include "platform/gfx/mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "platform/gfx/device.h"
#include "platform/gfx/gl.h"

namespace tarvo::gfx {

namespace {

// One vertex with every field decoded; tangent and binormal stay zero when the source layout has
// none.
struct Unpacked {
    Vector3 position, normal;
    Vector2 texCoord;
    Vector3 tangent, binormal;
};

// Offsets 0, 12, 24 hold position, normal and texture coordinate in both layouts; 32 and 44 hold
// tangent and binormal only in the 56-byte layout. `v` must point at a whole vertex of `format`.
Unpacked unpack(const std::uint8_t* v, VertexFormat format) {
    Unpacked u{};
    std::memcpy(&u.position, v, 12);
    std::memcpy(&u.normal, v + 12, 12);
    std::memcpy(&u.texCoord, v + 24, 8);
    if (format == VertexFormat::TangentFrame) {
        std::memcpy(&u.tangent, v + 32, 12);
        std::memcpy(&u.binormal, v + 44, 12);
    }
    return u;
}

// Writes only the fields `format` holds, so packing into the 32-byte layout drops the tangent
// frame, and packing an XyzNormalTex1 vertex into TangentFrame writes the zeros unpack left.
void pack(const Unpacked& u, std::uint8_t* v, VertexFormat format) {
    std::memcpy(v, &u.position, 12);
    std::memcpy(v + 12, &u.normal, 12);
    std::memcpy(v + 24, &u.texCoord, 8);
    if (format == VertexFormat::TangentFrame) {
        std::memcpy(v + 32, &u.tangent, 12);
        std::memcpy(v + 44, &u.binormal, 12);
    }
}

Vector3 operator-(Vector3 a, Vector3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 operator+(Vector3 a, Vector3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector3 operator*(Vector3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The negated test also fails for a NaN length; on false `v` is left unchanged.
bool normalise(Vector3& v) {
    const float len = std::sqrt(dot(v, v));
    if (!(len > 1e-12f)) return false;
    v = v * (1.0f / len);
    return true;
}

} // namespace

// The GL index buffer name is made once here and kept for the mesh's life; the vertex buffer is
// made by upload().
Mesh::Mesh(Device& device, VertexFormat format, std::vector<std::uint8_t> vertices,
           std::vector<std::uint16_t> indices, std::vector<std::uint32_t> attributes)
    : device_(device), format_(format), vertices_(std::move(vertices)),
      indices_(std::move(indices)), attributes_(std::move(attributes)) {
    glGenBuffers(1, &indexBuffer_);
    device_.countObject(1);
    upload();
}

Mesh::~Mesh() {
    vertexBuffer_.reset();
    glDeleteBuffers(1, &indexBuffer_);
    device_.countObject(-1);
    device_.forgetGlState(); // the name may be handed out again
}

// Bytes divided by stride, so a trailing partial vertex is not counted and a stride of 0 gives 0
// vertices.
unsigned Mesh::vertexCount() const {
    const unsigned stride = vertexStride();
    return stride ? static_cast<unsigned>(vertices_.size() / stride) : 0;
}

// The vertex buffer is replaced only when the byte size changes, for example after compaction
// drops vertices; otherwise the same buffer is refilled.
void Mesh::upload() {
    const unsigned bytes = static_cast<unsigned>(vertices_.size());
    if (!vertexBuffer_ || vertexBuffer_->size() != bytes)
        vertexBuffer_ = device_.createVertexBuffer(bytes, format_);
    // The copy is skipped for an empty mesh, but unlock still runs and the index upload and ranges
    // are still rebuilt.
    if (bytes) std::memcpy(vertexBuffer_->lock(), vertices_.data(), bytes);
    vertexBuffer_->unlock();
    device_.uploadIndices(indexBuffer_, indices_.data(), indices_.size());
    buildRanges();
}

// Merges neighbouring faces with the same material into one run: attributes {2, 2, 5, 2} give runs
// (2, 0, 2), (5, 2, 1), (2, 3, 1).
void Mesh::buildRanges() {
    ranges_.clear();
    for (std::uint32_t f = 0; f < attributes_.size(); ++f) {
        if (ranges_.empty() || ranges_.back().attribute != attributes_[f] ||
            ranges_.back().firstFace + ranges_.back().faceCount != f)
            ranges_.push_back({attributes_[f], f, 0});
        ++ranges_.back().faceCount;
    }
}

// A material split over several runs takes one draw call per run, starting at index firstFace * 3;
// an id with no faces draws nothing.
void Mesh::drawSubset(std::uint32_t subset) {
    for (const Range& r : ranges_)
        if (r.attribute == subset)
            device_.drawIndexed(*vertexBuffer_, indexBuffer_, r.firstFace * 3, r.faceCount);
}

bool Mesh::optimizeInplace(std::uint32_t flags) {
    const std::size_t faces = attributes_.size();
    // Cache ordering also sorts, because it works run by run and each material must form one run.
    if (flags & (kMeshOptAttrSort | kMeshOptVertexCache)) {
        std::vector<std::uint32_t> order(faces);
        std::iota(order.begin(), order.end(), 0u);
        // Stable, so faces of one material keep their relative order.
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return attributes_[a] < attributes_[b];
        });
        std::vector<std::uint16_t> indices(indices_.size());
        std::vector<std::uint32_t> attributes(faces);
        for (std::size_t f = 0; f < faces; ++f) {
            std::copy_n(&indices_[order[f] * 3], 3, &indices[f * 3]);
            attributes[f] = attributes_[order[f]];
        }
        indices_ = std::move(indices);
        attributes_ = std::move(attributes);
    }
    if (flags & kMeshOptVertexCache) {
        // Runs are rebuilt from the sorted attributes so each covers one material's contiguous
        // faces; reordering inside a run never moves a face across materials.
        buildRanges();
        for (const Range& r : ranges_) {
            std::vector<unsigned> in(&indices_[r.firstFace * 3],
                                     &indices_[(r.firstFace + r.faceCount) * 3]);
            std::vector<unsigned> out(in.size());
            // Reorders only the triangles of this run; the whole vertex count is passed as the
            // bound for index values.
            meshopt_optimizeVertexCache(out.data(), in.data(), in.size(), vertexCount());
            std::copy(out.begin(), out.end(), &indices_[r.firstFace * 3]);
        }
    }
    if (flags & kMeshOptCompact) {
        // Unused vertices dropped, the rest in first-use order.
        std::vector<unsigned> in(indices_.begin(), indices_.end());
        // remap maps each old vertex to its new place; kept is the number of vertices the indices
        // reach. Running after cache ordering makes first-use order follow the new triangle order.
        std::vector<unsigned> remap(vertexCount());
        const std::size_t kept =
            meshopt_optimizeVertexFetchRemap(remap.data(), in.data(), in.size(), vertexCount());
        std::vector<std::uint8_t> vertices(kept * vertexStride());
        meshopt_remapVertexBuffer(vertices.data(), vertices_.data(), vertexCount(), vertexStride(),
                                  remap.data());
        // The remapped indices go back into the 16-bit vector, which keeps its length.
        meshopt_remapIndexBuffer(in.data(), in.data(), in.size(), remap.data());
        std::copy(in.begin(), in.end(), indices_.begin());
        vertices_ = std::move(vertices);
    }
    // Every flag combination, including none, ends in a re-upload, and the result is always true.
    upload();
    return true;
}

// Only the two mesh layouts are accepted; each vertex is decoded from this layout and re-encoded
// in the new one, and the new mesh gets its own GL buffers.
MeshPtr Mesh::cloneMesh(VertexFormat format) const {
    if (format != VertexFormat::XyzNormalTex1 && format != VertexFormat::TangentFrame)
        return nullptr;
    const unsigned count = vertexCount();
    std::vector<std::uint8_t> vertices(std::size_t(count) * gfx::vertexStride(format));
    for (unsigned i = 0; i < count; ++i)
        pack(unpack(&vertices_[std::size_t(i) * vertexStride()], format_),
             &vertices[std::size_t(i) * gfx::vertexStride(format)], format);
    return std::make_shared<Mesh>(device_, format, std::move(vertices), indices_, attributes_);
}

bool Mesh::computeTangent() {
    if (format_ != VertexFormat::TangentFrame) return false;
    const unsigned count = vertexCount();
    std::vector<Unpacked> v(count);
    // 56 is the TangentFrame stride, which the check above guarantees.
    for (unsigned i = 0; i < count; ++i) v[i] = unpack(&vertices_[std::size_t(i) * 56], format_);
    std::vector<Vector3> t(count), b(count);
    for (std::size_t f = 0; f + 2 < indices_.size(); f += 3) {
        const std::uint16_t i0 = indices_[f], i1 = indices_[f + 1], i2 = indices_[f + 2];
        const Vector3 e1 = v[i1].position - v[i0].position, e2 = v[i2].position - v[i0].position;
        const float du1 = v[i1].texCoord.x - v[i0].texCoord.x,
                    dv1 = v[i1].texCoord.y - v[i0].texCoord.y;
        const float du2 = v[i2].texCoord.x - v[i0].texCoord.x,
                    dv2 = v[i2].texCoord.y - v[i0].texCoord.y;
        // Zero when the triangle's texture coordinates are collinear; such a face adds nothing to
        // its vertices.
        const float det = du1 * dv2 - du2 * dv1;
        if (std::fabs(det) < 1e-12f) continue;
        const float r = 1.0f / det;
        // Solves e1 = du1 T + dv1 B, e2 = du2 T + dv2 B; with e1 = (1,0,0), e2 = (0,1,0),
        // (du1,dv1) = (1,0), (du2,dv2) = (0,1), det is 1, tf = (1,0,0) and bf = (0,1,0).
        const Vector3 tf = (e1 * dv2 - e2 * dv1) * r, bf = (e2 * du1 - e1 * du2) * r;
        // A vertex shared by several faces sums all their tangents and binormals before
        // normalising.
        for (std::uint16_t i : {i0, i1, i2}) t[i] = t[i] + tf, b[i] = b[i] + bf;
    }
    for (unsigned i = 0; i < count; ++i) {
        Vector3 n = v[i].normal;
        // A zero-length normal is replaced by +z so the projections below stay defined.
        if (!normalise(n)) n = {0, 0, 1};
        // Removes the normal's share so the tangent lies in the surface.
        Vector3 tt = t[i] - n * dot(n, t[i]);
        if (!normalise(tt)) {
            // No texture gradient here: any direction across the normal.
            tt = std::fabs(n.x) < 0.9f ? cross(n, {1, 0, 0}) : cross(n, {0, 1, 0});
            tt = cross(tt, n);
            normalise(tt);
        }
        // Projected off both n and the tangent; when nothing is left, n × t is used.
        Vector3 bb = b[i] - n * dot(n, b[i]) - tt * dot(tt, b[i]);
        if (!normalise(bb)) bb = cross(n, tt);
        v[i].tangent = tt;
        v[i].binormal = bb;
        pack(v[i], &vertices_[std::size_t(i) * 56], format_);
    }
    upload();
    return true;
}

// Fails, leaving *mesh unchanged, when the data cannot be read or has no indices; the reader's
// reason is preferred over the generic message. `mesh` must be non-null; `materials`,
// `materialCount` and `error` are optional. Normals and texture coordinates are read at every
// position index, so they must be at least as long as the positions.
bool loadMeshFromXInMemory(Device& device, const void* data, std::size_t size,
                           std::vector<XMaterial>* materials, std::uint32_t* materialCount,
                           MeshPtr* mesh, std::string* error) {
    XMeshData x;
    std::string why;
    if (!readXFile(data, size, x, why) || x.indices.empty()) {
        if (error) *error = why.empty() ? "the mesh has no faces" : why;
        return false;
    }
    // 32 is the XyzNormalTex1 stride.
    std::vector<std::uint8_t> vertices(x.positions.size() * 32);
    for (std::size_t i = 0; i < x.positions.size(); ++i)
        pack({x.positions[i], x.normals[i], x.texCoords[i], {}, {}}, &vertices[i * 32],
             VertexFormat::XyzNormalTex1);
    std::vector<std::uint16_t> indices(x.indices.begin(), x.indices.end());

    if (materials) *materials = x.materials;
    if (materialCount) *materialCount = static_cast<std::uint32_t>(x.materials.size());
    *mesh = std::make_shared<Mesh>(device, VertexFormat::XyzNormalTex1, std::move(vertices),
                                   std::move(indices), std::move(x.attributes));
    return true;
}

} // namespace tarvo::gfx
