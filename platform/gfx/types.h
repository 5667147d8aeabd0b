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
    zEnable,
    zWriteEnable,
    lighting,
    alphaBlendEnable,
    srcBlend,
    destBlend,
    cullMode,
    ambient, // global ambient colour, ARGB
    count
};

enum Blend : std::uint32_t { blendZero = 1, blendOne = 2, blendSrcAlpha = 5, blendInvSrcAlpha = 6 };
enum Cull : std::uint32_t { cullNone = 1, cullClockwise = 2, cullCounterClockwise = 3 };

enum class SamplerState : int { magFilter, minFilter, mipFilter, addressU, addressV, count };
enum TextureFilter : std::uint32_t { filterNone = 0, filterPoint = 1, filterLinear = 2 };
enum TextureAddress : std::uint32_t { addressWrap = 1, addressMirror = 2, addressClamp = 3 };

enum class TransformState : int { world, view, projection };

enum ClearFlags : std::uint32_t { clearTarget = 1, clearZBuffer = 2, clearStencil = 4 };

enum class PrimitiveType : std::uint32_t { triangleList = 4, triangleStrip = 5 };

// Vertex layouts the demo draws.
enum class VertexFormat : std::uint32_t {
    none = 0,
    xyzNormalTex1 = 0x112,  // position, normal, one texture coordinate pair: 32 bytes
    tangentFrame = 0x10000, // position, normal, uv, tangent, binormal: 56 bytes
    screen = 0x10001,       // sprite and line: position, colour (4 floats), uv: 36 bytes
};
unsigned vertexStride(VertexFormat format);

inline constexpr int stageCount = 3; // texture stages the demo uses

} // namespace tarvo::gfx
