// The matrix functions and the world transform, camera and screen set-up.
#include <cmath>

#include "gfx_fixture.h"
#include "techniques/transforms.h"

namespace tarvo::gfx::testing {
namespace {

using techniques::Transforms;

constexpr float pi = 3.14159265f;

Vector4 apply(const Vector3& p, const Matrix& m) {
    return transformCoord4(p, m);
}

TEST(MatrixTest, RotationsFollowTheLeftHandedRowVectorConvention) {
    struct Case {
        Matrix* (*rotate)(Matrix*, float);
        Vector3 in, out;
    };
    // A quarter turn about each axis, clockwise when looking along the axis towards the origin.
    const Case cases[] = {{matrixRotationX, {0, 1, 0}, {0, 0, 1}},
                          {matrixRotationY, {0, 0, 1}, {1, 0, 0}},
                          {matrixRotationZ, {1, 0, 0}, {0, 1, 0}}};
    for (const Case& c : cases) {
        Matrix m;
        c.rotate(&m, pi / 2);
        const Vector4 r = apply(c.in, m);
        EXPECT_NEAR(r.x, c.out.x, 1e-6);
        EXPECT_NEAR(r.y, c.out.y, 1e-6);
        EXPECT_NEAR(r.z, c.out.z, 1e-6);
        EXPECT_FLOAT_EQ(r.w, 1);
    }
}

TEST(MatrixTest, InverseUndoesAProductAndRejectsASingularMatrix) {
    Matrix a, b, m, inv, id;
    matrixRotationY(&a, 0.7f);
    matrixTranslation(&b, 3, -2, 5);
    matrixMultiply(&m, &a, &b);
    ASSERT_NE(matrixInverse(&inv, nullptr, &m), nullptr);
    matrixMultiply(&id, &m, &inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(id.m[i][j], i == j ? 1 : 0, 1e-5);
    Matrix zero{};
    float det = 1;
    EXPECT_EQ(matrixInverse(&inv, &det, &zero), nullptr);
    EXPECT_EQ(det, 0);
}

TEST(MatrixTest, PerspectiveMapsNearToDepthZeroAndFarToOne) {
    Matrix p;
    matrixPerspectiveFovLH(&p, pi / 4, 16.0f / 9, 1, 1000);
    const Vector4 n = apply({0, 0, 1}, p), f = apply({0, 0, 1000}, p);
    EXPECT_NEAR(n.z / n.w, 0, 1e-6);
    EXPECT_NEAR(f.z / f.w, 1, 1e-6);
    // The top of the field of view at distance 1 is y = tan(fov / 2).
    const Vector4 top = apply({0, std::tan(pi / 8), 1}, p);
    EXPECT_NEAR(top.y / top.w, 1, 1e-5);
}

TEST(MatrixTest, OrthoMapsTheScreenRectangleToClipSpace) {
    Matrix o;
    matrixOrthoLH(&o, 1280, 720, 0, 1);
    const Vector4 corner = apply({640, 360, 1}, o);
    EXPECT_FLOAT_EQ(corner.x, 1);
    EXPECT_FLOAT_EQ(corner.y, 1);
    EXPECT_FLOAT_EQ(corner.z, 1);
    EXPECT_FLOAT_EQ(apply({-640, -360, 0}, o).x, -1);
}

class TransformsTest : public GfxTest {};

TEST_F(TransformsTest, WorldTransformRotatesScalesThenTranslates) {
    Transforms t;
    struct Case {
        float rx, tx, scale;
        Vector3 in, out;
    };
    const Case cases[] = {{pi / 2, 0, 1, {0, 1, 0}, {0, 0, 1}}, // rotation about X
                          {0, 1, 2, {1, 0, 0}, {3, 0, 0}}};     // scale before translation
    for (const Case& c : cases) {
        techniques::worldTransform(device(), t, {.rotationX = c.rx, .x = c.tx, .scale = c.scale});
        const Vector4 r = apply(c.in, t.world);
        EXPECT_NEAR(r.x, c.out.x, 1e-6);
        EXPECT_NEAR(r.y, c.out.y, 1e-6);
        EXPECT_NEAR(r.z, c.out.z, 1e-6);
        EXPECT_EQ(std::memcmp(&device().transform(TransformState::World), &t.world, sizeof(Matrix)),
                  0);
    }
}

TEST_F(TransformsTest, WorldIsRxRyRzST) {
    // Row vectors: a point turns about X, then Y, then Z, is scaled, then moved.
    struct Case {
        float rx, ry, rz, scale;
        Vector3 move;
        float world[4][4];
    };
    const Case cases[] = {
        // x -> x -> -z -> -z; y -> z -> x -> y; z -> -y -> -y -> x
        {pi / 2,
         pi / 2,
         pi / 2,
         2,
         {1, 2, 3},
         {{0, 0, -2, 0}, {0, 2, 0, 0}, {2, 0, 0, 0}, {1, 2, 3, 1}}},
        // X before Y: x -> x -> -z; y -> z -> x; z -> -y -> -y
        {pi / 2,
         pi / 2,
         0,
         1,
         {0, 0, 0},
         {{0, 0, -1, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}},
        // Y before Z: x -> -z -> -z; y -> y -> -x; z -> x -> y; the move is not scaled
        {0,
         pi / 2,
         pi / 2,
         3,
         {4, 0, 0},
         {{0, 0, -3, 0}, {-3, 0, 0, 0}, {0, 3, 0, 0}, {4, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        Transforms t;
        techniques::worldTransform(device(), t,
                                   {.rotationX = c.rx,
                                    .rotationY = c.ry,
                                    .rotationZ = c.rz,
                                    .x = c.move.x,
                                    .y = c.move.y,
                                    .z = c.move.z,
                                    .scale = c.scale});
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(t.world.m[i][j], c.world[i][j], 1e-6) << i << "," << j;
    }
}

TEST_F(TransformsTest, CameraSetsProjectionAndViewAndKeepsThem) {
    Transforms t;
    techniques::camera(device(), t,
                       {.eye = {0, 0, -1}, .target = {0, 0, 0}, .fieldOfViewDegrees = 45});
    Matrix expected;
    matrixPerspectiveFovLH(&expected, 0.78539819f, 1.7777778f, 1, 1000);
    EXPECT_EQ(std::memcmp(&expected, &t.projection, sizeof(Matrix)), 0);
    EXPECT_EQ(
        std::memcmp(&device().transform(TransformState::Projection), &t.projection, sizeof(Matrix)),
        0);
    // The eye sits at z = -1: the origin is one unit ahead.
    const Vector4 origin = apply({0, 0, 0}, t.view);
    EXPECT_NEAR(origin.z, 1, 1e-6);
    const Matrix view = t.view, projection = t.projection;

    // A full-screen pass: screen set-up, identity world.
    techniques::screenSetUp(device(), t);
    techniques::worldTransform(device(), t, {});
    Matrix identity;
    matrixIdentity(&identity);
    EXPECT_EQ(std::memcmp(&identity, &t.world, sizeof(Matrix)), 0);
    EXPECT_EQ(std::memcmp(&view, &t.view, sizeof(Matrix)), 0);
    EXPECT_EQ(std::memcmp(&projection, &t.projection, sizeof(Matrix)), 0);
    EXPECT_EQ(std::memcmp(&device().transform(TransformState::Projection), &t.screenProjection,
                          sizeof(Matrix)),
              0);
    EXPECT_EQ(std::memcmp(&device().transform(TransformState::View), &identity, sizeof(Matrix)), 0);
}

} // namespace
} // namespace tarvo::gfx::testing
