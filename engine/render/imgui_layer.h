#pragma once
// ImGuiLayer: wraps the frame's GUI pass in an ImGui frame (NewFrame in BeginGUI, Render in
// EndGUI), so OnGUI may call ImGui::... unconditionally.
// Headless there is still a context (display size = Screen size, fonts built) and the frame runs;
// nothing is drawn. In a window the SDL2 and OpenGL ES 3 backends feed it and draw its windows
// over the scene, after the GUI labels.
#include "engine/scene/frame_loop.h"

namespace rr {

class ImGuiLayer : public EngineSystem {
public:
    // Creates the layer and its ImGui context once and adds it to the frame loop.
    static ImGuiLayer* Install();
    // Removes it and destroys the context (shuts the backends down first).
    static void        Uninstall();
    static ImGuiLayer* instance();

    // Called by the window once its GL context is current: attaches the SDL2/GLES3 backends.
    // `sdlWindow` is an SDL_Window*, `glContext` an SDL_GLContext (kept opaque so this header
    // stays free of SDL). Returns false if a backend fails.
    bool AttachWindow(void* sdlWindow, void* glContext);
    void DetachWindow();
    bool attached() const { return m_attached; }
    // Lets the window hand SDL events to ImGui (`sdlEvent` is a const SDL_Event*).
    void ProcessEvent(const void* sdlEvent);
    // Whether an ImGui window drawn in the last frame covers the point (asked between frames, in
    // ImGui's display coordinates: the window's, origin top-left). The window keeps presses there
    // from the game.
    bool CoversPoint(float x, float y) const;

    void BeginGUI() override;
    void EndGUI() override;

    // Frames begun (tests check the headless path runs).
    long framesRun() const { return m_frames; }

private:
    ImGuiLayer();
    ~ImGuiLayer() override;
    bool  m_attached   = false;
    float m_styleScale = 1.0f;
    bool  m_inFrame    = false;
    long  m_frames     = 0;
    // The pointer as the window's events last placed it (window coordinates); ImGui takes its
    // position from there.
    bool  m_pointerKnown = false;
    float m_pointerX = 0.0f, m_pointerY = 0.0f;
};

} // namespace rr
