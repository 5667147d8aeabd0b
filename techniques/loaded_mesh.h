#pragma once
// A mesh loaded from embedded .x data, cloned to the tangent-frame layout for the
// lit box pass, drawn material by material.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/mesh.h"

namespace tarvo::techniques {

struct LoadedMesh {
    gfx::MeshPtr mesh;               // the drawn mesh; owns its reference
    gfx::Mesh* clonedMesh = nullptr; // the clone while loading; no reference
    std::unique_ptr<std::vector<gfx::XMaterial>> materialBuffer; // read once, for the copy
    std::uint32_t materialCount = 0;
    std::unique_ptr<gfx::Material[]> materials; // one per subset
};

// Shows a failure's message; the shell's handler also requests the end of the main loop.
using MeshFailureHandler = std::function<void(const char* text)>;

inline constexpr const char* meshLoadFailed = "D3DXLoadMeshFromX() Failed. Exiting Program.";
inline constexpr const char* meshOptimizeFailed = "OptimizeInplace() Failed. Exiting Program.";
inline constexpr const char* meshCloneFailed = "CloneMesh() Failed. Exiting Program.";
inline constexpr const char* meshTangentFailed = "D3DXComputeTangent() Failed. Exiting Program.";

// Load, copy the materials, optimise, clone to the tangent-frame layout, compute the
// tangents. A failed clone leaves the record empty (no mesh, no materials): the steps
// after it need the clone.
void loadMesh(gfx::Device& device, const void* data, std::size_t size, LoadedMesh& mesh,
              const MeshFailureHandler& onFailure);

// SetMaterial and DrawSubset for each material in order.
void drawMesh(gfx::Device& device, const LoadedMesh& mesh);

// Frees the materials, then releases the mesh, each only if present.
void releaseMesh(LoadedMesh& mesh);

} // namespace tarvo::techniques
