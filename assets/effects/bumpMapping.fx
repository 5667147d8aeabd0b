// Specular bump mapping. The vertex stage brings the light and the eye into the
// tangent frame of each vertex; the pixel stage lights the normal map, pulled towards
// the flat normal by `bumpiness`, with ambient, diffuse and specular terms.
uniform mat4 view_proj_matrix; // world * view * projection, handed over transposed
uniform mat4 inv_view_matrix;  // inverse world, handed over transposed
uniform vec4 light_position;   // world space, w = 0
uniform vec4 eye_position;     // world space, w = 0
uniform vec4 ambient;
uniform vec4 diffuse;
uniform vec4 specular;
uniform float Ka;
uniform float Kd;
uniform float Ks;
uniform float specular_power;
uniform float bumpiness;
uniform sampler2D base_map;
uniform sampler2D bump_map; // tangent-space normals packed as 0.5 n + 0.5

#ifdef TARVO_VERTEX
vec3 toTangentSpace(vec3 v) { return vec3(dot(v, inTangent), dot(v, inBinormal), dot(v, inNormal)); }

void MainVS() {
    vec4 p = vec4(inPosition, 1.0);
    tarvoPosition = view_proj_matrix * p;
    vTexCoord0 = vec4(inTexCoord0, 0.0, 1.0);
    vec3 lightVector = toTangentSpace((inv_view_matrix * light_position).xyz - p.xyz);
    vec3 viewVector = toTangentSpace((inv_view_matrix * eye_position).xyz - p.xyz);
    vTexCoord1 = vec4(lightVector, 0.0);
    vTexCoord2 = vec4(lightVector + viewVector, 0.0); // half vector, normalised per pixel
}
#endif

#ifdef TARVO_PIXEL
vec4 MainPS() {
    vec3 base = texture(base_map, vTexCoord0.xy).rgb;
    vec3 n = texture(bump_map, vTexCoord0.xy).rgb;
    vec3 L = normalize(vTexCoord1.xyz);
    vec3 H = normalize(vTexCoord2.xyz);
    n = vec3(0.5, 0.5, 1.0) + (n - vec3(0.5, 0.5, 1.0)) * bumpiness;
    n = normalize(2.0 * n - 1.0);
    float nl = dot(n, L);
    float nh = dot(n, H);
    vec3 rgb = base * ambient.rgb * Ka + base * diffuse.rgb * Kd * max(0.0, nl) +
               specular.rgb * Ks * pow(max(0.0, nh), specular_power);
    return vec4(rgb, 1.0);
}
#endif

/* effect
sampler base_map : register(s0);
sampler bump_map : register(s1);

technique SpecularBumpMapping {
    pass p0 {
        VertexShader = compile vs_2_0 MainVS();
        PixelShader = compile ps_2_0 MainPS();
    }
    // No shaders: whatever pass is active around this one draws the mesh.
    pass p1 { }
}
*/
