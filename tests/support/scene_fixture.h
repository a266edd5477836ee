#pragma once
// A small fixture for tests that run real frames: a build list of scenes made in code, the frame
// loop at 60 frames per second, and a clean slate afterwards.
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/routine/routine.h"
#include "engine/rx/watch.h"
#include "engine/scene/frame_loop.h"
#include "engine/scene/scene_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rr::test {

// Collects log lines while alive.
class LogCapture {
public:
    LogCapture() {
        m_old = SetLogSink([this](LogLevel level, std::string_view text) {
            (level == LogLevel::Info ? out : err).emplace_back(text);
        });
    }
    ~LogCapture() { SetLogSink(std::move(m_old)); }
    bool Contains(std::string_view needle) const {
        for (auto& v : {out, err})
            for (auto& l : v)
                if (l.find(needle) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> out, err;

private:
    LogSink m_old;
};

class SceneTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    void TearDown() override {
        SceneManager::UnloadActive();
        Routines::StopAll();
        Watches::Clear();
        FrameLoop::ResetTime();
        FrameLoop::ClearQuit();
        Input::Reset();
    }
    // Loads a one-scene build made by `build` right away.
    void LoadScene(std::function<void(Scene&)> build) { LoadBuild({SceneDesc{"Test", std::move(build)}}); }
    void LoadBuild(std::vector<SceneDesc> scenes, int index = 0) {
        SceneManager::SetBuildList(std::move(scenes));
        SceneManager::LoadScene(index);
        SceneManager::ProcessPendingLoad();
    }
    void Frame() { FrameLoop::Frame(kFrame); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Runs frames until game time reaches `t` (the frame at or just past it included).
    void RunUntil(double t) {
        while (Time::timeAsDouble() + kFrame * 0.5 < t) Frame();
    }
    Scene& scene() { return *SceneManager::activeScene(); }
};

} // namespace rr::test
