// When a frame reaches the screen (Xvfb under `make test`): where the swap does not wait for the
// display, Window::Swap leaves the frame to be shown at the next frame's render step, while the
// driver draws it; what the X server shows is read back from the window itself.
#include "engine/camera/camera.h"
#include "engine/platform/window.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"
#include "engine/ui/draw_list.h"
#include "tests/support/window_fixture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rr {
namespace {

constexpr int kW = 64, kH = 64;

const Vec4 kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kGrey{0.5f, 0.5f, 0.5f, 1};

std::string Name(Vec4 c) {
    return c == kRed ? "red" : c == kGreen ? "green" : c == kBlue ? "blue" : c == kGrey ? "grey" : "another colour";
}

class PresentTest : public test::WindowSceneTest {
protected:
    void SetUp() override {
        RenderSettings::Reset();
        RenderSettings::Current().skyGradient = false; // the camera's colour fills the frame
        OpenWindow(kW, kH);
        if (HasFatalFailure()) return;
        LoadScene([this](Scene& s) {
            SceneObject* o = s.CreateObject("Main Camera");
            o->SetTag("MainCamera");
            camera = o->AddComponent<Camera>();
        });
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info)) << SDL_GetError();
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11) << "the test reads the window back from an X server";
        display = info.info.x11.display, xwindow = info.info.x11.window;
        // A few frames shown whole, so the window is mapped and its first frames are out of the way.
        window->SetPresentLate(false);
        for (int i = 0; i < 3; ++i) Draw(kGrey);
        window->SetPresentLate(true);
    }
    // Runs a frame of colour `c` up to its swap (not included).
    void Run(Vec4 c) {
        camera->backgroundColor = c;
        window->PumpEvents();
        Frame();
    }
    void Draw(Vec4 c) { Run(c), window->Swap(); }
    // The colour the X server shows in the middle of the window.
    std::string Shown() {
        XSync(display, False);
        XImage* img = XGetImage(display, xwindow, kW / 2, kH / 2, 1, 1, AllPlanes, ZPixmap);
        if (!img) return "nothing (XGetImage failed)";
        const unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        const Vec4 c(static_cast<float>((p >> 16) & 0xff) / 255.0f, static_cast<float>((p >> 8) & 0xff) / 255.0f,
                     static_cast<float>(p & 0xff) / 255.0f, 1.0f);
        for (Vec4 known : {kRed, kGreen, kBlue, kGrey})
            if (glm::all(glm::lessThan(glm::abs(c - known), Vec4(0.02f)))) return Name(known);
        return "another colour";
    }

    Camera*  camera  = nullptr;
    Display* display = nullptr;
    ::Window xwindow = 0;
};

// The frame left pending is shown once the next frame's update has run, before that frame is
// drawn, and a second swap with no frame between shows it too.
TEST_F(PresentTest, FrameShownAtTheNextFramesRenderStep) {
    Draw(kRed);
    Run(kGreen); // its render step shows the red frame, then draws the green one
    EXPECT_EQ(Shown(), "red");
    window->Swap();
    window->Swap(); // nothing drawn between: the green frame must not be left behind
    EXPECT_EQ(Shown(), "green");
}

// Going into the pause there is no next frame: the frame that put up the pause screen is shown
// before the window waits for the focus to come back.
TEST_F(PresentTest, PendingFrameShownWhenThePauseBegins) {
    Draw(kBlue);
    window->SimulateFocus(false);
    ASSERT_TRUE(window->paused());
    window->PumpEvents(); // paused: waits a little for events
    EXPECT_EQ(Shown(), "blue");
    window->SimulateFocus(true);
}

// Presenting late switched off, or back on with a frame pending: the frame is shown at its swap.
TEST_F(PresentTest, FrameShownAtItsSwapWhenPresentingLateIsOff) {
    Draw(kRed);
    window->SetPresentLate(false); // shows the red frame left pending
    EXPECT_EQ(Shown(), "red");
    Draw(kBlue);
    EXPECT_EQ(Shown(), "blue");
}

// The frame left pending is shown just before the next frame's first draw, once that frame's own
// CPU work is done (the scene walked, the background worked out), or as soon as its interface is
// laid out: either way nothing of the next frame reaches the frame shown, which is read back
// whole from the X server and compared with the frame as it was drawn.
TEST_F(PresentTest, FrameShownWholeBeforeTheNextFramesFirstDraw) {
    RenderSettings::Current().skyGradient = true;
    RenderSettings::Current().groundPlane = true;
    SceneObject* box                      = scene().CreateObject("Box");
    box->transform()->SetPosition({0.0f, 0.5f, 4.0f});
    box->AddComponent<MeshRenderer>(Mesh::Box(), Vec4(0.9f, 0.3f, 0.1f, 1.0f));
    UiDrawCmd panel;
    panel.min = {4, 4}, panel.max = {40, 20}, panel.sprite = "white", panel.color = {0.1f, 0.2f, 0.9f, 0.8f};
    const UiDrawList ui{{panel}};
    window->renderer()->SetUiDrawList(&ui);
    // Two views whose every pixel differs: looking up into the sky, down at the ground.
    auto look = [&](float pitch) {
        camera->transform()->SetPosition({0.0f, 2.0f, -4.0f});
        camera->transform()->SetEulerAngles({pitch, 0.0f, 0.0f});
    };
    auto shownWhole = [&] {
        XSync(display, False);
        FrameImage img;
        img.width = kW, img.height = kH;
        XImage* x = XGetImage(display, xwindow, 0, 0, kW, kH, AllPlanes, ZPixmap);
        if (!x) return img;
        for (int y = 0; y < kH; ++y)
            for (int px = 0; px < kW; ++px) {
                const unsigned long p = XGetPixel(x, px, y);
                img.rgba.insert(img.rgba.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                                 static_cast<uint8_t>(p), 255});
            }
        XDestroyImage(x);
        return img;
    };
    for (bool prepareFirst : {true, false}) {
        SCOPED_TRACE(prepareFirst ? "the frame's CPU work first" : "shown once the interface is laid out");
        window->renderer()->SetPrepareBeforePresent(prepareFirst);
        look(-30.0f);
        Run(kGrey);
        const FrameImage drawn = window->renderer()->ReadPixels();
        window->Swap();
        look(40.0f);
        Run(kGrey); // its render step shows the frame above, then draws its own
        const FrameImage shown = shownWhole();
        ASSERT_EQ(shown.rgba.size(), drawn.rgba.size()) << "XGetImage failed";
        size_t off = 0;
        for (size_t i = 0; i < shown.rgba.size(); i += 4)
            for (size_t c = 0; c < 3; ++c) off += std::abs(shown.rgba[i + c] - drawn.rgba[i + c]) > 1;
        EXPECT_EQ(off, 0u) << "channels of the frame shown differ from the frame drawn";
        window->Swap();
    }
    window->renderer()->SetUiDrawList(nullptr);
}

} // namespace
} // namespace rr
