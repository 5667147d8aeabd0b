// The demo built over an asset table with one damaged entry (TARVO_DAMAGED names which):
// an effect source that does not build shows the compiler's log under the effect's caption
// and ends the process with code 0; a mesh that does not load shows its message and ends
// the main loop before the first frame; a song that does not load leaves the show silent.
#include "music/player.h"
#include "music/xm_module.h"
#include "platform/window/window.h"
#include "shell/app.h"
#include "tests/shell/offscreen_demo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tarvo::shell {
namespace {

using DamagedAssets = OffscreenDemo;

constexpr const char* damaged = TARVO_DAMAGED;

TEST_F(DamagedAssets, StartUpReportsTheDamageAndEndsOrGoesOnSilent) {
    std::string error;
    if (std::strcmp(damaged, "effect") == 0) {
        EXPECT_EXIT(startDevice(demo, error), ::testing::ExitedWithCode(0),
                    "D3DXCreateEffectFromFile - depthofField: effect block");
    } else if (std::strcmp(damaged, "mesh") == 0) {
        testing::internal::CaptureStderr();
        ASSERT_TRUE(startDevice(demo, error)) << error;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(
                      "D3DXLoadMeshFromX() Failed. Exiting Program."),
                  std::string::npos);
        EXPECT_EQ(demo.resources.gearMesh.mesh, nullptr);
        EXPECT_NE(demo.resources.litBoxMesh.mesh, nullptr);
        EscapeAfterFrames loop(demo, 3);
        runMainLoop(loop);
        EXPECT_EQ(loop.frames, 0); // the quit request ends the loop first
    } else {
        ASSERT_TRUE(startDevice(demo, error)) << error;
        EXPECT_EQ(music::currentSong(demo.player), nullptr);
        EXPECT_NE(music::lastError(demo.player), music::MusicError::None); // the load refused it
        EscapeAfterFrames loop(demo, 3);
        runMainLoop(loop);
        EXPECT_EQ(loop.frames, 3);
        EXPECT_EQ(music::playingModule(demo.player), nullptr);
        EXPECT_EQ(music::outputRing(demo.player), nullptr);
    }
}

} // namespace
} // namespace tarvo::shell
