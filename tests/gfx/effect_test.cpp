// The four effects: names and types, and the arithmetic of every pass on small images.
#include <cmath>

#include "gfx_fixture.h"
#include "platform/gfx/mesh.h"
#include "platform/gfx/render_target.h"
#include "platform/gfx/sprite.h"
#include "techniques/effect_library.h"

namespace tarvo::gfx::testing {
namespace {

using techniques::Effects;

class EffectTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        techniques::EffectFailure failure;
        ASSERT_TRUE(
            techniques::buildEffects(device(), techniques::embeddedEffectSources(), fx_, failure))
            << failure.caption << ": " << failure.text;
    }
    void TearDown() override { techniques::releaseEffects(fx_); }

    void bind(RenderTarget& rt, Argb clear = 0) {
        device().setRenderTarget(0, rt.surface.get());
        device().setDepthStencilSurface(rt.depthSurface.get());
        device().clear(clearTarget | clearZBuffer, clear, 1.0f);
    }
    static Argb grey(int v, int a = 255) {
        return Argb(a) << 24 | Argb(v) << 16 | Argb(v) << 8 | Argb(v);
    }

    // Pass p0, p1 or p2 of DepthofField over the screen quad, as the post passes run it.
    std::vector<Argb> depthOfField(unsigned pass, Texture* s0, Texture* s1, Texture* s2, int size,
                                   float sampleDist = 0.0025f, float focus = 0.3f) {
        RenderTarget rt;
        makeRenderTarget(device(), size, size, rt);
        bind(rt);
        device().setTexture(0, s0), device().setTexture(1, s1), device().setTexture(2, s2);
        device().setRenderState(RenderState::lighting, 0);
        device().setSamplerState(0, SamplerState::magFilter, filterLinear);
        device().setSamplerState(0, SamplerState::minFilter, filterLinear);
        device().setSamplerState(0, SamplerState::addressU, addressClamp);
        device().setSamplerState(0, SamplerState::addressV, addressClamp);
        device().setRenderState(RenderState::alphaBlendEnable, 0);
        Effect& e = *fx_.depthofField;
        EXPECT_TRUE(e.setTechnique("DepthofField"));
        e.begin(nullptr, 0);
        e.setFloat("sampleDist0", sampleDist);
        e.setFloat("sampleDist1", sampleDist);
        e.setFloat("focus", focus);
        e.setFloat("range", 5.0f);
        e.beginPass(pass);
        drawScreenQuad();
        e.endPass();
        e.end();
        return device().readPixels(*rt.surface);
    }

    Effects fx_;
};

TEST_F(EffectTest, TechniquesPassesShadersAndParametersAreAsNamed) {
    auto entries = [](const std::vector<Effect::PassInfo>& passes) {
        std::string s;
        for (const auto& p : passes)
            s += p.name + ":" + p.vertexEntry + "/" + p.vertexProfile + "," + p.pixelEntry + "/" +
                 p.pixelProfile + ";";
        return s;
    };
    EXPECT_EQ(fx_.bumpMapping->techniqueNames(), std::vector<std::string>{"SpecularBumpMapping"});
    EXPECT_EQ(entries(fx_.bumpMapping->passes("SpecularBumpMapping")),
              "p0:MainVS/vs_2_0,MainPS/ps_2_0;p1:/,/;");
    EXPECT_EQ(entries(fx_.depthofField->passes("DepthofField")),
              "p0:/,mainBlur0/ps_2_0;p1:/,mainBlur1/ps_2_0;p2:/,mainDOF/ps_2_0;"
              "p3:mainRTVS/vs_2_0,mainRTPS/ps_2_0;");
    EXPECT_EQ(entries(fx_.normalMap->passes("NormalMapShader")), "p0:/,NormalMapPS/ps_2_0;");
    EXPECT_EQ(entries(fx_.frameShader->passes("FrameShader")), "p0:/,FramePS/ps_2_0;");

    struct Param {
        Effect* effect;
        const char* name;
        ParameterType type;
        int reg;
    };
    const Param params[] = {
        {fx_.depthofField.get(), "view_proj_matrix", ParameterType::matrix4, -1},
        {fx_.depthofField.get(), "sampleDist0", ParameterType::floatScalar, -1},
        {fx_.depthofField.get(), "sampleDist1", ParameterType::floatScalar, -1},
        {fx_.depthofField.get(), "focus", ParameterType::floatScalar, -1},
        {fx_.depthofField.get(), "range", ParameterType::floatScalar, -1},
        {fx_.depthofField.get(), "RT", ParameterType::sampler, 0},
        {fx_.depthofField.get(), "Blur", ParameterType::sampler, 1},
        {fx_.depthofField.get(), "Distance", ParameterType::sampler, 2},
        {fx_.bumpMapping.get(), "view_proj_matrix", ParameterType::matrix4, -1},
        {fx_.bumpMapping.get(), "inv_view_matrix", ParameterType::matrix4, -1},
        {fx_.bumpMapping.get(), "light_position", ParameterType::vector4, -1},
        {fx_.bumpMapping.get(), "eye_position", ParameterType::vector4, -1},
        {fx_.bumpMapping.get(), "ambient", ParameterType::vector4, -1},
        {fx_.bumpMapping.get(), "diffuse", ParameterType::vector4, -1},
        {fx_.bumpMapping.get(), "specular", ParameterType::vector4, -1},
        {fx_.bumpMapping.get(), "Ka", ParameterType::floatScalar, -1},
        {fx_.bumpMapping.get(), "Kd", ParameterType::floatScalar, -1},
        {fx_.bumpMapping.get(), "Ks", ParameterType::floatScalar, -1},
        {fx_.bumpMapping.get(), "specular_power", ParameterType::floatScalar, -1},
        {fx_.bumpMapping.get(), "bumpiness", ParameterType::floatScalar, -1},
        {fx_.bumpMapping.get(), "base_map", ParameterType::sampler, 0},
        {fx_.bumpMapping.get(), "bump_map", ParameterType::sampler, 1},
        {fx_.normalMap.get(), "BaseMap", ParameterType::texture, -1},
        {fx_.normalMap.get(), "BaseMapSampler", ParameterType::sampler, 0},
        {fx_.normalMap.get(), "lightness", ParameterType::vector4, -1},
        {fx_.frameShader.get(), "Frame", ParameterType::texture, -1},
        {fx_.frameShader.get(), "FrameSampler", ParameterType::sampler, 0},
    };
    for (const Param& p : params) {
        ParameterType type;
        ASSERT_TRUE(p.effect->parameterType(p.name, type)) << p.name;
        EXPECT_EQ(type, p.type) << p.name;
        EXPECT_EQ(p.effect->samplerRegister(p.name), p.reg) << p.name;
    }
    EXPECT_FALSE(fx_.frameShader->setFloat("nothing", 1.0f));
    EXPECT_FALSE(fx_.frameShader->setTechnique("Nothing"));
}

TEST_F(EffectTest, BlurOfAUniformImageIsTheSameImage) {
    TexturePtr scene = makeTexture(64, 64, [](int, int) { return 0x40C08020u; });
    for (unsigned pass : {0u, 1u})
        for (Argb c : depthOfField(pass, scene.get(), nullptr, nullptr, 32))
            ASSERT_EQ(c, 0x40C08020u);
}

TEST_F(EffectTest, BlurWithRadiusZeroReturnsTheUnblurredImage) {
    TexturePtr scene =
        makeTexture(16, 16, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; });
    const auto out = depthOfField(0, scene.get(), nullptr, nullptr, 16, 0.0f);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(out[y * 16 + x], (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
}

TEST_F(EffectTest, BlurAveragesThirteenTaps) {
    // One white texel in black: a wide radius leaves 1/13 of it at the centre.
    TexturePtr scene = makeTexture(
        64, 64, [](int x, int y) { return x == 32 && y == 32 ? 0xFFFFFFFFu : 0xFF000000u; });
    const auto out = depthOfField(0, scene.get(), nullptr, nullptr, 64, 0.25f);
    EXPECT_NEAR(red(out[32 * 64 + 32]), 255.0 / 13, 1.0);
}

TEST_F(EffectTest, CombineBlendsSharpAndBlurredByDistanceFromFocus) {
    TexturePtr sharp = makeTexture(8, 8, [](int, int) { return 0xFFC81E64u; }); // 200, 30, 100
    TexturePtr blur = makeTexture(8, 8, [](int, int) { return 0x80289650u; }); // 40, 150, 80, a 128
    struct Case {
        int depth; // grey level of the depth image
        float focus;
        double weight; // of the blurred image
    };
    const Case cases[] = {
        {77, 77 / 255.0f, 0.0}, // depth at focus: the sharp image
        {0x66, 0.3f, 0.5},      // the clear colour 0.4 with focus 0.3: the mean
        {128, 0.3f, 1.0},       // 0.2 or more away: the blurred image
        {25, 0.3f, 1.0},        // likewise below
        {255, 0.3f, 1.0},
    };
    for (const Case& c : cases) {
        TexturePtr depth = makeTexture(8, 8, [&](int, int) { return grey(c.depth, 0); });
        const Argb out =
            depthOfField(2, sharp.get(), blur.get(), depth.get(), 8, 0.0025f, c.focus)[27];
        auto mix = [&](int s, int b) { return s + (b - s) * c.weight; };
        EXPECT_NEAR(red(out), mix(200, 40), 1.0) << c.depth;
        EXPECT_NEAR(green(out), mix(30, 150), 1.0) << c.depth;
        EXPECT_NEAR(blue(out), mix(100, 80), 1.0) << c.depth;
        EXPECT_NEAR(alpha(out), mix(255, 128), 1.0) << c.depth;
    }
}

class NormalMapTest : public EffectTest {
  protected:
    // The generation as the first frame runs it: a sprite drawn inside the pass.
    std::vector<Argb> generate(const std::function<Argb(int, int)>& image) {
        TexturePtr base = makeTexture(256, 256, image);
        RenderTarget rt;
        makeRenderTarget(device(), 256, 256, rt);
        bind(rt);
        Sprite sprite(device());
        Effect& e = *fx_.normalMap;
        EXPECT_TRUE(e.setTechnique("NormalMapShader"));
        e.begin(nullptr, 0);
        e.setVector("lightness", {0.3f, 0.3f, 0.3f, 0.0f});
        e.setTexture("BaseMap", base.get());
        sprite.begin(spriteAlphaBlend);
        e.beginPass(0);
        const Rect source{0, 0, 256, 256};
        const Vector3 origin{0, 0, 0};
        sprite.draw(base.get(), &source, nullptr, &origin, 0xFFFFFFFF);
        sprite.end();
        e.endPass();
        e.end();
        return device().readPixels(*rt.surface);
    }
};

TEST_F(NormalMapTest, AUniformImageGivesFlatNormals) {
    for (Argb c : generate([](int, int) { return 0xFF5A7D32u; })) {
        ASSERT_NEAR(red(c), 127.5, 1.0);
        ASSERT_NEAR(green(c), 127.5, 1.0);
        ASSERT_EQ(blue(c), 255);
        ASSERT_EQ(alpha(c), 255);
    }
}

TEST_F(NormalMapTest, StepsTiltTheNormalAlongTheGradient) {
    struct Case {
        int bright, dark; // grey levels left (or top) and right (or bottom) of the step
        double across, z; // expected packed components
    };
    // sx = 0.36 for a step of 0.1 and 3.6 for a step of 1.0.
    const Case cases[] = {{153, 127, 0.669, 0.970}, {255, 0, 0.982, 0.634}};
    for (const Case& c : cases) {
        const auto vertical =
            generate([&](int x, int) { return grey(x < 128 ? c.bright : c.dark); });
        for (int x : {127, 128}) {
            const Argb p = vertical[100 * 256 + x];
            EXPECT_NEAR(red(p) / 255.0, c.across, 2.5 / 255) << c.bright;
            EXPECT_NEAR(green(p), 127.5, 1.0);
            EXPECT_NEAR(blue(p) / 255.0, c.z, 2.5 / 255);
        }
        EXPECT_EQ(blue(vertical[100 * 256 + 20]), 255);  // far from the step
        EXPECT_EQ(blue(vertical[100 * 256 + 255]), 255); // the border clamps to itself
        // The upper row minus the lower row: a brighter top tilts green.
        const auto horizontal =
            generate([&](int, int y) { return grey(y < 128 ? c.bright : c.dark); });
        const Argb p = horizontal[127 * 256 + 100];
        EXPECT_NEAR(green(p) / 255.0, c.across, 2.5 / 255);
        EXPECT_NEAR(red(p), 127.5, 1.0);
    }
}

TEST_F(EffectTest, FrameShaderDarkensTowardsTheEdgesOnly) {
    TexturePtr frame = makeTexture(512, 512, [](int, int) { return 0xFFC8C8C8u; }); // 200
    device().setTexture(0, frame.get());
    device().setRenderState(RenderState::zEnable, 0);
    device().setRenderState(RenderState::lighting, 0);
    device().setSamplerState(0, SamplerState::magFilter, filterLinear);
    device().setSamplerState(0, SamplerState::minFilter, filterLinear);
    device().setSamplerState(0, SamplerState::addressU, addressClamp);
    device().setSamplerState(0, SamplerState::addressV, addressClamp);
    device().clear(clearTarget | clearZBuffer, 0xFF000000, 1.0f);
    Effect& e = *fx_.frameShader;
    ASSERT_TRUE(
        techniques::selectTechnique(fx_, &e, "FrameShader", "Error - frameShader", "frameShader"));
    e.begin(nullptr, 0);
    e.setTexture("Frame", frame.get());
    e.beginPass(0);
    drawScreenQuad();
    e.endPass();
    e.end();
    const auto p = device().readPixels(*device().getRenderTarget(0));
    auto at = [&](int x, int y) { return p[std::size_t(y) * 1280 + x]; };
    struct Case {
        int x, y;
        double darken;
    };
    const Case cases[] = {{640, 360, 0.0},   {0, 360, 0.128}, {1279, 360, 0.128}, {640, 0, 0.128},
                          {640, 719, 0.128}, {0, 0, 0.256},   {1279, 719, 0.256}};
    for (const Case& c : cases) {
        EXPECT_NEAR(red(at(c.x, c.y)), 200 - c.darken * 255, 1.5) << c.x << "," << c.y;
        EXPECT_NEAR(blue(at(c.x, c.y)), 200 - c.darken * 255, 1.5);
        EXPECT_EQ(alpha(at(c.x, c.y)), 255);
    }
}

// A quad facing the viewer in the tangent-frame layout, covering the target.
MeshPtr facingQuad(Device& device) {
    std::vector<TangentVertex> v = {
        {{-1, 1, 0.5f}, {0, 0, -1}, {0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{1, 1, 0.5f}, {0, 0, -1}, {1, 0}, {1, 0, 0}, {0, 1, 0}},
        {{-1, -1, 0.5f}, {0, 0, -1}, {0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, -1, 0.5f}, {0, 0, -1}, {1, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    std::vector<std::uint8_t> bytes(v.size() * sizeof(TangentVertex));
    std::memcpy(bytes.data(), v.data(), bytes.size());
    return std::make_shared<Mesh>(device, VertexFormat::tangentFrame, std::move(bytes),
                                  std::vector<std::uint16_t>{0, 1, 2, 1, 3, 2},
                                  std::vector<std::uint32_t>{0, 0});
}

class BumpTest : public EffectTest {
  protected:
    std::vector<Argb> light(float bumpiness, Texture* bumpMap, float lightZ, float ka, float kd) {
        RenderTarget rt;
        makeRenderTarget(device(), 33, 33, rt);
        bind(rt);
        TexturePtr base = makeTexture(1, 1, [](int, int) { return 0xFFFFFFFFu; });
        device().setTexture(0, base.get());
        device().setTexture(1, bumpMap);
        device().setRenderState(RenderState::zEnable, 1);
        MeshPtr quad = facingQuad(device());
        Matrix id;
        matrixIdentity(&id);
        Effect& e = *fx_.bumpMapping;
        techniques::selectTechnique(fx_, &e, "SpecularBumpMapping", "Error",
                                    "SpecularBumpMapping - SetTechnique");
        e.begin(nullptr, 0);
        e.setMatrixTranspose("view_proj_matrix", id);
        e.setMatrixTranspose("inv_view_matrix", id);
        e.setVector("light_position", {0, 0, lightZ, 0});
        e.setVector("eye_position", {0, 0, 10 * lightZ, 0});
        e.setVector("ambient", {0.92f, 0.93f, 0.93f, 1});
        e.setVector("diffuse", {0.84f, 0.86f, 0.89f, 1});
        e.setVector("specular", {1.0f, 0.95f, 0.67f, 1});
        e.setVector("Ka", {ka, 0, 0, 0});
        e.setVector("Kd", {kd, 0, 0, 0});
        e.setVector("Ks", {0.8f, 0, 0, 0});
        e.setVector("specular_power", {64, 0, 0, 0});
        e.setVector("bumpiness", {bumpiness, 0, 0, 0});
        e.beginPass(0);
        quad->drawSubset(0);
        e.endPass();
        e.end();
        return device().readPixels(*rt.surface);
    }
};

TEST_F(BumpTest, SpecularPeaksAtKsTimesSpecularAndVanishesBehind) {
    TexturePtr flat = makeTexture(4, 4, [](int, int) { return 0xFF8080FFu; });
    const Argb centre = light(0.5f, flat.get(), -1, 0, 0)[16 * 33 + 16];
    EXPECT_NEAR(red(centre), 0.8 * 255, 2.0);
    EXPECT_NEAR(green(centre), 0.8 * 0.95 * 255, 2.0);
    EXPECT_NEAR(blue(centre), 0.8 * 0.67 * 255, 2.0);
    EXPECT_EQ(alpha(centre), 255);
    // Light and eye behind the surface: n.L and n.H below 0, no light at all.
    EXPECT_EQ(light(0.5f, flat.get(), 1, 0, 0)[16 * 33 + 16], 0xFF000000u);
}

TEST_F(BumpTest, AmbientAndDiffuseTermsAddUp) {
    TexturePtr flat = makeTexture(4, 4, [](int, int) { return 0xFF8080FFu; });
    const Argb c = light(0.0f, flat.get(), -1, 0.4f, 0.8f)[16 * 33 + 16];
    // White base, n.L = 1: ambient * 0.4 + diffuse * 0.8 + specular * 0.8, clamped.
    EXPECT_EQ(red(c), 255);
    EXPECT_NEAR(blue(light(0.0f, flat.get(), -1, 0.4f, 0.0f)[16 * 33 + 16]),
                (0.93 * 0.4 + 0.67 * 0.8) * 255, 2.0);
}

TEST_F(BumpTest, BumpinessZeroIgnoresTheNormalMap) {
    TexturePtr flat = makeTexture(4, 4, [](int, int) { return 0xFF8080FFu; });
    TexturePtr rough = makeTexture(4, 4, [](int x, int y) {
        return 0xFF000000u | Argb(x * 60) << 16 | Argb(y * 70) << 8 | 0x40;
    });
    EXPECT_EQ(light(0.0f, flat.get(), -1, 0.4f, 0.8f), light(0.0f, rough.get(), -1, 0.4f, 0.8f));
    EXPECT_NE(light(1.0f, flat.get(), -1, 0.4f, 0.3f), light(1.0f, rough.get(), -1, 0.4f, 0.3f));
}

TEST_F(EffectTest, DepthPassNestsTheEmptyBumpPassAndRestoresOnEnd) {
    RenderTarget rt;
    makeRenderTarget(device(), 8, 8, rt);
    bind(rt, grey(0x66, 0));
    device().setRenderState(RenderState::zEnable, 1);
    MeshPtr quad = facingQuad(device());
    Matrix id;
    matrixIdentity(&id);
    Effect& dof = *fx_.depthofField;
    Effect& bump = *fx_.bumpMapping;
    ASSERT_TRUE(dof.setTechnique("DepthofField"));
    dof.begin(nullptr, 0);
    dof.setMatrixTranspose("view_proj_matrix", id);
    dof.beginPass(3);
    Shader* vs = device().vertexShader();
    Shader* ps = device().pixelShader();
    ASSERT_NE(vs, nullptr);
    ASSERT_TRUE(bump.setTechnique("SpecularBumpMapping"));
    bump.begin(nullptr, 0);
    bump.setMatrixTranspose("view_proj_matrix", id);
    bump.beginPass(1);
    EXPECT_EQ(device().vertexShader(), vs); // the empty pass keeps the depth pass's shaders
    quad->drawSubset(0);
    bump.endPass();
    bump.end();
    EXPECT_EQ(device().vertexShader(), vs);
    EXPECT_EQ(device().pixelShader(), ps);
    dof.endPass();
    dof.end();
    EXPECT_EQ(device().vertexShader(), nullptr);
    EXPECT_EQ(device().pixelShader(), nullptr);
    // z / w = 0.5 on every channel.
    EXPECT_EQ(device().readPixels(*rt.surface)[27], grey(128, 128));
}

TEST_F(EffectTest, FrameSamplerStatesAreAppliedByThePassAndRestoredAtEnd) {
    device().setSamplerState(0, SamplerState::addressU, addressWrap);
    Effect& e = *fx_.frameShader;
    e.setTechnique("FrameShader");
    e.begin(nullptr, 0);
    e.beginPass(0);
    EXPECT_EQ(device().samplerState(0, SamplerState::addressU), addressClamp);
    EXPECT_EQ(device().samplerState(0, SamplerState::magFilter), filterLinear);
    e.endPass();
    e.end();
    EXPECT_EQ(device().samplerState(0, SamplerState::addressU), addressWrap);
    EXPECT_EQ(device().samplerState(0, SamplerState::magFilter), filterPoint);
}

std::array<std::optional<std::string_view>, 4> withBrokenBumpMapping() {
    auto sources = techniques::embeddedEffectSources();
    sources[0] = "uniform float Ka;\nvec4 MainPS() { return undefinedThing; }\n"
                 "/* effect technique SpecularBumpMapping { pass p0 { PixelShader = compile ps_2_0 "
                 "MainPS(); } } */";
    return sources;
}

TEST_F(EffectTest, BuildFailureStopsAtTheFirstEffectWithTheCompilerLog) {
    Effects effects;
    techniques::EffectFailure failure;
    EXPECT_FALSE(techniques::buildEffects(device(), withBrokenBumpMapping(), effects, failure));
    EXPECT_EQ(failure.caption, "D3DXCreateEffectFromFile - bumpMapping");
    EXPECT_NE(failure.text.find("undefinedThing"), std::string::npos) << failure.text;
    EXPECT_EQ(effects.bumpMapping, nullptr);
    EXPECT_EQ(effects.depthofField, nullptr); // never attempted

    auto missing = techniques::embeddedEffectSources();
    missing[2].reset();
    EXPECT_FALSE(techniques::buildEffects(device(), missing, effects, failure));
    EXPECT_EQ(failure.caption, "D3DXCreateEffectFromFile - normalMap");
    EXPECT_EQ(failure.text, "Effect file not found");
    EXPECT_NE(effects.depthofField, nullptr);
    EXPECT_EQ(effects.frameShader, nullptr);
    techniques::releaseEffects(effects);
}

// The failure handler's calls, in order: "caption: text".
struct FailureLog {
    std::vector<std::string> lines;
    techniques::EffectFailureHandler handler() {
        return [this](const char* text, const char* caption) {
            lines.push_back(std::string(caption) + ": " + text);
        };
    }
};

TEST_F(EffectTest, BuildFailureHandsTheLogToTheHandlerOnce) {
    Effects effects;
    FailureLog log;
    EXPECT_FALSE(
        techniques::createEffects(device(), effects, log.handler(), withBrokenBumpMapping()));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("D3DXCreateEffectFromFile - bumpMapping: ", 0), 0u)
        << log.lines[0];
    EXPECT_NE(log.lines[0].find("undefinedThing"), std::string::npos) << log.lines[0];
    // A pass of an effect that was never built selects nothing and reports nothing more.
    EXPECT_FALSE(techniques::selectTechnique(effects, effects.bumpMapping.get(),
                                             "SpecularBumpMapping", "Error", "SetTechnique"));
    EXPECT_EQ(log.lines.size(), 1u);
    techniques::releaseEffects(effects);
}

TEST_F(EffectTest, UnselectableTechniqueHandsTheMessageToTheHandler) {
    Effects effects;
    FailureLog log;
    ASSERT_TRUE(techniques::createEffects(device(), effects, log.handler()));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(techniques::selectTechnique(effects, effects.frameShader.get(), "Missing",
                                             "Error - frameShader", "frameShader"));
    EXPECT_EQ(log.lines, std::vector<std::string>{"frameShader: Error - frameShader"});
    EXPECT_TRUE(techniques::selectTechnique(effects, effects.frameShader.get(), "FrameShader",
                                            "Error - frameShader", "frameShader"));
    EXPECT_EQ(log.lines.size(), 1u);
    techniques::releaseEffects(effects);
}

} // namespace
} // namespace tarvo::gfx::testing
