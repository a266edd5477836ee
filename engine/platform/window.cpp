#include "engine/platform/window.h"

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/gl_common.h"
#include "engine/render/imgui_layer.h"
#include "engine/render/renderer.h"
#include "engine/scene/frame_loop.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace rr {

// ---- Shutdown hooks -----------------------------------------------------------------------------------
namespace {
std::vector<std::function<void()>>& Hooks() {
    static std::vector<std::function<void()>> h;
    return h;
}
} // namespace

void ShutdownHooks::Add(std::function<void()> hook) { Hooks().push_back(std::move(hook)); }
void ShutdownHooks::RunAll() {
    // Taken out first, so a hook that adds a hook (or a second RunAll) cannot run anything twice.
    auto hooks = std::move(Hooks());
    Hooks().clear();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        if (*it) (*it)();
}
void ShutdownHooks::Clear() { Hooks().clear(); }

// ---- Window -------------------------------------------------------------------------------------------
struct Window::Impl {
    SDL_Window*               window  = nullptr;
    SDL_GLContext             context = nullptr;
    std::unique_ptr<Renderer> renderer;
    bool                      focused = true, minimized = false, userInput = true, quit = false;
    bool                      vsyncWanted = true, vsyncWorks = false;
    double                    refresh       = 60.0;
    uint64_t                  lastSwap      = 0;
    uint64_t                  measureStart  = 0;
    int                       swapsMeasured = 0;
    int                       dw = 1, dh = 1, ww = 1, wh = 1;
    SDL_FingerID              finger      = 0;
    bool                      fingerDown  = false;
    bool                      sdlStarted  = false;
    bool                      pressOnGui  = false; // the pointer went down on an ImGui window
    int                       pauses      = 0;     // times play was paused, for loops that miss a pause
    bool                      presentLate = true;  // SetPresentLate
    bool                      swapPending = false; // a frame drawn and flushed, not yet shown

    // Shows the frame Swap left pending. Called by the renderer once the next frame's update has
    // run and its interface is laid out, before anything is drawn: the driver shades the frame
    // meanwhile.
    void PresentPending() {
        if (!swapPending) return;
        swapPending = false;
        SDL_GL_SwapWindow(window);
    }
    // Keeps to the display's rate by the clock where the swap does not wait for it.
    void PaceByClock();
    // False where the swap waits for the display (a working swap interval): there a frame left
    // pending would be shown a whole display period late.
    bool CanPresentLate() const {
#ifdef __EMSCRIPTEN__
        return false; // the browser shows the frame when the callback returns
#else
        return presentLate && !(vsyncWanted && vsyncWorks);
#endif
    }

    // A press on an ImGui window (a tuning panel) is the window's alone: the game does not see
    // it, nor its release. (x, y) in window coordinates, as ImGui has them.
    bool GuiTakesPress(float x, float y) {
        ImGuiLayer* layer = ImGuiLayer::instance();
        pressOnGui        = layer && layer->CoversPoint(x, y);
        return pressOnGui;
    }
    bool GuiTakesRelease() {
        const bool taken = pressOnGui;
        pressOnGui       = false;
        return taken;
    }

    void UpdateSize() {
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        SDL_GetWindowSize(window, &ww, &wh);
        dw = std::max(dw, 1), dh = std::max(dh, 1), ww = std::max(ww, 1), wh = std::max(wh, 1);
        Input::SetScreenSize(dw, dh);
        if (renderer) renderer->SetViewport(dw, dh);
    }
    // SDL gives window coordinates with the origin at the top-left; the game wants drawable
    // pixels with the origin at the BOTTOM-left.
    Vec2 FromWindow(int x, int y) const {
        float sx = static_cast<float>(dw) / static_cast<float>(ww),
              sy = static_cast<float>(dh) / static_cast<float>(wh);
        return Vec2(static_cast<float>(x) * sx, static_cast<float>(dh) - static_cast<float>(y) * sy);
    }
    // Touch coordinates are 0–1 across the window, origin top-left.
    Vec2 FromTouch(float x, float y) const {
        return Vec2(x * static_cast<float>(dw), (1.0f - y) * static_cast<float>(dh));
    }
    void Handle(const SDL_Event& e);
    void Dispatch(const SDL_Event& e);
};

Window::Window() : m(std::make_unique<Impl>()) {}

Window::~Window() {
    ShutdownHooks::RunAll();
    if (m->renderer) FrameLoop::RemoveSystem(m->renderer.get());
    if (ImGuiLayer* layer = ImGuiLayer::instance()) layer->DetachWindow();
    m->renderer.reset(); // its GL objects go while the context is still current
    if (m->context) SDL_GL_DeleteContext(m->context);
    if (m->window) SDL_DestroyWindow(m->window);
    if (m->sdlStarted) SDL_Quit();
}

std::unique_ptr<Window> Window::Open(const WindowConfig& config, std::string& error, bool* noDisplay) {
    if (noDisplay) *noDisplay = false;
    std::unique_ptr<Window> w(new Window());
    Impl&                   m = *w->m;
    // The ES context comes through GLX first (on X servers without direct rendering, Xvfb among
    // them, Mesa presents through shared memory there, several times faster than through EGL),
    // and through EGL where GLX cannot make one (no libGL, no ES profile).
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0"); // touches are handled as touches, not as a mouse
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!DisplayAvailable(error)) {
        if (noDisplay) *noDisplay = true;
        return nullptr;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (noDisplay) *noDisplay = true;
        error = std::string("no display to open a window on (") + SDL_GetError() +
                "); run with --headless to play without a window";
        return nullptr;
    }
    m.sdlStarted = true;
    // Without X or Wayland SDL falls back to its off-screen drivers: nobody would see the game.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverChosen && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0)) {
        // Ask the real drivers once more, and say why they were passed over if they still fail.
        std::string why = std::string("first ") + driver + ": " + SDL_GetError();
        bool        up  = false;
        for (const char* real : {"x11", "wayland"}) {
            SDL_VideoQuit();
            if ((up = SDL_VideoInit(real) == 0)) break;
            why += std::string(why.empty() ? "" : "; ") + real + ": " + SDL_GetError();
        }
        if (!up) {
            if (noDisplay) *noDisplay = true;
            error = "no display to open a window on (" + why + "); run with --headless to play without a window";
            return nullptr;
        }
        LogWarning(std::string("video driver ") + SDL_GetCurrentVideoDriver() + " started on a second try (" + why +
                   ")");
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        LogWarning(std::string("no game controllers (") + SDL_GetError() + "): haptics only count");

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (config.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    std::string firstTry;
    for (int attempt = 0; attempt < 2 && !m.context; ++attempt) {
        if (attempt == 1) {
            firstTry = SDL_GetError();
            if (m.window) SDL_DestroyWindow(m.window), m.window = nullptr;
            SDL_GL_UnloadLibrary();
            SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
        }
        m.window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                                    config.height, flags);
        if (m.window) m.context = SDL_GL_CreateContext(m.window);
    }
    if (!m.window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    if (!m.context) {
        error =
            std::string("cannot create an OpenGL ES 3.0 context: ") + SDL_GetError() + " (first try: " + firstTry + ")";
        return nullptr;
    }
    SDL_GL_MakeCurrent(m.window, m.context);
    m.vsyncWanted = config.vsync;
#ifdef __EMSCRIPTEN__
    // The browser paces the frames (requestAnimationFrame); SDL's swap interval there is the
    // timing of a main loop, which does not exist yet.
    m.vsyncWorks = config.vsync;
#else
    // Fails harmlessly where the display cannot sync (Xvfb); Swap then paces by the clock.
    m.vsyncWorks = SDL_GL_SetSwapInterval(config.vsync ? 1 : 0) == 0 && config.vsync;
#endif
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) m.refresh = mode.refresh_rate;

    m.renderer = Renderer::Create(error);
    if (!m.renderer) return nullptr;
    m.renderer->SetBeforeDrawing([impl = &m] { impl->PresentPending(); });

    m.UpdateSize();

    // The renderer's GUI labels go under ImGui's windows: its EndGUI must run first.
    ImGuiLayer* layer = ImGuiLayer::Install();
    FrameLoop::RemoveSystem(layer);
    FrameLoop::AddSystem(m.renderer.get());
    FrameLoop::AddSystem(layer);
    if (!layer->AttachWindow(m.window, m.context))
        LogWarning("ImGui backends failed to start; ImGui windows are not drawn");
    m.lastSwap = SDL_GetPerformanceCounter();
    return w;
}

bool Window::DisplayAvailable(std::string& error) {
#ifdef __EMSCRIPTEN__
    (void)error;
    return true; // the page's canvas
#endif
    auto set = [](const char* v) { return std::getenv(v) && *std::getenv(v); };
    if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
    // Asking SDL anyway would only print the Wayland library's complaint before ours.
    error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set); run with --headless to "
            "play without a window";
    return false;
}

void Window::Impl::Handle(const SDL_Event& e) {
    if (ImGuiLayer* layer = ImGuiLayer::instance()) layer->ProcessEvent(&e);
    const bool wasPaused = !focused || minimized;
    Dispatch(e);
    if (!wasPaused && (!focused || minimized)) ++pauses;
}

void Window::Impl::Dispatch(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: quit = true; break;
    case SDL_KEYDOWN:
#ifndef __EMSCRIPTEN__
        // A page is left by closing its tab, not by a key.
        if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) quit = true;
#endif
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
#ifndef __EMSCRIPTEN__
        // In a browser only a hidden tab pauses (below): the canvas loses the focus to the
        // address bar or the developer tools while the player still watches.
        case SDL_WINDOWEVENT_FOCUS_LOST: focused = false; break;
#endif
        case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: minimized = false; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: UpdateSize(); break;
        case SDL_WINDOWEVENT_CLOSE: quit = true; break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (userInput && e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID &&
            !GuiTakesPress(static_cast<float>(e.button.x), static_cast<float>(e.button.y)))
            Input::FeedDown(FromWindow(e.button.x, e.button.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (userInput && e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID &&
            !GuiTakesRelease())
            Input::FeedUp(FromWindow(e.button.x, e.button.y));
        break;
    case SDL_MOUSEMOTION:
        if (userInput && e.motion.which != SDL_TOUCH_MOUSEID) Input::FeedMove(FromWindow(e.motion.x, e.motion.y));
        break;
    case SDL_FINGERDOWN:
        if (userInput && !fingerDown) {
            fingerDown = true, finger = e.tfinger.fingerId;
            if (!GuiTakesPress(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh)))
                Input::FeedDown(FromTouch(e.tfinger.x, e.tfinger.y));
        }
        break;
    case SDL_FINGERMOTION:
        if (userInput && fingerDown && e.tfinger.fingerId == finger)
            Input::FeedMove(FromTouch(e.tfinger.x, e.tfinger.y));
        break;
    case SDL_FINGERUP:
        if (fingerDown && e.tfinger.fingerId == finger) {
            fingerDown = false;
            if (!GuiTakesRelease() && userInput) Input::FeedUp(FromTouch(e.tfinger.x, e.tfinger.y));
        }
        break;
    default: break;
    }
}

bool Window::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) m->Handle(e);
#ifndef __EMSCRIPTEN__ // the browser calls again at its next frame; a page never waits
    if (paused() && !m->quit && !FrameLoop::quitRequested()) {
        m->PresentPending(); // no frame comes to show it: the pause screen must not wait
        // Nothing to draw while paused: sleep until something happens (or a little while).
        if (SDL_WaitEventTimeout(&e, 100)) m->Handle(e);
    }
#endif
    return !m->quit && !FrameLoop::quitRequested();
}

bool Window::paused() const { return !m->focused || m->minimized; }
int  Window::pauseCount() const { return m->pauses; }
void Window::SetUserInput(bool on) { m->userInput = on; }

void Window::Swap() {
    m->PresentPending(); // two swaps with no frame drawn between them
    if (!m->CanPresentLate()) {
        SDL_GL_SwapWindow(m->window);
        m->PaceByClock();
        return;
    }
    // The frame goes to the driver's threads now and is shown at the next frame's render step:
    // on a software driver the swap waits for all of its shading, which the next frame's update
    // then overlaps (the frame reaches the screen that update's time later, well under a frame).
    glFlush();
    m->swapPending = true;
    m->PaceByClock();
}

void Window::SetPresentLate(bool on) {
    if (!on) m->PresentPending();
    m->presentLate = on;
}

void Window::Impl::PaceByClock() {
#ifdef __EMSCRIPTEN__
    return; // the browser shows the frame when the callback returns, at the display's rate
#endif
    const uint64_t freq   = SDL_GetPerformanceFrequency();
    const uint64_t period = static_cast<uint64_t>(static_cast<double>(freq) / refresh);
    if (vsyncWanted && vsyncWorks) {
        // Some drivers accept a swap interval and then do not wait: if 60 swaps come back in
        // well under 60 periods, pace by the clock instead.
        if (++swapsMeasured == 1) measureStart = SDL_GetPerformanceCounter();
        else if (swapsMeasured == 61) {
            if (SDL_GetPerformanceCounter() - measureStart < 30 * period) vsyncWorks = false;
            lastSwap = SDL_GetPerformanceCounter();
        }
        return;
    }
    // Without a working swap interval, keep to the display's rate by the clock.
    if (vsyncWanted) {
        uint64_t now = SDL_GetPerformanceCounter();
        uint64_t due = lastSwap + period;
        if (now < due) {
            SDL_Delay(static_cast<Uint32>((due - now) * 1000 / freq));
            now = SDL_GetPerformanceCounter();
        }
        lastSwap = (now - lastSwap > 2 * period) ? now : std::max(due, lastSwap);
    }
}

int       Window::drawableWidth() const { return m->dw; }
int       Window::drawableHeight() const { return m->dh; }
Renderer* Window::renderer() const { return m->renderer.get(); }
double    Window::refreshRate() const { return m->refresh; }

void Window::SetSize(int width, int height) { SDL_SetWindowSize(m->window, std::max(width, 1), std::max(height, 1)); }

void Window::SimulateFocus(bool focused) {
    SDL_Event e{};
    e.type            = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(m->window);
    e.window.event    = focused ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    m->Handle(e);
}

} // namespace rr
