// The peer workload on this engine: the engine work of the Godot 3 project in ../shared/peer-bench
// (its WORKLOAD.md defines it), written as a game would write it on our public interfaces: movers
// are components ticking in Update, boxes are Rigidbody + BoxCollider on Bullet, the rays are
// Physics::Raycast calls, frames of 1/60 s run physics at its fixed 0.02 s step.
//
//   bench_peer --config full --frames 3000   one run; prints RESULT {json} with the workload's
//                                             checks and the main thread's CPU time over the loop
//   bench_peer [--reps R] [--frames 600,3000] [--configs empty,full]
//                                             every configuration in this process, R times each,
//                                             and a table of CPU per frame minus the empty loop's
//
// Configurations: empty (the driver only), scripts (300 movers), boxes (floor + 100 boxes),
// boxes_nosleep (the boxes never sleep), rays (floor + 2 rays), full (all of it).
//
// Differences from the Godot side that our interfaces fix: friction and the sleep thresholds are
// Bullet's defaults (0.5 and 0.8 m/s, 1.0 rad/s) where Godot sets 1.0 and 0.2 / 0.2, so the boxes
// settle and fall asleep along their own paths (the box figures are chaotic in any case); a body
// that never sleeps is one woken every frame (Rigidbody::WakeUp) where Godot switches sleeping off.
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/scene/frame_loop.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace rr {
namespace {

constexpr int    kMovers          = 300;
constexpr int    kBoxes           = 100;
constexpr int    kSleepCheckEvery = 60; // frames
constexpr double kFrame           = 1.0 / 60.0;
const char*      kConfigs[]       = {"empty", "scripts", "boxes", "boxes_nosleep", "rays", "full"};

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Config {
    bool        floor = false, boxes = false, movers = false, rays = false, noSleep = false;
    static bool Parse(const std::string& name, Config& c) {
        c         = Config{};
        c.floor   = name == "boxes" || name == "boxes_nosleep" || name == "rays" || name == "full";
        c.boxes   = name == "boxes" || name == "boxes_nosleep" || name == "full";
        c.movers  = name == "scripts" || name == "full";
        c.rays    = name == "rays" || name == "full";
        c.noSleep = name == "boxes_nosleep";
        return std::find(std::begin(kConfigs), std::end(kConfigs), name) != std::end(kConfigs);
    }
};

// What one run reports: the workload's checks and the loop's CPU time.
struct Result {
    int                              frames = 0, physicsFrames = 0;
    int                              stepsHist[4] = {};
    float                            deltaMin = 1e9f, deltaMax = 0.0f;
    double                           loopCpu   = 0.0; // main thread, frame 1's update to frame N's
    bool                             hasMovers = false, hasBoxes = false, hasRays = false;
    double                           moversSumX = 0.0, moversSumY = 0.0, moversSumBasisXZ = 0.0;
    int                              boxesAsleepEnd = 0, boxesOnFloor = 0, allAsleepFrame = -1;
    double                           boxesMeanY = 0.0;
    std::vector<std::pair<int, int>> sleepLog; // frame, boxes asleep
    int                              rayFrames = 0, rayAHits = 0, rayBHits = 0, rayBFirstFrame = -1;
};

// One scripted object: reads its world position, moves 1 m/s along x (turning back past
// |x| > 10 m) and turns 1 rad/s about the parent's up axis.
class Mover : public Component {
public:
    float dir = 1.0f;

    void Update() override {
        constexpr float kSpeed = 1.0f, kSpin = 1.0f, kBound = 10.0f;
        const float     dt = Time::deltaTime();
        Transform*      t  = transform();
        const Vec3      p  = t->position();
        if (p.x > kBound) dir = -1.0f;
        else if (p.x < -kBound) dir = 1.0f;
        t->SetLocalPosition(Vec3(p.x + dir * kSpeed * dt, p.y, p.z));
        // (normalised: a product of 3000 unit quaternions drifts off unit length, which scales the axes)
        t->SetLocalRotation(glm::normalize(glm::angleAxis(kSpin * dt, kUp) * t->localRotation()));
    }
};

// Two closest-hit ray casts a frame from fixed points, hits counted.
class Rays : public Component {
public:
    int frames = 0, hitsA = 0, hitsB = 0, firstB = -1;

    void Update() override {
        ++frames;
        if (Cast(Vec3(0.0f, 20.0f, 0.0f), Vec3(0.0f, -1.0f, 0.0f))) ++hitsA;
        if (Cast(Vec3(-20.0f, 0.5f, 0.0f), Vec3(20.0f, 0.5f, 0.0f))) {
            ++hitsB;
            if (firstB < 0) firstB = frames;
        }
    }

private:
    static bool Cast(Vec3 from, Vec3 to) {
        RaycastHit hit;
        return Physics::Raycast(from, to - from, hit, glm::length(to - from));
    }
};

// The driver: made first, so its Update runs first in every frame. It counts the physics steps
// each frame got, takes the CPU stamps at frame 1 and frame N, checks the boxes' sleep every 60
// frames and, at frame N, reads the checks and asks the loop to stop.
class Driver : public Component {
public:
    Result*                 out     = nullptr;
    int                     nFrames = 600;
    bool                    noSleep = false;
    std::vector<Rigidbody*> boxes;
    std::vector<Mover*>     movers;
    Rays*                   rays = nullptr;

    void FixedUpdate() override { ++m_steps; }

    void Update() override {
        const double cpu = ThreadCpuSeconds();
        ++m_frame;
        if (m_frame == 1) m_cpuFirst = cpu;
        else ++out->stepsHist[std::min(m_steps - m_stepsPrev, 3)];
        m_stepsPrev   = m_steps;
        out->deltaMin = std::min(out->deltaMin, Time::deltaTime());
        out->deltaMax = std::max(out->deltaMax, Time::deltaTime());
        if (noSleep)
            for (Rigidbody* b : boxes) b->WakeUp();
        if (!boxes.empty() && m_frame % kSleepCheckEvery == 0) {
            const int asleep = Asleep();
            out->sleepLog.emplace_back(m_frame, asleep);
            if (asleep == static_cast<int>(boxes.size()) && out->allAsleepFrame < 0) out->allAsleepFrame = m_frame;
        }
        if (m_frame >= nFrames) Finish(cpu);
    }

private:
    int Asleep() const {
        return static_cast<int>(
            std::count_if(boxes.begin(), boxes.end(), [](Rigidbody* b) { return b->IsSleeping(); }));
    }
    void Finish(double cpu) {
        out->frames        = m_frame;
        out->physicsFrames = m_steps;
        out->loopCpu       = cpu - m_cpuFirst;
        for (Mover* m : movers) {
            const Transform* t = m->transform();
            out->moversSumX += t->localPosition().x;
            out->moversSumY += t->localPosition().y;
            out->moversSumBasisXZ += (t->localRotation() * kRight).z;
        }
        if (rays) {
            out->rayFrames      = rays->frames;
            out->rayAHits       = rays->hitsA;
            out->rayBHits       = rays->hitsB;
            out->rayBFirstFrame = rays->firstB;
        }
        if (!boxes.empty()) {
            double sy = 0.0;
            for (Rigidbody* b : boxes) {
                const float y = b->transform()->position().y;
                sy += y;
                if (y < 0.6f) ++out->boxesOnFloor;
            }
            out->boxesAsleepEnd = Asleep();
            out->boxesMeanY     = sy / static_cast<double>(boxes.size());
        }
        FrameLoop::RequestQuit();
    }
    int    m_frame = 0, m_steps = 0, m_stepsPrev = 0;
    double m_cpuFirst = 0.0;
};

// Box i: column c = i % 25 on a 5 x 5 grid 2 m apart, layer l = i / 25, tilted about x and then
// turned about the world's up axis.
void PlaceBox(Transform* t, int i) {
    const int c = i % 25, l = i / 25;
    t->SetPosition(Vec3(2.0f * static_cast<float>(c % 5 - 2),
                        2.0f + 1.5f * static_cast<float>(l) + 0.1f * static_cast<float>(c),
                        2.0f * static_cast<float>(c / 5 - 2)));
    const float yaw  = glm::radians(7.0f * static_cast<float>(i));
    const float tilt = glm::radians(20.0f * static_cast<float>(i % 3 - 1));
    t->SetRotation(glm::angleAxis(yaw, kUp) * glm::angleAxis(tilt, kRight));
}

void Build(Scene& s, const Config& cfg, int nFrames, Result& out) {
    auto* driver    = s.CreateObject("Driver")->AddComponent<Driver>();
    driver->out     = &out;
    driver->nFrames = nFrames;
    driver->noSleep = cfg.noSleep;
    if (cfg.floor) {
        SceneObject* floor = s.CreateObject("Floor");
        floor->transform()->SetPosition(Vec3(0.0f, -0.5f, 0.0f));
        floor->AddComponent<BoxCollider>()->SetSize(Vec3(40.0f, 1.0f, 40.0f));
    }
    if (cfg.boxes)
        for (int i = 0; i < kBoxes; ++i) {
            SceneObject* box = s.CreateObject("Box");
            PlaceBox(box->transform(), i);
            box->AddComponent<BoxCollider>();
            auto* rb        = box->AddComponent<Rigidbody>();
            rb->mass        = 1.0f;
            rb->drag        = 0.0f;
            rb->angularDrag = 0.0f;
            driver->boxes.push_back(rb);
        }
    if (cfg.movers) {
        out.hasMovers   = true;
        Transform* root = s.CreateObject("Movers")->transform();
        for (int j = 0; j < kMovers; ++j) {
            SceneObject* o = s.CreateObject("Mover", root);
            o->transform()->SetLocalPosition(
                Vec3(static_cast<float>(j % 20) - 9.5f, 2.0f + static_cast<float>(j / 20), -30.0f));
            auto* m = o->AddComponent<Mover>();
            m->dir  = j % 3 == 0 ? 1.0f : -1.0f;
            driver->movers.push_back(m);
        }
    }
    if (cfg.rays) {
        out.hasRays  = true;
        driver->rays = s.CreateObject("Rays")->AddComponent<Rays>();
    }
    out.hasBoxes = cfg.boxes;
}

// One whole run, from a fresh world to frame N.
Result RunOnce(const std::string& name, int nFrames) {
    Config cfg;
    Config::Parse(name, cfg);
    Result out;
    FrameLoop::ResetTime();
    FrameLoop::ClearQuit();
    Time::SetFixedDeltaTime(0.02f);
    Physics::SetGravity(Vec3(0.0f, -9.8f, 0.0f));
    PhysicsWorld::Install();
    SceneManager::SetBuildList({SceneDesc{"peer", [&](Scene& s) { Build(s, cfg, nFrames, out); }}});
    SceneManager::LoadScene(0);
    SceneManager::ProcessPendingLoad();
    while (!FrameLoop::quitRequested()) FrameLoop::Frame(kFrame);
    SceneManager::UnloadActive();
    PhysicsWorld::Uninstall();
    FrameLoop::ClearQuit();
    return out;
}

std::string Json(const std::string& cfg, const Result& r) {
    char        buf[256];
    std::string s   = "{\"engine\": \"ramrun\", \"cfg\": \"" + cfg + "\"";
    auto        add = [&](const char* fmt, auto... v) {
        std::snprintf(buf, sizeof buf, fmt, v...);
        s += buf;
    };
    add(", \"frames\": %d, \"physics_frames\": %d, \"steps_hist\": [%d, %d, %d, %d]", r.frames, r.physicsFrames,
        r.stepsHist[0], r.stepsHist[1], r.stepsHist[2], r.stepsHist[3]);
    add(", \"delta_min\": %.9g, \"delta_max\": %.9g, \"loop_main_cpu_s\": %.9f", r.deltaMin, r.deltaMax, r.loopCpu);
    if (r.hasMovers)
        add(", \"movers_sum_x\": %.6f, \"movers_sum_y\": %.6f, \"movers_sum_basis_xz\": %.6f", r.moversSumX,
            r.moversSumY, r.moversSumBasisXZ);
    if (r.hasBoxes) {
        add(", \"boxes_asleep_end\": %d, \"boxes_on_floor\": %d, \"boxes_mean_y\": %.6f, \"all_asleep_frame\": %d",
            r.boxesAsleepEnd, r.boxesOnFloor, r.boxesMeanY, r.allAsleepFrame);
        s += ", \"sleep_log\": [";
        for (size_t i = 0; i < r.sleepLog.size(); ++i)
            add("%s[%d, %d]", i ? ", " : "", r.sleepLog[i].first, r.sleepLog[i].second);
        s += "]";
    }
    if (r.hasRays)
        add(", \"rays_frames\": %d, \"ray_a_hits\": %d, \"ray_b_hits\": %d, \"ray_b_first_frame\": %d", r.rayFrames,
            r.rayAHits, r.rayBHits, r.rayBFirstFrame);
    return s + "}";
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    size_t                   start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

int Usage(const char* why) {
    std::fprintf(stderr,
                 "bench_peer: %s\nusage: bench_peer --config NAME --frames N\n"
                 "       bench_peer [--reps R] [--frames 600,3000] [--configs empty,scripts,...]\n"
                 "configurations: empty scripts boxes boxes_nosleep rays full\n",
                 why);
    return 2;
}

// Every configuration in this process, round-robin, and the per-frame figures (min / median over
// the repetitions of (CPU - empty CPU) / (N - 1), paired by repetition).
int Table(const std::vector<std::string>& configs, const std::vector<int>& frames, int reps) {
    std::vector<std::vector<std::vector<double>>> cpu(frames.size(), std::vector<std::vector<double>>(configs.size()));
    std::vector<std::vector<Result>>              last(frames.size(), std::vector<Result>(configs.size()));
    for (int rep = 0; rep < reps; ++rep)
        for (size_t n = 0; n < frames.size(); ++n)
            for (size_t c = 0; c < configs.size(); ++c) {
                last[n][c] = RunOnce(configs[c], frames[n]);
                cpu[n][c].push_back(last[n][c].loopCpu / (frames[n] - 1));
            }
    std::printf("Ramrun peer workload: main-thread CPU per frame, us (min / median of %d), minus the empty loop's\n",
                reps);
    for (size_t n = 0; n < frames.size(); ++n) {
        const auto  e     = std::find(configs.begin(), configs.end(), "empty");
        const auto* empty = e == configs.end() ? nullptr : &cpu[n][static_cast<size_t>(e - configs.begin())];
        for (size_t c = 0; c < configs.size(); ++c) {
            std::vector<double> d;
            for (int r = 0; r < reps; ++r)
                d.push_back((cpu[n][c][static_cast<size_t>(r)] -
                             (empty && configs[c] != "empty" ? (*empty)[static_cast<size_t>(r)] : 0.0)) *
                            1e6);
            std::sort(d.begin(), d.end());
            std::printf("  %-14s N=%-5d %8.2f / %8.2f%s   %s\n", configs[c].c_str(), frames[n], d.front(),
                        d[d.size() / 2], configs[c] == "empty" ? " (absolute)" : "",
                        Json(configs[c], last[n][c]).c_str());
        }
    }
    return 0;
}

} // namespace
} // namespace rr

int main(int argc, char** argv) {
    using namespace rr;
    SetLogSink([](LogLevel, std::string_view) {});
    std::string config, framesArg = "600,3000", configsArg;
    int         reps = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return Usage(("missing the value of " + a).c_str());
        const std::string v = argv[++i];
        if (a == "--config") config = v;
        else if (a == "--frames") framesArg = v;
        else if (a == "--configs") configsArg = v;
        else if (a == "--reps") reps = std::atoi(v.c_str());
        else return Usage(("unknown option " + a).c_str());
    }
    std::vector<int> frames;
    for (const std::string& f : Split(framesArg)) {
        const int n = std::atoi(f.c_str());
        if (n < 2) return Usage(("--frames: " + f + " is not a frame count of 2 or more").c_str());
        frames.push_back(n);
    }
    std::vector<std::string> configs =
        configsArg.empty() ? std::vector<std::string>(std::begin(kConfigs), std::end(kConfigs)) : Split(configsArg);
    if (!config.empty()) configs = {config};
    Config dummy;
    for (const std::string& c : configs)
        if (!Config::Parse(c, dummy)) return Usage(("unknown configuration " + c).c_str());
    if (frames.empty() || reps < 1) return Usage("nothing to run");
    if (!config.empty()) {
        if (frames.size() != 1) return Usage("--config runs one frame count");
        const Result r = RunOnce(config, frames[0]);
        std::printf("RESULT %s\n", Json(config, r).c_str());
        return 0;
    }
    RunOnce("empty", 60); // warm-up: the first run pays for cold caches
    return Table(configs, frames, reps);
}
