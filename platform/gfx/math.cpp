/*
 * Matrix helpers in the row-vector convention: transform computes v * M, translation sits in row
 * 3, and the view and projection builders are left-handed. Each builder writes into `out` and
 * returns it, so calls can be nested. Multiply and transpose fill a local matrix first, so `out`
 * may be one of the inputs. Inversion works by cofactors in double precision and fails on a zero
 * or non-finite determinant.
 */
#include "platform/gfx/math.h"

#include <cmath>

namespace tarvo::gfx {

Matrix* matrixIdentity(Matrix* out) {
    *out = Matrix{};
    for (int i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
    return out;
}

Matrix* matrixRotationX(Matrix* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    matrixIdentity(out);
    // For row vectors, row 1 becomes (0, c, s), so at 90 degrees the y axis (0,1,0) turns into
    // (0,0,1).
    out->m[1][1] = c;
    out->m[1][2] = s;
    out->m[2][1] = -s;
    out->m[2][2] = c;
    return out;
}

Matrix* matrixRotationY(Matrix* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    matrixIdentity(out);
    // Row 0 becomes (c, 0, -s), so at 90 degrees the x axis turns into (0,0,-1) and the z axis
    // into (1,0,0).
    out->m[0][0] = c;
    out->m[0][2] = -s;
    out->m[2][0] = s;
    out->m[2][2] = c;
    return out;
}

Matrix* matrixRotationZ(Matrix* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    matrixIdentity(out);
    // Row 0 becomes (c, s, 0), so at 90 degrees the x axis turns into the y axis.
    out->m[0][0] = c;
    out->m[0][1] = s;
    out->m[1][0] = -s;
    out->m[1][1] = c;
    return out;
}

Matrix* matrixScaling(Matrix* out, float sx, float sy, float sz) {
    *out = Matrix{};
    out->m[0][0] = sx;
    out->m[1][1] = sy;
    out->m[2][2] = sz;
    out->m[3][3] = 1.0f;
    return out;
}

Matrix* matrixTranslation(Matrix* out, float x, float y, float z) {
    matrixIdentity(out);
    // Row 3 is added to every point with w = 1: (1,2,3,1) times the translation by (10,0,0) gives
    // (11,2,3,1).
    out->m[3][0] = x;
    out->m[3][1] = y;
    out->m[3][2] = z;
    return out;
}

Matrix* matrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
    Matrix r;
    // Computes a * b, which for row vectors applies a first and then b.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] +
                        a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

Matrix* matrixTranspose(Matrix* out, const Matrix* m) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

Matrix* matrixInverse(Matrix* out, float* determinant, const Matrix* src) {
    // Cofactor expansion in double precision.
    double a[16], inv[16];
    for (int i = 0; i < 16; ++i) a[i] = src->m[i / 4][i % 4];
    // Each inv[i] is a signed cofactor placed in transposed position, so the array already holds
    // the adjugate in row-major order.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along row 0 of the source, using column 0 of the adjugate.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The determinant is reported even when inversion fails, and `out` is then left unchanged. For
    // example, scaling by 2 gives a determinant of 8 and an inverse that scales by 0.5.
    if (determinant) *determinant = static_cast<float>(det);
    if (det == 0.0 || !std::isfinite(det)) return nullptr;
    for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
    return out;
}

Matrix* matrixPerspectiveFovLH(Matrix* out, float fovY, float aspect, float zn, float zf) {
    // Cotangent of half the vertical field of view: a fov of pi/2 gives yScale 1, and an aspect of
    // 16/9 then gives xScale 0.5625.
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    const float xScale = yScale / aspect;
    *out = Matrix{};
    out->m[0][0] = xScale;
    out->m[1][1] = yScale;
    // After the divide by w = z, depth zn maps to 0 and zf to 1: at z = zf, (zf*zf - zn*zf)/(zf -
    // zn) = zf, and zf/zf = 1.
    out->m[2][2] = zf / (zf - zn);
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zn * zf / (zf - zn);
    return out;
}

namespace {
Vector3 sub(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 normalise(const Vector3& v) {
    const float len = std::sqrt(dot(v, v));
    // A zero vector is returned unchanged instead of dividing by zero.
    if (len == 0.0f) return v;
    return {v.x / len, v.y / len, v.z / len};
}
} // namespace

Matrix* matrixLookAtLH(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up) {
    const Vector3 z = normalise(sub(*at, *eye));
    // When `up` is parallel to the view direction the cross product is zero and normalise leaves
    // it zero.
    const Vector3 x = normalise(cross(*up, z));
    const Vector3 y = cross(z, x);
    *out = Matrix{};
    // The camera axes are stored as columns, so the rotation part is the transpose, and thus the
    // inverse, of the camera's orientation.
    out->m[0][0] = x.x, out->m[1][0] = x.y, out->m[2][0] = x.z;
    out->m[0][1] = y.x, out->m[1][1] = y.y, out->m[2][1] = y.z;
    out->m[0][2] = z.x, out->m[1][2] = z.y, out->m[2][2] = z.z;
    // Makes eye * view the origin: x·eye - x·eye = 0 for each axis.
    out->m[3][0] = -dot(x, *eye);
    out->m[3][1] = -dot(y, *eye);
    out->m[3][2] = -dot(z, *eye);
    out->m[3][3] = 1.0f;
    return out;
}

Matrix* matrixOrthoLH(Matrix* out, float w, float h, float zn, float zf) {
    *out = Matrix{};
    // Maps x from -w/2..w/2 onto -1..1; with w = 800, x = 400 gives 1.
    out->m[0][0] = 2.0f / w;
    out->m[1][1] = 2.0f / h;
    out->m[2][2] = 1.0f / (zf - zn);
    // Depth zn maps to 0 and zf to 1: at z = zf, (zf - zn)/(zf - zn) = 1.
    out->m[3][2] = zn / (zn - zf);
    out->m[3][3] = 1.0f;
    return out;
}

// Row vector times matrix, with no divide by w.
Vector4 transform(const Vector4& v, const Matrix& m) {
    Vector4 r;
    r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
    r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
    r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
    r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
    return r;
}

Vector4 transformCoord4(const Vector3& v, const Matrix& m) {
    // Uses w = 1 so that row 3's translation applies; the result keeps its w and is not divided by
    // it.
    return transform({v.x, v.y, v.z, 1.0f}, m);
}

} // namespace tarvo::gfx
