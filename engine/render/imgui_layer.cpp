#include "engine/render/imgui_layer.h"

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace rr {
namespace {
ImGuiLayer* g_layer = nullptr;
}

ImGuiLayer::ImGuiLayer() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io    = ImGui::GetIO();
    io.IniFilename = nullptr; // never leave an imgui.ini in the working folder
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    // Headless needs a built atlas too, or NewFrame refuses to run.
    unsigned char* pixels = nullptr;
    int            w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::StyleColorsDark();
}

ImGuiLayer::~ImGuiLayer() {
    if (m_inFrame) ImGui::EndFrame();
    DetachWindow();
    ImGui::DestroyContext();
}

ImGuiLayer* ImGuiLayer::Install() {
    if (!g_layer) {
        g_layer = new ImGuiLayer();
        FrameLoop::AddSystem(g_layer);
    }
    return g_layer;
}

void ImGuiLayer::Uninstall() {
    if (!g_layer) return;
    FrameLoop::RemoveSystem(g_layer);
    delete g_layer;
    g_layer = nullptr;
}

ImGuiLayer* ImGuiLayer::instance() { return g_layer; }

bool ImGuiLayer::AttachWindow(void* sdlWindow, void* glContext) {
    if (m_attached) return true;
    // Readable on a phone-sized screen: DejaVu Sans, sizes scaled with the drawable's width
    // (16 px and the default style at 540 pixels across). Headless keeps ImGui's built-in font.
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(sdlWindow), &dw, &dh);
    const float scale = std::max(1.0f, static_cast<float>(dw) / 540.0f);
    ImGuiIO&    io    = ImGui::GetIO();
    for (const std::string& path : FontSearchPaths(false)) {
        if (!std::ifstream(path)) continue;
        io.Fonts->Clear();
        // Latin and Cyrillic: the tuning labels are partly Russian ("Враг On").
        if (io.Fonts->AddFontFromFileTTF(path.c_str(), std::round(16.0f * scale), nullptr,
                                         io.Fonts->GetGlyphRangesCyrillic()))
            break;
        io.Fonts->AddFontDefault();
    }
    if (scale != m_styleScale) {
        ImGui::GetStyle() = ImGuiStyle();
        ImGui::StyleColorsDark();
        ImGui::GetStyle().ScaleAllSizes(scale);
        m_styleScale = scale;
    }
    if (!ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(sdlWindow), glContext)) return false;
    if (!ImGui_ImplOpenGL3_Init("#version 300 es")) {
        ImGui_ImplSDL2_Shutdown();
        return false;
    }
    m_attached = true;
    return true;
}

void ImGuiLayer::DetachWindow() {
    if (!m_attached) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    m_attached = false;
}

void ImGuiLayer::ProcessEvent(const void* sdlEvent) {
    if (!m_attached) return;
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_MOUSEMOTION) {
        m_pointerKnown = true;
        m_pointerX = static_cast<float>(e.motion.x), m_pointerY = static_cast<float>(e.motion.y);
    } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
        m_pointerKnown = true;
        m_pointerX = static_cast<float>(e.button.x), m_pointerY = static_cast<float>(e.button.y);
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE) {
        m_pointerKnown = false; // gone from the window: nothing under it is hovered
    }
}

bool ImGuiLayer::CoversPoint(float x, float y) const {
    const ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx) return false;
    for (int i = 0; i < ctx->Windows.Size; ++i) {
        const ImGuiWindow* w = ctx->Windows[i];
        if (w->Active && !w->Hidden && w->Rect().Contains(ImVec2(x, y))) return true;
    }
    return false;
}

void ImGuiLayer::BeginGUI() {
    GuiBeginPass();
    ImGuiIO& io = ImGui::GetIO();
    if (m_attached) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // The pointer where the window's events put it, as the game has it: the backend asks SDL
        // for the global mouse state instead, which under a mouse capture (any held button) can
        // stand still on X servers such as Xvfb, and a dragged slider would then not move.
        if (m_pointerKnown) io.MousePos = ImVec2(m_pointerX, m_pointerY);
    } else {
        io.DisplaySize = ImVec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
        float dt       = Time::unscaledDeltaTime();
        io.DeltaTime   = dt > 0.0f ? dt : 1.0f / 60.0f;
    }
    ImGui::NewFrame();
    m_inFrame = true;
    ++m_frames;
}

void ImGuiLayer::EndGUI() {
    if (!m_inFrame) return;
    m_inFrame = false;
    ImGui::Render();
    if (m_attached) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace rr
