// The device: orientation of images and targets, culling, depth, clears, the colour key,
// the back buffer, and loss.
#include <stb/stb_image_write.h>

#include "gfx_fixture.h"
#include "platform/gfx/image.h"
#include "platform/gfx/render_target.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/sprite.h"

namespace tarvo::gfx::testing {
namespace {

// Adds helpers that bind a test target, draw a texture full-screen and draw thick lines on top of
// the GfxTest fixture.
class DeviceTest : public GfxTest {
  protected:
    // Colour slot 0 and the target's own depth surface are bound together, so depth tests use this
    // target's depth buffer and not whatever was bound before.
    void bind(RenderTarget& rt) {
        device().setRenderTarget(0, rt.surface.get());
        device().setDepthStencilSurface(rt.depthSurface.get());
    }
    // The unlit screen quad textured with `texture` into `rt`, read back.
    std::vector<Argb> drawTextureInto(Texture* texture, RenderTarget& rt) {
        bind(rt);
        // Lighting is switched off so the drawn colour can be compared exactly with the texels.
        device().setRenderState(RenderState::Lighting, 0);
        device().setTexture(0, texture);
        drawScreenQuad();
        return device().readPixels(*rt.surface);
    }
    // A band `width` pixels thick centred on the segment from `a` to `b`.
    void band(float width, Vector2 a, Vector2 b, Argb colour) {
        // A new Line per call; its width is in pixels.
        Line line(device());
        line.setWidth(width);
        const Vector2 points[2] = {a, b};
        line.draw(points, 2, colour);
    }
};

TEST_F(DeviceTest, ClearWritesTheArgbColourIntoTheBoundTarget) {
    RenderTarget rt;
    makeRenderTarget(device(), 8, 8, rt);
    bind(rt);
    // The clear colour carries alpha 0x80, and each pixel must come back unchanged, alpha
    // included.
    device().clear(ClearTarget | ClearZBuffer, 0x80336699, 1.0f);
    for (Argb c : device().readPixels(*rt.surface)) ASSERT_EQ(c, 0x80336699u);
}

TEST_F(DeviceTest, ImageTopLeftTexelLandsInTheTargetsTopLeftPixel) {
    // Red top left, green top right, blue bottom left, white bottom right.
    TexturePtr image = makeTexture(2, 2, [](int x, int y) {
        // Indexed [y][x], so row 0 of the table is the image's top.
        static const Argb c[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
        return c[y][x];
    });
    RenderTarget rt;
    makeRenderTarget(device(), 4, 4, rt);
    // The 2x2 image fills a 4x4 target. Index is y * 4 + x, so p[3] is (3, 0), p[12] is (0, 3) and
    // p[15] the bottom right.
    const auto p = drawTextureInto(image.get(), rt);
    EXPECT_EQ(p[0], 0xFFFF0000u); // row 0 is the top
    EXPECT_EQ(p[3], 0xFF00FF00u);
    EXPECT_EQ(p[12], 0xFF0000FFu);
    EXPECT_EQ(p[15], 0xFFFFFFFFu);

    // The target read as a texture keeps its top left at (0, 0).
    RenderTarget second;
    makeRenderTarget(device(), 4, 4, second);
    // If a target stored bottom-up were sampled as top-down, the blue and white bottom row would
    // land at q[0].
    const auto q = drawTextureInto(rt.texture.get(), second);
    EXPECT_EQ(q[0], 0xFFFF0000u);
    EXPECT_EQ(q[15], 0xFFFFFFFFu);
}

TEST_F(DeviceTest, ClockwiseTrianglesSurviveTheDefaultCullingAndCounterClockwiseOnesDoNot) {
    struct V {
        // Eight floats, 32 bytes, matching XyzNormalTex1 and the stride given to setStreamSource.
        float x, y, z, nx, ny, nz, u, v;
    };
    // Screen space, y up: left top, right top, left bottom is clockwise on screen.
    const V clockwise[3] = {{-640, 360, 0, 0, 0, 1, 0, 0},
                            {640, 360, 0, 0, 0, 1, 0, 0},
                            {-640, -360, 0, 0, 0, 1, 0, 0}};
    // Swapping the second and third vertices reverses the winding but covers the same area.
    const V counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    for (const V* tri : {clockwise, counter}) {
        RenderTarget rt;
        makeRenderTarget(device(), 4, 4, rt);
        bind(rt);
        device().clear(ClearTarget | ClearZBuffer, 0, 1.0f);
        VertexBufferPtr vb =
            device().createVertexBuffer(sizeof clockwise, VertexFormat::XyzNormalTex1);
        std::memcpy(vb->lock(), tri, sizeof clockwise);
        vb->unlock();
        Matrix ortho, id;
        // A 1280x720 orthographic projection with depth 0 to 1 puts (-640, 360) at the target's
        // top-left corner.
        matrixOrthoLH(&ortho, 1280, 720, 0, 1);
        matrixIdentity(&id);
        device().setTransform(TransformState::Projection, ortho);
        device().setTransform(TransformState::View, id);
        device().setTransform(TransformState::World, id);
        device().setRenderState(RenderState::Lighting, 0);
        device().setFvf(VertexFormat::XyzNormalTex1);
        device().setStreamSource(0, vb.get(), 0, 32);
        // The triangle covers the top-left half, so pixel 0 is inside it; drawn it must be opaque
        // white, culled it keeps the clear colour 0.
        device().drawPrimitive(PrimitiveType::TriangleList, 0, 1);
        const Argb topLeft = device().readPixels(*rt.surface)[0];
        EXPECT_EQ(topLeft, tri == clockwise ? 0xFFFFFFFFu : 0u);
    }
}

TEST_F(DeviceTest, DepthRunsFromZeroToOneAndTheNearerSurfaceWins) {
    RenderTarget rt;
    makeRenderTarget(device(), 4, 4, rt);
    bind(rt);
    device().clear(ClearTarget | ClearZBuffer, 0, 1.0f);
    device().setRenderState(RenderState::Lighting, 0);
    // The depth buffer was just cleared to 1.0, so the first quad passes and later ones are
    // compared with it.
    device().setRenderState(RenderState::ZEnable, 1);
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    Matrix ortho, id;
    matrixOrthoLH(&ortho, 1280, 720, 0, 1);
    matrixIdentity(&id);
    device().setTransform(TransformState::Projection, ortho);
    device().setTransform(TransformState::View, id);
    device().setTransform(TransformState::World, id);
    // A quad over the whole target at depth z, textured with a 1x1 texture of `colour`, drawn as a
    // two-triangle strip in the order top left, top right, bottom left, bottom right.
    auto quadAt = [&](float z, Argb colour) {
        const V q[4] = {{-640, 360, z, 0, 0, 1, 0, 0},
                        {640, 360, z, 0, 0, 1, 0, 0},
                        {-640, -360, z, 0, 0, 1, 0, 0},
                        {640, -360, z, 0, 0, 1, 0, 0}};
        VertexBufferPtr vb = device().createVertexBuffer(sizeof q, VertexFormat::XyzNormalTex1);
        std::memcpy(vb->lock(), q, sizeof q);
        vb->unlock();
        TexturePtr t = makeTexture(1, 1, [&](int, int) { return colour; });
        device().setTexture(0, t.get());
        device().setFvf(VertexFormat::XyzNormalTex1);
        device().setStreamSource(0, vb.get(), 0, 32);
        device().drawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
    };
    quadAt(0.25f, 0xFFFF0000);
    // Pixel 5 is (1, 1) of the 4x4 target, inside every quad. The farther 0.75 quad fails against
    // the stored 0.25, so red stays.
    quadAt(0.75f, 0xFF00FF00); // behind: rejected
    EXPECT_EQ(device().readPixels(*rt.surface)[5], 0xFFFF0000u);
    // Depth 0 beats the stored 0.25 and is not clipped at the near plane.
    quadAt(0.0f, 0xFF0000FF); // depth 0 is the nearest, still inside the clip volume
    EXPECT_EQ(device().readPixels(*rt.surface)[5], 0xFF0000FFu);
    quadAt(1.5f, 0xFFFFFFFF); // beyond the far plane: clipped
    EXPECT_EQ(device().readPixels(*rt.surface)[5], 0xFF0000FFu);
}

// stb may call the writer several times, so each chunk is appended; the row stride is w * 4 bytes
// of RGBA.
std::vector<std::uint8_t> encodePng(int w, int h, const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(context);
            o->insert(o->end(), static_cast<std::uint8_t*>(data),
                      static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

TEST_F(DeviceTest, ColourKeyTurnsOpaqueBlackIntoTransparentBlackOnly) {
    // Opaque black, almost black, transparent black, opaque white.
    const std::vector<std::uint8_t> rgba = {0, 0, 0, 255, 1,   0,   0,   255,
                                            0, 0, 0, 0,   255, 255, 255, 255};
    const auto png = encodePng(4, 1, rgba);
    // The key 0xFF000000 matches only exact opaque black. (1, 0, 0, 255) differs by one in red and
    // stays opaque, and transparent black is already alpha 0.
    const auto keyed = decodeImage(png.data(), png.size(), 4, 1, 0xFF000000);
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 1,   0,   0,   255,
                                                0, 0, 0, 0, 255, 255, 255, 255};
    EXPECT_EQ(keyed, expected);
    // With key 0 the decode must return the source bytes as they were.
    EXPECT_EQ(decodeImage(png.data(), png.size(), 4, 1, 0), rgba); // no key

    // Through a texture and a draw with alpha kept.
    TexturePtr t =
        createTextureFromFileInMemory(device(), png.data(), png.size(), 4, 1, 0xFF000000);
    ASSERT_NE(t, nullptr);
    RenderTarget rt;
    makeRenderTarget(device(), 4, 4, rt);
    const auto p = drawTextureInto(t.get(), rt);
    // The 4-wide image spans the target, so column 0 is the keyed black, whose zero alpha survives
    // the draw, and column 3 is white.
    EXPECT_EQ(p[0], 0x00000000u);
    EXPECT_EQ(p[3], 0xFFFFFFFFu);
}

TEST_F(DeviceTest, ImagesAreScaledToTheRequestedSizeAndBadDataIsRefused) {
    const auto png = encodePng(2, 2, std::vector<std::uint8_t>(16, 200));
    // 2x2 scaled to 8x8 gives 8 * 8 * 4 bytes; the source is uniformly 200, so any filter must
    // keep 200.
    const auto scaled = decodeImage(png.data(), png.size(), 8, 8, 0);
    ASSERT_EQ(scaled.size(), 8u * 8 * 4);
    EXPECT_EQ(scaled[0], 200);
    const std::uint8_t junk[] = {1, 2, 3, 4, 5};
    // Bytes that are no image give nullptr, not an empty texture.
    EXPECT_EQ(createTextureFromFileInMemory(device(), junk, sizeof junk, 4, 4, 0), nullptr);
}

TEST_F(DeviceTest, ShrinkingAnImageWeighsEverySourceTexelItCovers) {
    // Columns 255, 0, 0, 255 repeated: the texels nearest each output centre are the
    // dark ones, the texels around them bright; a filter that covers the source area
    // sees both.
    std::vector<std::uint8_t> rgba;
    for (int x = 0; x < 8; ++x) {
        // Columns run 255, 0, 0, 255, 255, 0, 0, 255. Each output pixel covers four of them,
        // averaging 127.5, while the two texels at its centre are both 0. The 60 to 195 bounds
        // accept an averaging filter and reject one that reads only the centre.
        const std::uint8_t v = (x % 4 == 0 || x % 4 == 3) ? 255 : 0;
        rgba.insert(rgba.end(), {v, v, v, 255});
    }
    const auto png = encodePng(8, 1, rgba);
    const auto shrunk = decodeImage(png.data(), png.size(), 2, 1, 0);
    ASSERT_EQ(shrunk.size(), 2u * 4);
    for (int x = 0; x < 2; ++x) {
        EXPECT_GT(shrunk[x * 4], 60) << "column " << x;
        EXPECT_LT(shrunk[x * 4], 195) << "column " << x;
        EXPECT_EQ(shrunk[x * 4 + 3], 255) << "column " << x;
    }
}

TEST_F(DeviceTest, BackBufferIs1280x720AndPresentsWithoutDisturbingIt) {
    SurfacePtr back = device().getRenderTarget(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width(), 1280);
    EXPECT_EQ(back->height(), 720);
    ASSERT_NE(device().getDepthStencilSurface(), nullptr);
    // The back buffer's depth surface is 16 bits.
    EXPECT_EQ(device().getDepthStencilSurface()->bits(), 16);
    device().clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f);
    device().present();
    // Present must leave the back buffer's content in place rather than discarding it.
    EXPECT_EQ(device().readPixels(*back)[0], 0xFF000000u);
}

TEST_F(DeviceTest, PresentShowsTheBackBufferUprightInTheWindow) {
    // A red band over the top quarter of the back buffer.
    device().clear(ClearTarget | ClearZBuffer, 0xFF0000FF, 1.0f);
    // A band 360 pixels thick centred on y = 0 covers rows 0 to 180, the top quarter of 720; its
    // upper half falls outside the target.
    band(360, {0, 0}, {1280, 0}, 0xFFFF0000);
    device().present();
    int w = 0, h = 0;
    const auto window = device().readWindow(w, h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    // Samples one twentieth of the height in from the top and from the bottom, centre column, with
    // alpha masked. The clear colour 0xFF0000FF is blue in ARGB.
    EXPECT_EQ(window[std::size_t(h / 20) * w + w / 2] & 0xFFFFFF, 0xFF0000u);     // top: red
    EXPECT_EQ(window[std::size_t(h - 1 - h / 20) * w + w / 2] & 0xFFFFFF, 0xFFu); // bottom: blue
}

TEST_F(DeviceTest, PresentAtTheBackBuffersSizeCopiesEveryPixelUnchanged) {
    // Single-pixel detail that any filtering would smear: a diagonal of thin bands.
    device().clear(ClearTarget | ClearZBuffer, 0xFF203040, 1.0f);
    Line line(device());
    line.setWidth(1);
    for (int i = 0; i < 64; ++i) {
        const Vector2 band[2] = {{float(i * 20), 0}, {float(i * 20 + 400), 720}};
        line.draw(band, 2, 0xFF000000u | (0x010307u * std::uint32_t(i * 4)));
    }
    device().present();
    int w = 0, h = 0;
    const auto window = device().readWindow(w, h);
    // At any other window size present scales, so exact equality cannot be expected.
    if (w != 1280 || h != 720) GTEST_SKIP() << "the window is " << w << "x" << h;
    EXPECT_EQ(window, device().readPixels(*device().getRenderTarget(0)));
}

TEST_F(DeviceTest, PresentScalesTheBackBufferToAWindowOfAnotherSize) {
    // Red up to column 640, blue from 641, a green band over the top quarter. Window
    // pixel 320 samples between columns 640 and 641 at half the size.
    device().clear(ClearTarget | ClearZBuffer, 0xFF0000FF, 1.0f);
    band(720, {0, 360}, {641, 360}, 0xFFFF0000);
    band(360, {0, 0}, {1280, 0}, 0xFF00FF00);
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    int oldW = 0, oldH = 0;
    SDL_GetWindowSize(window, &oldW, &oldH);
    // The window system may refuse the size or give a different drawable size; then the old size
    // is restored and the test skipped.
    SDL_SetWindowSize(window, 640, 360);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w != 640 || h != 360) {
        SDL_SetWindowSize(window, oldW, oldH);
        GTEST_SKIP() << "the window stays " << w << "x" << h;
    }
    device().present();
    const auto shown = device().readWindow(w, h);
    // The size is restored before any assertion, so a failure does not leave the window halved.
    SDL_SetWindowSize(window, oldW, oldH);
    ASSERT_EQ(shown.size(), std::size_t(640) * 360);
    const auto at = [&](int x, int y) { return shown[std::size_t(y) * 640 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(160, 20), 0x00FF00u);  // top band
    EXPECT_EQ(at(160, 300), 0xFF0000u); // left
    EXPECT_EQ(at(480, 300), 0x0000FFu); // right
    // Window column 319 maps to source columns near 638 to 640, all red.
    EXPECT_EQ(at(319, 300), 0xFF0000u);
    // Filtered across the red/blue edge: half of each.
    const Argb edge = at(320, 300);
    // Allows one step of rounding of the half-and-half mix, 127.5.
    EXPECT_NEAR(int(edge >> 16), 128, 1);
    EXPECT_EQ(edge >> 8 & 0xFF, 0u);
    EXPECT_NEAR(int(edge & 0xFF), 128, 1);
}

TEST_F(DeviceTest, PresentWithoutTheWindowLeavesTheWindowAsItWas) {
    device().clear(ClearTarget | ClearZBuffer, 0xFFFF0000, 1.0f);
    device().present();
    int w = 0, h = 0;
    const auto red = device().readWindow(w, h);
    // Present now leaves the window alone, though the back buffer becomes blue.
    device().setPresentToWindow(false);
    device().clear(ClearTarget | ClearZBuffer, 0xFF0000FF, 1.0f);
    device().present();
    EXPECT_EQ(device().readWindow(w, h), red);
    EXPECT_EQ(device().readPixels(*device().getRenderTarget(0))[0], 0xFF0000FFu);
    device().setPresentToWindow(true);
    device().present();
    // With window output back on, the same blue back buffer reaches the window.
    EXPECT_EQ(device().readWindow(w, h)[0] & 0xFFFFFF, 0xFFu);
}

TEST_F(DeviceTest, ReadingIntoAKeptBufferGivesTheSamePixelsAtTheSurfacesSize) {
    RenderTarget small, large;
    makeRenderTarget(device(), 4, 2, small);
    makeRenderTarget(device(), 16, 8, large);
    bind(large);
    device().clear(ClearTarget | ClearZBuffer, 0x11223344, 1.0f);
    bind(small);
    device().clear(ClearTarget | ClearZBuffer, 0xC0FFEE01, 1.0f);
    std::vector<Argb> buffer;
    for (RenderTarget* rt : {&large, &small, &large}) {
        // The overload fills a kept buffer; the order large, small, large makes it shrink and grow
        // again, and each time it must hold exactly width * height pixels.
        device().readPixels(*rt->surface, buffer);
        EXPECT_EQ(buffer, device().readPixels(*rt->surface));
        EXPECT_EQ(buffer.size(), std::size_t(rt->surface->width()) * rt->surface->height());
    }
    // The last read is the large target, cleared to 0x11223344.
    EXPECT_EQ(buffer.front(), 0x11223344u);
}

TEST_F(DeviceTest, SpriteDrawsInPixelsWithAlphaBlendingAndRestoresState) {
    TexturePtr image = makeTexture(2, 2, [](int, int) { return 0xFFFFFFFF; });
    RenderTarget rt;
    makeRenderTarget(device(), 8, 8, rt);
    bind(rt);
    device().clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f);
    Sprite sprite(device());
    ASSERT_TRUE(sprite.begin(kSpriteAlphaBlend));
    const Vector3 at{2, 4, 0};
    // Half-transparent white over black.
    sprite.draw(image.get(), nullptr, nullptr, &at, 0x80FFFFFF);
    sprite.end();
    const auto p = device().readPixels(*rt.surface);
    // Alpha is masked because the destination alpha after blending is not under test.
    EXPECT_EQ(p[4 * 8 + 2] & 0xFFFFFF, 0x808080u) << std::hex << p[4 * 8 + 2];
    EXPECT_EQ(p[5 * 8 + 3] & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(p[4 * 8 + 1], 0xFF000000u); // left of the sprite
    EXPECT_EQ(p[3 * 8 + 2], 0xFF000000u); // above it
    // After end the blend state is off again and lighting is back on.
    EXPECT_EQ(device().renderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(device().renderState(RenderState::Lighting), 1u);
}

TEST_F(DeviceTest, LineDrawsABandOfItsWidthCentredOnTheSegment) {
    SurfacePtr back = device().getRenderTarget(0);
    device().clear(ClearTarget | ClearZBuffer, 0xFFFFFFFF, 1.0f);
    Line line(device());
    // A width of 100 puts 50 pixels on each side of y = 0, so rows 0 to 49 turn black and row 50
    // stays white.
    line.setWidth(100);
    const Vector2 top[2] = {{0, 0}, {1280, 0}};
    line.begin();
    line.draw(top, 2, 0xFF000000);
    line.end();
    const auto p = device().readPixels(*back);
    EXPECT_EQ(p[49 * 1280 + 640], 0xFF000000u); // within 50 pixels of the segment
    EXPECT_EQ(p[50 * 1280 + 640], 0xFFFFFFFFu); // beyond
}

TEST_F(DeviceTest, LossIsReportedUntilTheDeviceIsReset) {
    EXPECT_EQ(device().testCooperativeLevel(), CooperativeLevel::Ok);
    device().forceLost(true);
    EXPECT_EQ(device().testCooperativeLevel(), CooperativeLevel::DeviceLost);
    device().forceLost(false);
    // Clearing the forced loss does not recover by itself; the device reports it needs a reset
    // until reset is called.
    EXPECT_EQ(device().testCooperativeLevel(), CooperativeLevel::DeviceNotReset);
    device().reset(PresentDesc{});
    EXPECT_EQ(device().testCooperativeLevel(), CooperativeLevel::Ok);
}

TEST_F(DeviceTest, ResetRestoresTheDefaultStatesAndANewBackBuffer) {
    SurfacePtr before = device().getRenderTarget(0);
    device().setRenderState(RenderState::ZEnable, 0);
    device().setSamplerState(0, SamplerState::MinFilter, FilterLinear);
    device().reset(PresentDesc{});
    // Reset gives a new back-buffer surface, not the old one.
    EXPECT_NE(device().getRenderTarget(0), before);
    EXPECT_EQ(device().renderState(RenderState::ZEnable), 1u); // automatic depth buffer
    EXPECT_EQ(device().renderState(RenderState::Lighting), 1u);
    // Point filtering and wrap addressing return on every sampler, sampler 1 included.
    EXPECT_EQ(device().samplerState(0, SamplerState::MinFilter), FilterPoint);
    EXPECT_EQ(device().samplerState(1, SamplerState::AddressU), AddressWrap);
}

// A program keeps its uniforms from draw to draw: the fixed-function stage sends a value
// only when it changes, and the picture follows every change, also after another
// program has drawn in between.
TEST_F(DeviceTest, UniformsAreSentOnlyWhenTheirValuesChange) {
    TexturePtr grey = makeTexture(1, 1, [](int, int) { return 0xFF808080u; });
    // A null pixel shader selects the fixed-function stage.
    Shader* const fixed = nullptr;
    std::string log;
    std::unique_ptr<Shader> red =
        Shader::compile(device(), ShaderStage::Pixel,
                        "vec4 redPS() { return vec4(1.0, 0.0, 0.0, 1.0); }", "redPS", log);
    ASSERT_NE(red, nullptr) << log;
    RenderTarget rt;
    makeRenderTarget(device(), 4, 4, rt);
    bind(rt);
    device().clear(ClearTarget | ClearZBuffer, 0, 1.0f);
    Material material;
    // White ambient and diffuse material. The expected colours follow ambient times texture: 0x40
    // * 0x80 / 255 is about 0x20, and with no texture the ambient 0x80 shows as is.
    material.ambient = {1, 1, 1, 1};
    material.diffuse = {1, 1, 1, 1};
    device().setMaterial(material);
    Matrix shifted;
    // Shifted a quarter in x, the quad still covers pixel 5, so the colour stays while the world
    // matrix must be sent again.
    matrixTranslation(&shifted, 0.25f, 0.0f, 0.0f);
    // One quad over the whole target, drawn by every step with the state it leaves.
    VertexBufferPtr quad = makeScreenQuad();
    setScreenTransforms();

    struct Step {
        const char* what;
        std::function<void()> change;
        Shader* pixel;
        int sent; // -1: not counted (the program may hold anything from earlier tests)
        Argb colour;
    };
    const Step steps[] = {
        {"first draw", [&] { device().setRenderState(RenderState::Ambient, 0xFF404040); }, fixed,
         -1, 0xFF202020},
        {"the same state again", [] {}, fixed, 0, 0xFF202020},
        {"another ambient colour",
         [&] { device().setRenderState(RenderState::Ambient, 0xFF808080); }, fixed, 1, 0xFF404040},
        {"no texture", [&] { device().setTexture(0, nullptr); }, fixed, 1, 0xFF808080},
        {"another world", [&] { device().setTransform(TransformState::World, shifted); }, fixed, 1,
         0xFF808080},
        {"another program", [] {}, red.get(), -1, 0xFFFF0000},
        {"the fixed stage again", [] {}, fixed, 0, 0xFF808080},
        {"the texture again", [&] { device().setTexture(0, grey.get()); }, fixed, 1, 0xFF404040},
    };
    // The texture and lighting are set once before the loop; each step then changes only its own
    // piece of state.
    device().setTexture(0, grey.get());
    device().setRenderState(RenderState::Lighting, 1);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        device().setPixelShader(step.pixel);
        // Only the uniforms sent by this one draw are counted.
        const std::size_t before = device().uniformsSent();
        device().drawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
        if (step.sent >= 0) {
            EXPECT_EQ(device().uniformsSent() - before, std::size_t(step.sent));
        }
        EXPECT_EQ(device().readPixels(*rt.surface)[5], step.colour);
    }
    // Back to the fixed stage for the tests that follow.
    device().setPixelShader(nullptr);
}

} // namespace
} // namespace tarvo::gfx::testing
