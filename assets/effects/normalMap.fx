// Normal map from a height image: Sobel gradients of the colour, weighed per channel
// by `lightness`, turned into packed tangent-space normals.
uniform vec4 lightness;
uniform sampler2D BaseMapSampler;

#ifdef TARVO_PIXEL
const float texel = 1.0 / 256.0;

vec4 S(float i, float j) { return texture(BaseMapSampler, vTexCoord0.xy + vec2(i, j) * texel); }

vec4 NormalMapPS() {
    vec4 gx = S(-1.0, -1.0) + 2.0 * S(-1.0, 0.0) + S(-1.0, 1.0) - S(1.0, -1.0) -
              2.0 * S(1.0, 0.0) - S(1.0, 1.0);
    vec4 gy = S(-1.0, -1.0) + 2.0 * S(0.0, -1.0) + S(1.0, -1.0) - S(-1.0, 1.0) -
              2.0 * S(0.0, 1.0) - S(1.0, 1.0);
    vec3 n = normalize(vec3(dot(gx, lightness), dot(gy, lightness), 1.0));
    return vec4(0.5 * n + 0.5, 1.0);
}
#endif

/* effect
texture BaseMap;
sampler BaseMapSampler : register(s0) = sampler_state {
    Texture = <BaseMap>;
    MagFilter = LINEAR;
    MinFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

technique NormalMapShader {
    pass p0 { PixelShader = compile ps_2_0 NormalMapPS(); }
}
*/
