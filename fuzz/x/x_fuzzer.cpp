// Any bytes into the .x reader: it must refuse or accept without reading out of bounds,
// and what it accepts must hold indices within its vertices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gfx/xfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvo::gfx::XMeshData mesh;
    std::string error;
    if (!tarvo::gfx::readXFile(data, size, mesh, error)) return 0;
    const std::size_t vertices = mesh.positions.size();
    if (mesh.normals.size() != vertices || mesh.texCoords.size() != vertices ||
        mesh.indices.size() != mesh.attributes.size() * 3)
        std::abort();
    for (std::uint32_t i : mesh.indices)
        if (i >= vertices) std::abort();
    for (std::uint32_t a : mesh.attributes)
        if (!mesh.materials.empty() && a >= mesh.materials.size()) std::abort();
    return 0;
}
