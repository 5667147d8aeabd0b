/*
 * A gtest fixture shares one off-screen device across every test of a suite. SetUpTestSuite starts
 * SDL video and creates the device. TearDownTestSuite deletes it and shuts SDL down. SetUp resets
 * the device before each test, so device() is valid only after SetUp has run. Helpers build
 * textures from a per-texel colour function and draw a 1280x720 screen quad under orthographic
 * transforms, and free functions unpack the channels of an ARGB value.
 */
#pragma once
// One off-screen device per test suite, reset to its defaults before every test.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <functional>
#include <memory>

#include "platform/gfx/device.h"
#include "platform/gfx/math.h"

namespace tarvo::gfx::testing {

class GfxTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Held for the whole process, so leak reports can name the driver's frames.
        SDL_GL_LoadLibrary(nullptr);
        std::string error;
        device_ = createOffscreenDevice(PresentDesc{}, error).release();
        ASSERT_NE(device_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete device_;
        device_ = nullptr;
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_NE(device_, nullptr);
        device_->reset(PresentDesc{});
    }
    Device& device() { return *device_; }

    TexturePtr makeTexture(int w, int h, const std::function<Argb(int, int)>& colour,
                           bool renderTarget = false) {
        std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Argb c = colour(x, y);
                std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
                // The ARGB value is repacked as R, G, B, A bytes, and each store keeps only the
                // low byte. For example, 0x40C08020 becomes C0, 80, 20, 40.
                p[0] = c >> 16, p[1] = c >> 8, p[2] = c, p[3] = c >> 24;
            }
        TexturePtr t = device_->createTexture(w, h, renderTarget);
        t->upload(rgba.data());
        return t;
    }

    // The full-screen quad of the post passes: 1280x720 screen space, (0, 0) at the top
    // left, a strip of two triangles.
    VertexBufferPtr makeScreenQuad() {
        struct V {
            float x, y, z, nx, ny, nz, u, v;
        };
        // The corners at ±640 and ±360 span the 1280x720 orthographic volume exactly. v = 0 sits
        // at the top edge, so texture row 0 lands at the top of the screen.
        const V quad[4] = {{-640, 360, 0, 0, 0, 1, 0, 0},
                           {640, 360, 0, 0, 0, 1, 1, 0},
                           {-640, -360, 0, 0, 0, 1, 0, 1},
                           {640, -360, 0, 0, 0, 1, 1, 1}};
        VertexBufferPtr vb = device_->createVertexBuffer(sizeof quad, VertexFormat::XyzNormalTex1);
        std::memcpy(vb->lock(), quad, sizeof quad);
        vb->unlock();
        // The FVF and stream source are left bound to vb, so the buffer must outlive the draw.
        // drawScreenQuad ensures this by holding vb until drawPrimitive returns.
        device_->setFvf(VertexFormat::XyzNormalTex1);
        device_->setStreamSource(0, vb.get(), 0, sizeof(V));
        return vb;
    }
    // Screen space: the orthographic projection, identity view and world.
    void setScreenTransforms() {
        Matrix ortho, identity;
        matrixOrthoLH(&ortho, 1280, 720, 0, 1);
        matrixIdentity(&identity);
        device_->setTransform(TransformState::Projection, ortho);
        device_->setTransform(TransformState::View, identity);
        device_->setTransform(TransformState::World, identity);
    }
    void drawScreenQuad() {
        VertexBufferPtr vb = makeScreenQuad();
        setScreenTransforms();
        device_->drawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
    }

    static Device* device_;
};

// As an inline variable in the header, this is one pointer shared by every file that includes it.
inline Device* GfxTest::device_ = nullptr;

inline int red(Argb c) {
    return (c >> 16) & 0xFF;
}
inline int green(Argb c) {
    return (c >> 8) & 0xFF;
}
inline int blue(Argb c) {
    return c & 0xFF;
}
inline int alpha(Argb c) {
    return c >> 24;
}

} // namespace tarvo::gfx::testing
