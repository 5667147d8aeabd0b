#include "techniques/loaded_mesh.h"

#include "platform/gfx/device.h"

namespace tarvo::techniques {

bool loadMesh(gfx::Device& device, const void* data, std::size_t size, LoadedMesh& mesh,
              std::vector<std::string>& errors, const MeshLoadOptions& options) {
    const std::size_t errorsBefore = errors.size();

    // Load.
    mesh.materialBuffer = std::make_unique<std::vector<gfx::XMaterial>>();
    gfx::MeshPtr loaded;
    if (!gfx::loadMeshFromXInMemory(device, data, size, mesh.materialBuffer.get(),
                                    &mesh.materialCount, &loaded)) {
        mesh.materialBuffer.reset();
        errors.emplace_back(kMeshLoadFailed);
        return false;
    }
    mesh.mesh = loaded;

    // One material per subset, copied without the texture file name.
    mesh.materials = std::make_unique<gfx::Material[]>(mesh.materialCount);
    for (std::uint32_t i = 0; i < mesh.materialCount; ++i)
        mesh.materials[i] = (*mesh.materialBuffer)[i].material;
    mesh.materialBuffer.reset();

    // Compact, sort by material, vertex-cache order.
    if (options.failOptimize ||
        !mesh.mesh->optimizeInplace(gfx::kMeshOptCompact | gfx::kMeshOptAttrSort |
                                    gfx::kMeshOptVertexCache))
        errors.emplace_back(kMeshOptimizeFailed);

    // Clone to the tangent-frame layout; the clone replaces the loaded mesh.
    gfx::MeshPtr clone =
        options.failClone ? nullptr : mesh.mesh->cloneMesh(gfx::VertexFormat::TangentFrame);
    mesh.clonedMesh = clone.get();
    if (!clone) {
        errors.emplace_back(kMeshCloneFailed);
        // Nothing after this can run without the clone: leave an empty record.
        releaseMesh(mesh);
        return false;
    }
    mesh.mesh = std::move(clone);

    // Tangents and binormals.
    if (options.failTangents || !mesh.mesh->computeTangent())
        errors.emplace_back(kMeshTangentFailed);
    return errors.size() == errorsBefore;
}

void drawMesh(gfx::Device& device, const LoadedMesh& mesh) {
    if (!mesh.mesh) return; // a failed load leaves nothing to draw
    for (std::uint32_t i = 0; i < mesh.materialCount; ++i) {
        device.setMaterial(mesh.materials[i]);
        mesh.mesh->drawSubset(i);
    }
}

void releaseMesh(LoadedMesh& mesh) {
    mesh.materials.reset();
    mesh.mesh.reset();
    mesh.clonedMesh = nullptr;
    mesh.materialBuffer.reset();
    mesh.materialCount = 0;
}

} // namespace tarvo::techniques
