// Writes litbox.x: a box of edge 1 centred on the origin, text .x. Each face is two
// triangles of unshared vertices with the face normal; its texture coordinates span the
// base map from 1.5 to 254.5 texels of 256 so that filtering never reaches the far edge.
#include "tools/assetgen/xfile_writer.h"

namespace {

using namespace tarvo::assetgen;
using Vec3 = std::array<float, 3>;

constexpr float kLow = 1.5f / 256.0f, kHigh = 254.5f / 256.0f;

struct Face {
    Vec3 normal, right, down; // u grows along right, v along down (v = 0 at the top)
};

// Seen from outside each face, u runs left to right and v top to bottom.
constexpr Face kFaces[6] = {
    {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  // front (-z, towards a camera looking along +z)
    {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},  // back
    {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // right
    {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, // left
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // top
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},   // bottom
};

Vec3 corner(const Face& f, float u, float v) {
    Vec3 p;
    for (int i = 0; i < 3; ++i)
        p[i] = 0.5f * f.normal[i] + (u - 0.5f) * f.right[i] + (v - 0.5f) * f.down[i];
    return p;
}

std::vector<std::uint8_t> makeBox() {
    XMesh mesh;
    mesh.material = {{1, 1, 1, 1}, 128.0f, {0, 0, 0}, {0, 0, 0}, "litbox.jpg"};
    for (const Face& f : kFaces) {
        // Clockwise seen from outside (left-handed, front faces clockwise):
        // top-left, top-right, bottom-right and top-left, bottom-right, bottom-left.
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            mesh.positions.push_back(corner(f, c[0], c[1]));
            mesh.normals.push_back(f.normal);
            mesh.texcoords.push_back({c[0] ? kHigh : kLow, c[1] ? kHigh : kLow});
        }
    }
    std::string text = xTextMeshFile(mesh);
    return {text.begin(), text.end()};
}

} // namespace

int main(int argc, char** argv) {
    return runGenerator(argc, argv, makeBox);
}
