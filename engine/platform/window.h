#pragma once
// The window mode: an SDL2 window with an OpenGL ES 3.0 context, portrait first.
//
// Input: mouse button 1 and the first touch finger are the primary pointer, fed to Input in
// drawable pixels with the origin at the BOTTOM-left (SDL's origin is top-left, so y is flipped;
// on HiDPI screens window coordinates are scaled to drawable pixels). Screen size = drawable size.
// Losing focus or being minimised pauses the game: no frames run and game time stands still;
// on resuming, the wall-clock gap is not fed as a frame delta. Esc or closing the window quits.
// In a browser (the web build) the window is the page's canvas: only a hidden tab pauses, Esc
// does nothing and the browser paces the frames.
#include <functional>
#include <memory>
#include <string>

namespace rr {

class Renderer;

struct WindowConfig {
    std::string title  = "Ramrun";
    int         width  = 540; // window size in screen coordinates
    int         height = 960;
    bool        vsync  = true;
    bool        hidden = false; // tests: no window shown on screen (still renders)
};

// Code to run when the program shuts down cleanly (e.g. flush the settings store). Hooks run
// once, in reverse order of adding, from Window's destructor and from RunShutdownHooks().
class ShutdownHooks {
public:
    static void Add(std::function<void()> hook);
    static void RunAll();
    static void Clear();
};

class Window {
public:
    // Opens the window, the GL context, the renderer and the ImGui backends. On failure returns
    // nullptr with a one-line `error`; `noDisplay` is set when there is no display at all.
    static std::unique_ptr<Window> Open(const WindowConfig& config, std::string& error, bool* noDisplay = nullptr);
    // A quick check before anything is loaded: false (with the one-line message Open would give)
    // when there is no X11 or Wayland display to open a window on.
    static bool DisplayAvailable(std::string& error);
    ~Window();
    Window(const Window&)            = delete;
    Window& operator=(const Window&) = delete;

    // Handles pending events (pointer to Input, focus, resize, quit). Returns false once the
    // window should close (Esc, close button, FrameLoop::RequestQuit).
    bool PumpEvents();
    // True while minimised or without focus (in a browser: while the tab is hidden).
    bool paused() const;
    // How many times play has been paused: a loop that runs no frames while paused (the
    // browser's) sees a pause it missed here.
    int pauseCount() const;
    // Pointer events from the user are ignored while false (scripted runs).
    void SetUserInput(bool on);

    // Ends the frame drawn. Where the swap does not wait for the display (no working vsync: Xvfb,
    // vsync off), the frame is handed to the driver at once and shown at the next frame's render
    // step, after that frame's update and interface layout, which then run while the driver draws
    // this one (Renderer::SetBeforeDrawing); where it
    // waits (and in a browser), the frame is shown now. A frame left pending is shown before
    // anything else is drawn, before a pause's wait, and by a second Swap.
    void Swap();
    // On (the default): Swap shows the frame late where it can, as above; off: always at once
    // (measuring a frame whole; a pending frame is shown first).
    void SetPresentLate(bool on);

    int       drawableWidth() const;
    int       drawableHeight() const;
    Renderer* renderer() const;

    // The display's refresh rate (60 when unknown).
    double refreshRate() const;

    // Tests: pretend the window lost or regained the focus.
    void SimulateFocus(bool focused);
    // Asks for a new window size (screen coordinates); the resize event it brings lays the game
    // out again in the next PumpEvents, as a user's resize does.
    void SetSize(int width, int height);

private:
    Window();
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace rr
