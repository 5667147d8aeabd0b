// Creating and releasing every graphics object around device resets: nothing leaks,
// every object is new after a reset, the embedded images load at their sizes.
#include "assets/asset_table.h"
#include "gfx_fixture.h"
#include "platform/gfx/image.h"
#include "platform/gfx/render_target.h"
#include "platform/gfx/sprite.h"
#include "techniques/effect_library.h"
#include "techniques/loaded_mesh.h"

namespace tarvo::gfx::testing {
namespace {

// Every object the resource routines make, in their order.
struct Resources {
    TexturePtr baseMap, title;
    SpritePtr sprite;
    // createAll sizes these 1024, then four at 512, then 256.
    RenderTarget targets[6];
    // These hold references to the device's own surfaces. releaseAll must drop them, or the live
    // count cannot return to idle.
    SurfacePtr savedBackBuffer;
    DepthSurfacePtr savedDepthSurface;
    techniques::LoadedMesh gear, litBox;
    techniques::Effects effects;
    LinePtr line;
};

// A missing asset gives null. The key 0xFF000000 turns opaque black pixels transparent, as
// EmbeddedImagesLoadAtTheirSizesWithTheColourKey checks.
TexturePtr imageAsset(Device& device, const char* name, int size) {
    const assets::Asset* a = assets::find(name);
    return a ? createTextureFromFileInMemory(device, a->data, a->size, size, size, 0xFF000000)
             : nullptr;
}

void createAll(Device& device, Resources& r) {
    r.baseMap = imageAsset(device, "basemap.jpg", 256);
    r.title = imageAsset(device, "title.png", 512);
    r.sprite = createSprite(device);
    const int sizes[6] = {1024, 512, 512, 512, 512, 256};
    for (int i = 0; i < 6; ++i) makeRenderTarget(device, sizes[i], sizes[i], r.targets[i]);
    // The surfaces are fetched after the targets exist, while the device's own back buffer is
    // still bound.
    r.savedBackBuffer = device.getRenderTarget(0);
    r.savedDepthSurface = device.getDepthStencilSurface();
    // Each failing load step adds a test failure, and loading goes on.
    auto fail = [](const char* text) { ADD_FAILURE() << text; };
    for (auto [mesh, name] : {std::pair{&r.gear, "gear.x"}, std::pair{&r.litBox, "litbox.x"}}) {
        const assets::Asset* a = assets::find(name);
        ASSERT_NE(a, nullptr);
        techniques::loadMesh(device, a->data, a->size, *mesh, fail);
    }
    techniques::EffectFailure failure;
    // The ASSERT returns only from createAll, so the line object is not created when effects fail.
    ASSERT_TRUE(
        techniques::buildEffects(device, techniques::embeddedEffectSources(), r.effects, failure))
        << failure.text;
    r.line = createLine(device);
}

// Each handle is reset or released. Release calls on empty handles do nothing, so releaseAll can
// run twice, as ReleasingWhatHoldsNothingIsSkipped shows.
void releaseAll(Resources& r) {
    r.baseMap.reset();
    r.title.reset();
    for (int i = 0; i < 5; ++i) releaseRenderTarget(r.targets[i]);
    r.savedBackBuffer.reset();
    r.savedDepthSurface.reset();
    releaseRenderTarget(r.targets[5]);
    techniques::releaseEffects(r.effects);
    techniques::releaseMesh(r.litBox);
    techniques::releaseMesh(r.gear);
    r.line.reset();
    r.sprite.reset();
}

class ResetTest : public GfxTest {};

TEST_F(ResetTest, HundredResetCyclesLeaveNoObjectBehind) {
    // The count before anything is created is the device's own baseline.
    const std::size_t idle = device().liveObjectCount();
    Resources r;
    createAll(device(), r);
    const std::size_t loaded = device().liveObjectCount();
    EXPECT_GT(loaded, idle + 30); // textures, targets, buffers, shaders, programs
    ::testing::Test::RecordProperty("idleObjects", static_cast<int>(idle));
    ::testing::Test::RecordProperty("loadedObjects", static_cast<int>(loaded));
    for (int cycle = 0; cycle < 100; ++cycle) {
        // The ids are taken before release so they can be compared with the objects fetched after
        // the reset.
        const std::uint64_t oldDepth = r.savedDepthSurface->id();
        const std::uint64_t oldTargetDepth = r.targets[0].depthSurface->id();
        releaseAll(r);
        // A leak shows up as a count above idle in the cycle where it happens.
        ASSERT_EQ(device().liveObjectCount(), idle) << "cycle " << cycle;
        device().reset(PresentParameters{});
        createAll(device(), r);
        // Each cycle must recreate exactly as many objects as the first load.
        ASSERT_EQ(device().liveObjectCount(), loaded) << "cycle " << cycle;
        // The saved surfaces are fetched again from the reset device.
        EXPECT_NE(r.savedDepthSurface->id(), oldDepth);
        EXPECT_NE(r.targets[0].depthSurface->id(), oldTargetDepth);
    }
    releaseAll(r);
    EXPECT_EQ(device().liveObjectCount(), idle);
}

TEST_F(ResetTest, ReleasingWhatHoldsNothingIsSkipped) {
    Resources r;
    // Default-constructed resources hold nothing, as after a creation that failed early.
    releaseAll(r); // after a failed creation
    releaseAll(r);
    SUCCEED();
}

TEST_F(ResetTest, EmbeddedImagesLoadAtTheirSizesWithTheColourKey) {
    TexturePtr base = imageAsset(device(), "basemap.jpg", 256);
    TexturePtr title = imageAsset(device(), "title.png", 512);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->width(), 512);
    // The title's pure black pixels become transparent.
    const assets::Asset* a = assets::find("title.png");
    // Each pixel is four bytes, with alpha last. The two decodes differ only in the colour key.
    const auto plain = decodeImage(a->data, a->size, 512, 512, 0);
    const auto keyed = decodeImage(a->data, a->size, 512, 512, 0xFF000000);
    ASSERT_EQ(plain.size(), keyed.size());
    for (std::size_t i = 0; i < plain.size(); i += 4) {
        const bool opaqueBlack =
            plain[i] == 0 && plain[i + 1] == 0 && plain[i + 2] == 0 && plain[i + 3] == 255;
        if (opaqueBlack)
            ASSERT_EQ(keyed[i + 3], 0) << i / 4;
        else
            ASSERT_TRUE(std::equal(&plain[i], &plain[i] + 4, &keyed[i])) << i / 4;
    }
}

} // namespace
} // namespace tarvo::gfx::testing
