#pragma once
// Matrix functions with the D3DX definitions: row vectors (a point is multiplied on the
// left, v * M), left-handed coordinates, m[row][column] with the translation in row 3.
#include <cstdint>

namespace tarvo::gfx {

struct Vector2 {
    float x = 0, y = 0;
};
struct Vector3 {
    float x = 0, y = 0, z = 0;
};
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Matrix {
    float m[4][4] = {};
};

Matrix* matrixIdentity(Matrix* out);
Matrix* matrixRotationX(Matrix* out, float angle);
Matrix* matrixRotationY(Matrix* out, float angle);
Matrix* matrixRotationZ(Matrix* out, float angle);
Matrix* matrixScaling(Matrix* out, float sx, float sy, float sz);
Matrix* matrixTranslation(Matrix* out, float x, float y, float z);
// out = a * b; `out` may be `a` or `b`.
Matrix* matrixMultiply(Matrix* out, const Matrix* a, const Matrix* b);
Matrix* matrixTranspose(Matrix* out, const Matrix* m);
// Null when `m` is singular; `determinant` may be null.
Matrix* matrixInverse(Matrix* out, float* determinant, const Matrix* m);
Matrix* matrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zNear, float zFar);
Matrix* matrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up);
Matrix* matrixOrthoLH(Matrix* out, float width, float height, float zNear, float zFar);

// v * m with v = (x, y, z, 1), not divided by w.
Vector4 transformCoord4(const Vector3& v, const Matrix& m);
// v * m for a full four-component row vector.
Vector4 transform(const Vector4& v, const Matrix& m);

} // namespace tarvo::gfx
