// Writes gear.x: a flat eight-toothed gear in the x-z plane, binary .x, MSZIP-packed.
//
// The outline has four points per tooth (root, tip, tip, root), 32 in all. Each face
// (top at +y, bottom at -y) is the convex 16-gon of the root points (14 triangles) plus
// one quad per tooth (16 triangles); the 32 outline edges are walled by quads. So
// 2 x 30 + 64 = 124 triangles, 372 unshared vertices with flat normals. The faces slope
// from a half-thickness of 0.159 at the root to 0.117 at the tips.
#include <cmath>
#include <cstdio>

#include "tools/assetgen/xfile_writer.h"

namespace {

using namespace tarvo::assetgen;
using Vec3 = std::array<float, 3>;

constexpr int kTeeth = 8;
constexpr double kRootRadius = 0.538, kTipRadius = 0.703;
constexpr double kRootHalfThickness = 0.159, kTipHalfThickness = 0.117;
// Angular half-widths of a tooth at its root and at its tip, in degrees; the gap
// between teeth is as wide as a tooth's root.
constexpr double kRootHalfAngle = 11.25, kTipHalfAngle = 6.5;
constexpr double kPi = 3.14159265358979323846;

Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Adds a triangle whose front (clockwise seen from outside) faces along `outward`.
void triangle(XMesh& m, Vec3 a, Vec3 b, Vec3 c, const Vec3& outward) {
    Vec3 n = cross(sub(b, a), sub(c, a));
    if (n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] < 0) {
        std::swap(b, c);
        n = {-n[0], -n[1], -n[2]};
    }
    double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    Vec3 unit{float(n[0] / len), float(n[1] / len), float(n[2] / len)};
    for (const Vec3& p : {a, b, c}) {
        m.positions.push_back(p);
        m.normals.push_back(unit);
        m.texcoords.push_back({0.0f, 0.0f});
    }
}

struct OutlinePoint {
    double angle; // degrees
    bool tip;
};

Vec3 point(const OutlinePoint& p, double side) {
    double r = p.tip ? kTipRadius : kRootRadius;
    double h = p.tip ? kTipHalfThickness : kRootHalfThickness;
    double a = p.angle * kPi / 180.0;
    return {float(r * std::cos(a)), float(side * h), float(r * std::sin(a))};
}

std::vector<std::uint8_t> makeGear() {
    std::vector<OutlinePoint> outline;
    for (int t = 0; t < kTeeth; ++t) {
        double centre = t * 360.0 / kTeeth;
        outline.push_back({centre - kRootHalfAngle, false});
        outline.push_back({centre - kTipHalfAngle, true});
        outline.push_back({centre + kTipHalfAngle, true});
        outline.push_back({centre + kRootHalfAngle, false});
    }
    const int n = static_cast<int>(outline.size());

    XMesh mesh;
    mesh.material = {{1, 1, 1, 1}, 1.0f, {1, 1, 1}, {0, 0, 0}, "gear.jpg"};
    for (double side : {1.0, -1.0}) {
        const Vec3 up{0, float(side), 0};
        // The root 16-gon as a fan from its first corner.
        std::vector<Vec3> root;
        for (const OutlinePoint& p : outline)
            if (!p.tip) root.push_back(point(p, side));
        for (std::size_t i = 1; i + 1 < root.size(); ++i)
            triangle(mesh, root[0], root[i], root[i + 1], up);
        // One sloped quad per tooth.
        for (int t = 0; t < kTeeth; ++t) {
            Vec3 q[4];
            for (int k = 0; k < 4; ++k) q[k] = point(outline[4 * t + k], side);
            triangle(mesh, q[0], q[1], q[2], up);
            triangle(mesh, q[0], q[2], q[3], up);
        }
    }
    // The walls, one quad per outline edge, facing away from the axis.
    for (int i = 0; i < n; ++i) {
        const OutlinePoint& p0 = outline[i];
        const OutlinePoint& p1 = outline[(i + 1) % n];
        Vec3 a = point(p0, 1), b = point(p1, 1), c = point(p1, -1), d = point(p0, -1);
        // Outward is away from the axis at the edge's midpoint.
        Vec3 outward{(a[0] + b[0]) / 2, 0, (a[2] + b[2]) / 2};
        triangle(mesh, a, b, c, outward);
        triangle(mesh, a, c, d, outward);
    }
    // One MSZIP block: the body must stay within 32 KiB.
    const std::vector<std::uint8_t> file = xBinaryMeshFile(mesh);
    if (file.size() > 16 + 32768) {
        std::fprintf(stderr, "mesh body of %zu bytes needs more than one MSZIP block\n",
                     file.size() - 16);
        return {};
    }
    return tarvo::writers::packMszip(file, {});
}

} // namespace

int main(int argc, char** argv) {
    return runGenerator(argc, argv, makeGear);
}
