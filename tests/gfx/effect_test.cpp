// The four effects: names and types, and the arithmetic of every pass on small images,
// run through the passes of techniques/ with their own constants.
#include <array>
#include <cmath>

#include "gfx_fixture.h"
#include "platform/gfx/mesh.h"
#include "platform/gfx/render_target.h"
#include "platform/gfx/sprite.h"
#include "techniques/effect_library.h"
#include "techniques/full_screen_passes.h"
#include "techniques/graphics_resources.h"
#include "techniques/lit_box_pass.h"
#include "techniques/normal_map.h"

namespace tarvo::gfx::testing {
namespace {

using techniques::Effects;

class EffectTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        techniques::EffectFailure failure;
        ASSERT_TRUE(techniques::createEffects(device(), fx_, failure))
            << failure.caption << ": " << failure.text;
        r_.screenQuad = techniques::createScreenQuad(device());
    }
    void TearDown() override { techniques::releaseEffects(fx_); }

    void bind(RenderTarget& rt, Argb clear = 0) {
        device().setRenderTarget(0, rt.surface.get());
        device().setDepthStencilSurface(rt.depthSurface.get());
        device().clear(ClearTarget | ClearZBuffer, clear, 1.0f);
    }
    static Argb grey(int v, int a = 255) {
        return Argb(a) << 24 | Argb(v) << 16 | Argb(v) << 8 | Argb(v);
    }

    // Pass p0, p1 or p2 of DepthofField as the frame runs it, into a new size x size target.
    std::vector<Argb> depthOfField(unsigned pass, Texture* s0, Texture* s1, Texture* s2, int size) {
        RenderTarget rt;
        makeRenderTarget(device(), size, size, rt);
        bind(rt);
        EXPECT_TRUE(techniques::depthOfFieldPass(
            device(), r_, transforms_, {.pass = pass, .stage0 = s0, .stage1 = s1, .stage2 = s2},
            failure_));
        return device().readPixels(*rt.surface);
    }

    // Identity world, view and projection, as the lit box and depth passes read them.
    techniques::Transforms identityTransforms() {
        techniques::Transforms t{};
        matrixIdentity(&t.world), matrixIdentity(&t.view), matrixIdentity(&t.projection);
        return t;
    }

    techniques::GraphicsResources r_;
    Effects& fx_ = r_.effects;
    techniques::Transforms transforms_{};
    techniques::EffectFailure failure_;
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
        {fx_.depthofField.get(), "view_proj_matrix", ParameterType::Matrix4, -1},
        {fx_.depthofField.get(), "sampleDist0", ParameterType::FloatScalar, -1},
        {fx_.depthofField.get(), "sampleDist1", ParameterType::FloatScalar, -1},
        {fx_.depthofField.get(), "focus", ParameterType::FloatScalar, -1},
        {fx_.depthofField.get(), "range", ParameterType::FloatScalar, -1},
        {fx_.depthofField.get(), "RT", ParameterType::Sampler, 0},
        {fx_.depthofField.get(), "Blur", ParameterType::Sampler, 1},
        {fx_.depthofField.get(), "Distance", ParameterType::Sampler, 2},
        {fx_.bumpMapping.get(), "view_proj_matrix", ParameterType::Matrix4, -1},
        {fx_.bumpMapping.get(), "inv_view_matrix", ParameterType::Matrix4, -1},
        {fx_.bumpMapping.get(), "light_position", ParameterType::Vector4, -1},
        {fx_.bumpMapping.get(), "eye_position", ParameterType::Vector4, -1},
        {fx_.bumpMapping.get(), "ambient", ParameterType::Vector4, -1},
        {fx_.bumpMapping.get(), "diffuse", ParameterType::Vector4, -1},
        {fx_.bumpMapping.get(), "specular", ParameterType::Vector4, -1},
        {fx_.bumpMapping.get(), "Ka", ParameterType::FloatScalar, -1},
        {fx_.bumpMapping.get(), "Kd", ParameterType::FloatScalar, -1},
        {fx_.bumpMapping.get(), "Ks", ParameterType::FloatScalar, -1},
        {fx_.bumpMapping.get(), "specular_power", ParameterType::FloatScalar, -1},
        {fx_.bumpMapping.get(), "bumpiness", ParameterType::FloatScalar, -1},
        {fx_.bumpMapping.get(), "base_map", ParameterType::Sampler, 0},
        {fx_.bumpMapping.get(), "bump_map", ParameterType::Sampler, 1},
        {fx_.normalMap.get(), "BaseMap", ParameterType::Texture, -1},
        {fx_.normalMap.get(), "BaseMapSampler", ParameterType::Sampler, 0},
        {fx_.normalMap.get(), "lightness", ParameterType::Vector4, -1},
        {fx_.frameShader.get(), "Frame", ParameterType::Texture, -1},
        {fx_.frameShader.get(), "FrameSampler", ParameterType::Sampler, 0},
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

TEST_F(EffectTest, BlursReachAQuarterOfAPercentOfTheImage) {
    // One white texel in black, read by the thirteen taps of each blur: the taps lie within
    // 0.0025 of the centre, 2.5 texels of the 1024 scene target (pass p0, into 512) and 1.2
    // texels of a 512 blur target (p1). With linear filtering a texel reaches an output
    // whose taps come within one texel of it on both axes.
    struct Case {
        unsigned pass;
        int source;    // texels across the source
        double beyond; // source texels from the white one beyond which all stays dark
    };
    for (const Case& c : {Case{0, 1024, 4.0}, Case{1, 512, 3.0}}) {
        const int centre = c.source / 2;
        TexturePtr scene = makeTexture(c.source, c.source, [&](int x, int y) {
            return x == centre && y == centre ? 0xFFFFFFFFu : 0xFF000000u;
        });
        const auto out = depthOfField(c.pass, scene.get(), nullptr, nullptr, 512);
        const double texels = c.source / 512.0; // source texels per output pixel
        int litTwoAway = 0;                     // beyond the reach of the centre tap alone
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                const double d = std::hypot((x + 0.5) * texels - (centre + 0.5),
                                            (y + 0.5) * texels - (centre + 0.5));
                const int level = red(out[y * 512 + x]);
                if (d > c.beyond) {
                    ASSERT_EQ(level, 0) << c.pass << ": " << x << "," << y;
                }
                if (d >= 2.0 && level > 0) ++litTwoAway;
            }
        EXPECT_GT(litTwoAway, 0) << c.pass;
    }
}

// Each blur's radius to within a few percent: one white column of an image as wide as a
// target may be lights the output columns whose taps come within a texel of it. The
// kernel's taps reach from 0.840144 of the radius left of a pixel to 0.962340 right of it,
// so the light spreads 0.962340 r W columns (plus less than the one texel of the linear
// filter) to the left of the white column and 0.840144 r W to the right.
TEST_F(EffectTest, EachBlurSpreadsAsFarAsItsSampleDistance) {
    constexpr int kWidth = 16384;
    constexpr int kColumn = kWidth / 2;
    struct Case {
        unsigned pass;
        double radius; // texture-coordinate units: sampleDist0 for p0, sampleDist1 for p1
    };
    TexturePtr image =
        makeTexture(kWidth, 1, [](int x, int) { return x == kColumn ? 0xFFFFFFFFu : 0xFF000000u; });
    for (const Case& c : {Case{0, 0.0025}, Case{1, 0.0025}}) {
        RenderTarget rt;
        makeRenderTarget(device(), kWidth, 1, rt);
        bind(rt);
        ASSERT_TRUE(techniques::depthOfFieldPass(
            device(), r_, transforms_, {.pass = c.pass, .stage0 = image.get()}, failure_));
        const std::vector<Argb> out = device().readPixels(*rt.surface);
        int left = kColumn, right = kColumn;
        for (int x = 0; x < kWidth; ++x)
            if (red(out[x]) > 0) left = std::min(left, x), right = std::max(right, x);
        const double reachLeft = 0.962340 * c.radius * kWidth;
        const double reachRight = 0.840144 * c.radius * kWidth;
        EXPECT_GE(kColumn - left, reachLeft) << c.pass;
        EXPECT_LE(kColumn - left, reachLeft + 1.0) << c.pass;
        EXPECT_GE(right - kColumn, reachRight) << c.pass;
        EXPECT_LE(right - kColumn, reachRight + 1.0) << c.pass;
    }
}

TEST_F(EffectTest, CombineBlendsSharpAndBlurredByDistanceFromFocus) {
    TexturePtr sharp = makeTexture(8, 8, [](int, int) { return 0xFFC81E64u; }); // 200, 30, 100
    TexturePtr blur = makeTexture(8, 8, [](int, int) { return 0x80289650u; }); // 40, 150, 80, a 128
    struct Case {
        int depth;     // grey level of the depth image
        double weight; // of the blurred image
    };
    // The focus lies at depth 0.3 and the blur grows by 5 per unit of depth away from it.
    const Case cases[] = {
        {77, 0.01},  // depth 0.302, at the focus: the sharp image
        {0x66, 0.5}, // the depth target's clear colour 0.4: the mean
        {128, 1.0},  // 0.2 or more away: the blurred image
        {25, 1.0},   // likewise below
        {255, 1.0},
    };
    for (const Case& c : cases) {
        TexturePtr depth = makeTexture(8, 8, [&](int, int) { return grey(c.depth, 0); });
        const Argb out = depthOfField(2, sharp.get(), blur.get(), depth.get(), 8)[27];
        auto mix = [&](int s, int b) { return s + (b - s) * c.weight; };
        EXPECT_NEAR(red(out), mix(200, 40), 1.0) << c.depth;
        EXPECT_NEAR(green(out), mix(30, 150), 1.0) << c.depth;
        EXPECT_NEAR(blue(out), mix(100, 80), 1.0) << c.depth;
        EXPECT_NEAR(alpha(out), mix(255, 128), 1.0) << c.depth;
    }
}

class NormalMapTest : public EffectTest {
  protected:
    // The generation as the first frame runs it, from a 256 x 256 base map.
    std::vector<Argb> generate(const std::function<Argb(int, int)>& image) {
        r_.baseMap = makeTexture(256, 256, image);
        makeRenderTarget(device(), 256, 256, r_.normalMapTarget);
        r_.savedBackBuffer = device().getRenderTarget(0);
        r_.savedDepthSurface = device().getDepthStencilSurface();
        EXPECT_TRUE(techniques::generateNormalMap(device(), r_, failure_));
        EXPECT_EQ(device().getRenderTarget(0), r_.savedBackBuffer); // bound again
        return device().readPixels(*r_.normalMapTarget.surface);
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
    device().clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f);
    ASSERT_TRUE(techniques::framePass(device(), r_, transforms_, frame.get(), {}, failure_));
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

// A quad at z = 0.5 covering the target, clockwise on screen, in the tangent-frame
// layout; its normal is (0, 0, normalZ).
MeshPtr facingQuad(Device& device, float normalZ) {
    std::vector<TangentVertex> v = {
        {{-1, 1, 0.5f}, {0, 0, normalZ}, {0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{1, 1, 0.5f}, {0, 0, normalZ}, {1, 0}, {1, 0, 0}, {0, 1, 0}},
        {{-1, -1, 0.5f}, {0, 0, normalZ}, {0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, -1, 0.5f}, {0, 0, normalZ}, {1, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    std::vector<std::uint8_t> bytes(v.size() * sizeof(TangentVertex));
    std::memcpy(bytes.data(), v.data(), bytes.size());
    return std::make_shared<Mesh>(device, VertexFormat::TangentFrame, std::move(bytes),
                                  std::vector<std::uint16_t>{0, 1, 2, 1, 3, 2},
                                  std::vector<std::uint32_t>{0, 0});
}

// The lit box pass with its own lighting constants, drawing a quad that covers a 33 x 33
// target with identity transforms: at the centre the light and the eye lie straight along
// the quad's normal, so n.L = n.H = 1 for a flat normal map.
class BumpTest : public EffectTest {
  protected:
    // `facing`: the quad's normal points at the light; otherwise away from it.
    Argb centre(Argb base, Argb normalMap, bool facing = true) {
        RenderTarget rt;
        makeRenderTarget(device(), 33, 33, rt);
        bind(rt);
        r_.baseMap = makeTexture(1, 1, [&](int, int) { return base; });
        r_.normalMapTarget.texture = makeTexture(4, 4, [&](int, int) { return normalMap; });
        r_.litBoxMesh.mesh = facingQuad(device(), facing ? -1.0f : 1.0f);
        r_.litBoxMesh.materialCount = 1;
        r_.litBoxMesh.materials = std::make_unique<Material[]>(1);
        EXPECT_TRUE(techniques::litBoxPass(device(), r_, identityTransforms(), 0, failure_));
        return device().readPixels(*rt.surface)[16 * 33 + 16];
    }
};

TEST_F(BumpTest, AmbientDiffuseAndSpecularTermsAtTheBoxsConstants) {
    constexpr Argb flat = 0xFF8080FFu, tilted = 0xFFFF80FFu; // (0, 0, 1) and (1, 0, 1) packed
    struct Case {
        const char* what;
        Argb base, normalMap;
        bool facing;
        double r, g, b; // expected, 0..1
    };
    // ambient (0.92, 0.93, 0.93) x 0.4, diffuse (0.84, 0.86, 0.89) x 0.8 x n.L, specular
    // (1, 0.95, 0.67) x 0.8 x (n.H)^64; the normal map pulled half way to flat.
    const Case cases[] = {
        {"specular alone on black", 0xFF000000u, flat, true, 0.8, 0.76, 0.536},
        {"ambient alone, lit from behind", 0xFFFFFFFFu, flat, false, 0.368, 0.372, 0.372},
        {"all three on dark grey", 0xFF404040u, flat, true, 1.061, 1.026, 0.8081},
        // (0.5, 0, 1) normalised: n.L = n.H = 0.894; the specular peak is gone.
        {"a tilted normal, half bumped", 0xFF404040u, tilted, true, 0.2439, 0.2484, 0.2536},
    };
    for (const Case& c : cases) {
        const Argb p = centre(c.base, c.normalMap, c.facing);
        EXPECT_NEAR(red(p), std::min(c.r, 1.0) * 255, 2.0) << c.what;
        EXPECT_NEAR(green(p), std::min(c.g, 1.0) * 255, 2.0) << c.what;
        EXPECT_NEAR(blue(p), std::min(c.b, 1.0) * 255, 2.0) << c.what;
        EXPECT_EQ(alpha(p), 255) << c.what;
    }
}

TEST_F(EffectTest, DepthPassNestsTheEmptyBumpPassAndRestoresOnEnd) {
    RenderTarget rt;
    makeRenderTarget(device(), 8, 8, rt);
    bind(rt, grey(0x66, 0));
    r_.litBoxMesh.mesh = facingQuad(device(), -1.0f);
    r_.litBoxMesh.materialCount = 1;
    r_.litBoxMesh.materials = std::make_unique<Material[]>(1);
    Shader* vs = nullptr;
    Shader* ps = nullptr;
    const auto afterTheBox = [&] {
        // After the lit box: its empty pass kept the depth pass's shaders.
        vs = device().vertexShader();
        ps = device().pixelShader();
    };
    ASSERT_TRUE(techniques::depthPass(device(), r_, identityTransforms(), afterTheBox, failure_));
    EXPECT_NE(vs, nullptr);
    EXPECT_NE(ps, nullptr);
    EXPECT_EQ(device().vertexShader(), nullptr);
    EXPECT_EQ(device().pixelShader(), nullptr);
    // z / w = 0.5 on every channel.
    EXPECT_EQ(device().readPixels(*rt.surface)[27], grey(128, 128));
}

TEST_F(EffectTest, FrameSamplerStatesAreAppliedByThePassAndRestoredAtEnd) {
    device().setSamplerState(0, SamplerState::AddressU, AddressWrap);
    Effect& e = *fx_.frameShader;
    e.setTechnique("FrameShader");
    e.begin(nullptr, 0);
    e.beginPass(0);
    EXPECT_EQ(device().samplerState(0, SamplerState::AddressU), AddressClamp);
    EXPECT_EQ(device().samplerState(0, SamplerState::MagFilter), FilterLinear);
    e.endPass();
    e.end();
    EXPECT_EQ(device().samplerState(0, SamplerState::AddressU), AddressWrap);
    EXPECT_EQ(device().samplerState(0, SamplerState::MagFilter), FilterPoint);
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
    EXPECT_FALSE(techniques::createEffects(device(), effects, failure, withBrokenBumpMapping()));
    EXPECT_EQ(failure.caption, "D3DXCreateEffectFromFile - bumpMapping");
    EXPECT_NE(failure.text.find("undefinedThing"), std::string::npos) << failure.text;
    EXPECT_EQ(effects.bumpMapping, nullptr);
    EXPECT_EQ(effects.depthofField, nullptr); // never attempted

    auto missing = techniques::embeddedEffectSources();
    missing[2].reset();
    EXPECT_FALSE(techniques::createEffects(device(), effects, failure, missing));
    EXPECT_EQ(failure.caption, "D3DXCreateEffectFromFile - normalMap");
    EXPECT_EQ(failure.text, "Effect file not found");
    EXPECT_NE(effects.depthofField, nullptr);
    EXPECT_EQ(effects.frameShader, nullptr);
    techniques::releaseEffects(effects);
}

// Every pass routine whose technique cannot be selected (its effect built from a source
// with the technique renamed, or never built) stops before it draws and reports the
// message the shell shows.
TEST_F(EffectTest, EachPassReportsItsOwnMessageWhenItsTechniqueCannotBeSelected) {
    r_.baseMap = makeTexture(4, 4, [](int, int) { return 0xFF808080u; });
    makeRenderTarget(device(), 8, 8, r_.normalMapTarget);
    r_.savedBackBuffer = device().getRenderTarget(0);
    r_.savedDepthSurface = device().getDepthStencilSurface();
    r_.litBoxMesh.mesh = facingQuad(device(), -1.0f);
    r_.litBoxMesh.materialCount = 1;
    r_.litBoxMesh.materials = std::make_unique<Material[]>(1);
    TexturePtr image = makeTexture(8, 8, [](int, int) { return 0xFFFFFFFFu; });
    bool gearsDrawn = false;
    const auto gears = [&] { gearsDrawn = true; };

    using Pass = std::function<bool(techniques::EffectFailure&)>;
    struct Case {
        const char* what;
        int source;            // of the effect: its entry in the embedded sources
        const char* technique; // renamed in that source; null: the effect is not built
        Pass pass;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"blur", 1, "DepthofField",
         [&](auto& f) {
             return techniques::depthOfFieldPass(device(), r_, transforms_,
                                                 {.pass = 0, .stage0 = image.get()}, f);
         },
         "Error", "SetTechnique"},
        {"depth", 1, "DepthofField",
         [&](auto& f) {
             return techniques::depthPass(device(), r_, identityTransforms(), gears, f);
         },
         "Error", "SetTechnique"},
        {"lit box", 0, "SpecularBumpMapping",
         [&](auto& f) { return techniques::litBoxPass(device(), r_, identityTransforms(), 0, f); },
         "Error", "SpecularBumpMapping - SetTechnique"},
        {"lit box inside the depth pass", 0, "SpecularBumpMapping",
         [&](auto& f) {
             return techniques::depthPass(device(), r_, identityTransforms(), gears, f);
         },
         "Error", "SpecularBumpMapping - SetTechnique"},
        {"normal map", 2, "NormalMapShader",
         [&](auto& f) { return techniques::generateNormalMap(device(), r_, f); },
         "Error - normalMap", "normalMap pass 0"},
        {"vignette", 3, "FrameShader",
         [&](auto& f) {
             return techniques::framePass(device(), r_, transforms_, image.get(), {}, f);
         },
         "Error - frameShader", "frameShader"},
        {"vignette, effect never built", 3, nullptr,
         [&](auto& f) {
             return techniques::framePass(device(), r_, transforms_, image.get(), {}, f);
         },
         "Error - frameShader", "frameShader"},
    };
    const auto members = std::array{&Effects::bumpMapping, &Effects::depthofField,
                                    &Effects::normalMap, &Effects::frameShader};
    for (const Case& c : cases) {
        std::unique_ptr<Effect>& effect = fx_.*members[c.source];
        std::unique_ptr<Effect> kept = std::move(effect);
        if (c.technique) {
            std::string source(*techniques::embeddedEffectSources()[c.source]);
            const std::string name = std::string("technique ") + c.technique;
            source.replace(source.find(name), name.size(), "technique Renamed");
            std::string errors;
            effect = Effect::create(device(), source, errors);
            ASSERT_NE(effect, nullptr) << errors;
        }
        RenderTarget rt;
        makeRenderTarget(device(), 8, 8, rt);
        bind(rt, 0xFF102030);
        gearsDrawn = false;
        techniques::EffectFailure failure;
        EXPECT_FALSE(c.pass(failure)) << c.what;
        EXPECT_EQ(failure.text, c.text) << c.what;
        EXPECT_EQ(failure.caption, c.caption) << c.what;
        EXPECT_FALSE(gearsDrawn) << c.what;
        for (Argb p : device().readPixels(*rt.surface)) ASSERT_EQ(p, 0xFF102030u) << c.what;
        EXPECT_EQ(device().pixelShader(), nullptr) << c.what; // nothing left begun
        effect = std::move(kept);
    }
}

} // namespace
} // namespace tarvo::gfx::testing
