#pragma once
// Device state values, numbered as Direct3D 9 numbers them where it has a number.
#include <cstdint>

namespace tarvo::gfx {

using Argb = std::uint32_t; // 0xAARRGGBB

struct ColourValue {
    float r = 0, g = 0, b = 0, a = 0;
};

// 68 bytes, field for field as Direct3D 9's material record.
struct Material {
    ColourValue diffuse, ambient, specular, emissive;
    float power = 0;
};
static_assert(sizeof(Material) == 68);

enum class RenderState : int {
    ZEnable,
    ZWriteEnable,
    Lighting,
    AlphaBlendEnable,
    SrcBlend,
    DestBlend,
    CullMode,
    Ambient, // global ambient colour, ARGB
    Count
};

enum Blend : std::uint32_t { BlendZero = 1, BlendOne = 2, BlendSrcAlpha = 5, BlendInvSrcAlpha = 6 };
enum Cull : std::uint32_t { CullNone = 1, CullClockwise = 2, CullCounterClockwise = 3 };

enum class SamplerState : int { MagFilter, MinFilter, MipFilter, AddressU, AddressV, Count };
enum TextureFilter : std::uint32_t { FilterNone = 0, FilterPoint = 1, FilterLinear = 2 };
enum TextureAddress : std::uint32_t { AddressWrap = 1, AddressMirror = 2, AddressClamp = 3 };

enum class TransformState : int { World, View, Projection };

enum ClearFlags : std::uint32_t { ClearTarget = 1, ClearZBuffer = 2, ClearStencil = 4 };

enum class PrimitiveType : std::uint32_t { TriangleList = 4, TriangleStrip = 5 };

// Vertex layouts the demo draws.
enum class VertexFormat : std::uint32_t {
    None = 0,
    XyzNormalTex1 = 0x112,  // position, normal, one texture coordinate pair: 32 bytes
    TangentFrame = 0x10000, // position, normal, uv, tangent, binormal: 56 bytes
    Screen = 0x10001,       // sprite and line: position, colour (4 floats), uv: 36 bytes
};
unsigned vertexStride(VertexFormat format);

inline constexpr int kStageCount = 3; // texture stages the demo uses

// The shape of a uniform's value: 1 to 4 floats, a 4x4 matrix of floats (row by row
// when transposed), or a sampler's texture unit.
enum class UniformKind { Float, Float2, Float3, Float4, Matrix4, Matrix4Transposed, Sampler };

} // namespace tarvo::gfx
