// The finish of the picture: darker towards the edges.
uniform sampler2D FrameSampler;

#ifdef TARVO_PIXEL
vec4 FramePS() {
    vec4 c = texture(FrameSampler, vTexCoord0.xy);
    vec2 q = 16.0 * vTexCoord0.xy - 8.0;
    float k = (q.x * q.x + q.y * q.y) / 500.0;
    return vec4(c.rgb - k, c.a);
}
#endif

/* effect
texture Frame;
sampler FrameSampler : register(s0) = sampler_state {
    Texture = <Frame>;
    MagFilter = LINEAR;
    MinFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = CLAMP;
    AddressV = CLAMP;
};

technique FrameShader {
    pass p0 { PixelShader = compile ps_2_0 FramePS(); }
}
*/
