#pragma once
// A mesh loaded from embedded .x data, cloned to the tangent-frame layout for the
// lit box pass, drawn material by material.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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

inline constexpr const char* kMeshLoadFailed = "D3DXLoadMeshFromX() Failed. Exiting Program.";
inline constexpr const char* kMeshOptimizeFailed = "OptimizeInplace() Failed. Exiting Program.";
inline constexpr const char* kMeshCloneFailed = "CloneMesh() Failed. Exiting Program.";
inline constexpr const char* kMeshTangentFailed = "D3DXComputeTangent() Failed. Exiting Program.";

// Steps a test makes fail as if their call had, to see what loading does after each; all
// off in the demo.
struct MeshLoadOptions {
    bool failOptimize = false;
    bool failClone = false;
    bool failTangents = false;
};

// Load, copy the materials, optimise, clone to the tangent-frame layout, compute the
// tangents. Each failing step adds its message to `errors` (the shell shows each and ends
// the main loop) and loading goes on where it can: a failed load ends it, a failed clone
// leaves the record empty (no mesh, no materials) because the steps after it need the
// clone. False when any step failed.
bool loadMesh(gfx::Device& device, const void* data, std::size_t size, LoadedMesh& mesh,
              std::vector<std::string>& errors, const MeshLoadOptions& options = {});

// SetMaterial and DrawSubset for each material in order.
void drawMesh(gfx::Device& device, const LoadedMesh& mesh);

// Frees the materials, then releases the mesh, each only if present.
void releaseMesh(LoadedMesh& mesh);

} // namespace tarvo::techniques
