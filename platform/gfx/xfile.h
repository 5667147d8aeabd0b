#pragma once
// Reader of DirectX .x mesh files: text, binary, and both compressed with MSZIP.
// Reads the Mesh objects (also inside Frame objects) with MeshNormals,
// MeshTextureCoords and MeshMaterialList/Material; skips templates and every other
// object. Damaged data fails with a reason and is never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/math.h"
#include "platform/gfx/types.h"

namespace tarvo::gfx {

struct XMaterial {
    Material material;           // diffuse = face colour, specular, emissive, power
    std::string textureFilename; // empty when none
};

// One mesh ready for a vertex buffer: vertices split wherever a position is used with
// different normals, triangles (faces with more corners are fanned).
struct XMeshData {
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> texCoords;
    std::vector<std::uint32_t> indices;    // three per triangle
    std::vector<std::uint32_t> attributes; // material index per triangle
    std::vector<XMaterial> materials;
    bool hasNormals = false;
};

bool readXFile(const void* data, std::size_t size, XMeshData& mesh, std::string& error);

// MSZIP expansion alone: the binary or text body after the 16-byte header, and the
// header with its format changed to "bin " or "txt ".
bool inflateXFile(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                  std::string& error);

} // namespace tarvo::gfx
