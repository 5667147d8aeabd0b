#include "techniques/loaded_mesh.h"

#include "platform/gfx/device.h"

namespace tarvo::techniques {

void loadMesh(gfx::Device& device, const void* data, std::size_t size, LoadedMesh& mesh,
              const MeshFailureHandler& onFailure) {
    // Load.
    mesh.materialBuffer = std::make_unique<std::vector<gfx::XMaterial>>();
    gfx::MeshPtr loaded;
    if (!gfx::loadMeshFromXInMemory(device, data, size, mesh.materialBuffer.get(),
                                    &mesh.materialCount, &loaded)) {
        mesh.materialBuffer.reset();
        onFailure(meshLoadFailed);
        return;
    }
    mesh.mesh = loaded;

    // One material per subset, copied without the texture file name.
    mesh.materials = std::make_unique<gfx::Material[]>(mesh.materialCount);
    for (std::uint32_t i = 0; i < mesh.materialCount; ++i)
        mesh.materials[i] = (*mesh.materialBuffer)[i].material;
    mesh.materialBuffer.reset();

    // Compact, sort by material, vertex-cache order.
    if (!mesh.mesh->optimizeInplace(gfx::meshOptCompact | gfx::meshOptAttrSort |
                                    gfx::meshOptVertexCache))
        onFailure(meshOptimizeFailed);

    // Clone to the tangent-frame layout; the clone replaces the loaded mesh.
    gfx::MeshPtr clone = mesh.mesh->cloneMesh(gfx::VertexFormat::tangentFrame);
    mesh.clonedMesh = clone.get();
    if (!clone) {
        onFailure(meshCloneFailed);
        // Nothing after this can run without the clone: leave an empty record.
        releaseMesh(mesh);
        return;
    }
    mesh.mesh = std::move(clone);

    // Tangents and binormals.
    if (!mesh.mesh->computeTangent()) onFailure(meshTangentFailed);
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
