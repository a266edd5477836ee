// Track templates: the stop line and the finish line across a lane, and the coin placeholder.
#include "content/race_templates.h"

#include "content/race/template_parts.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh.h"
#include "game/race/wall/coin_flight.h"

#include <string>

namespace rr {

using namespace parts;

Template CoinPlaceholderTemplate() {
    return Template("Coin", [](SceneObject& root) { root.AddComponent<CoinFlight>(); });
}

Template StopLineTemplate() {
    return Template("StopLine", [](SceneObject& root) {
        root.SetTag("StopLine");
        auto* volume = root.AddComponent<BoxCollider>();
        volume->SetTrigger(true);
        volume->SetSize({RaceGeometry::laneWidth, 2.0f, RaceGeometry::lineDepth});
        volume->SetCenter({0.0f, 1.0f, RaceGeometry::lineDepth * 0.5f});
        Part(root, "Mark", Mesh::Box(), Rgb(0.96f, 0.96f, 0.9f, 0.7f), {0.0f, 0.006f, RaceGeometry::lineDepth * 0.5f},
             {RaceGeometry::laneWidth * 0.9f, 0.01f, 0.08f});
    });
}

Template FinishLineTemplate() {
    return Template("FinishLine", [](SceneObject& root) {
        constexpr float W = RaceGeometry::laneWidth, D = RaceGeometry::finishDepth;
        root.SetTag("FinishLine");
        auto* volume = root.AddComponent<BoxCollider>();
        volume->SetTrigger(true);
        volume->SetSize({W + 0.4f, 2.5f, D});
        volume->SetCenter({0.0f, 1.25f, D * 0.5f});

        // The chequered strip: two rows of black and white squares across the lane.
        constexpr int cols = 10;
        const float   sq   = W / cols;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < cols; ++c)
                Part(root, "Square" + std::to_string(r * cols + c), Mesh::Box(),
                     (r + c) % 2 ? Rgb(0.05f, 0.05f, 0.05f) : Rgb(0.97f, 0.97f, 0.97f),
                     {-W * 0.5f + sq * (static_cast<float>(c) + 0.5f), 0.01f,
                      D * 0.25f + D * 0.5f * static_cast<float>(r)},
                     {sq, 0.02f, D * 0.5f});
        // Posts and a banner so the line reads from afar; high enough that the shooting stage's
        // view over the runner's shoulder passes under it.
        for (int side = -1; side <= 1; side += 2)
            Part(root, side < 0 ? "PostL" : "PostR", Mesh::Cylinder(), Rgb(0.9f, 0.9f, 0.92f),
                 {static_cast<float>(side) * (W * 0.5f + 0.3f), 1.7f, D * 0.5f}, {0.14f, 3.4f, 0.14f});
        for (int c = 0; c < cols; ++c)
            Part(root, "Banner" + std::to_string(c), Mesh::Box(),
                 c % 2 ? Rgb(0.05f, 0.05f, 0.05f) : Rgb(0.97f, 0.97f, 0.97f),
                 {-W * 0.5f + sq * (static_cast<float>(c) + 0.5f), 3.25f, D * 0.5f}, {sq, 0.4f, 0.06f});
    });
}

} // namespace rr
