// Depth of field: two 13-tap blurs, the blend of sharp and blurred by depth, and the
// depth image itself.
uniform mat4 view_proj_matrix; // world * view * projection, handed over transposed
uniform float sampleDist0;     // blur radius of p0, texture-coordinate units
uniform float sampleDist1;     // blur radius of p1
uniform float focus;           // depth that stays sharp
uniform float range;           // blur growth per unit of depth away from focus
uniform sampler2D RT;
uniform sampler2D Blur;
uniform sampler2D Distance;

const vec2 samplesBlur[12] = vec2[12](
    vec2(-0.326212, -0.405805), vec2(-0.840144, -0.073580), vec2(-0.695914, 0.457137),
    vec2(-0.203345, 0.620716), vec2(0.962340, -0.194983), vec2(0.473434, -0.480026),
    vec2(0.519456, 0.767022), vec2(0.185461, -0.893124), vec2(0.507431, 0.064425),
    vec2(0.896420, 0.412458), vec2(-0.321940, -0.932615), vec2(-0.791559, -0.597705));

#ifdef TARVO_VERTEX
void mainRTVS() {
    vec4 c = view_proj_matrix * vec4(inPosition, 1.0);
    tarvoPosition = c;
    vTexCoord0 = c;
}
#endif

#ifdef TARVO_PIXEL
//