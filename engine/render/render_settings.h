#pragma once
// Scene-wide look: sky gradient (background and ambient light), fog toward the horizon, the
// default light and the blob shadows. One set for the process; a scene builder may change it and
// should call Reset() first if it wants the defaults back. Plain data: headless code may set it.
#include "engine/core/math.h"

namespace rr {

struct RenderSettings {
    // The sky: zenith colour at the top of the screen, horizon colour toward the middle. When
    // `skyGradient` is false the main camera's backgroundColor fills the background instead.
    bool  skyGradient = true;
    Vec3  skyTop{0.33f, 0.60f, 0.93f};
    Vec3  skyHorizon{0.78f, 0.89f, 0.98f};
    Vec3  groundAmbient{0.45f, 0.42f, 0.38f}; // ambient from below (faces pointing down)
    float ambientIntensity = 0.5f;

    // An endless flat ground at y = groundHeight, drawn with the sky rather than as a mesh: lit
    // like an upward face, fogged toward the horizon, under everything (no depth). Meshes on it
    // (roads, markings) draw over it. Off: below the horizon the sky fades to the fog colour.
    bool  groundPlane = false;
    Vec3  groundColor{0.45f, 0.72f, 0.36f};
    float groundHeight = 0.0f;

    // Linear distance fog from fogStart to fogEnd (world units from the camera).
    bool  fog = true;
    Vec3  fogColor{0.78f, 0.89f, 0.98f};
    float fogStart = 35.0f;
    float fogEnd   = 140.0f;

    // Used when the scene has no Light.
    Vec3  lightDirection{0.35f, -0.8f, 0.45f}; // travels down, forward and to the right
    Vec3  lightColor{1.0f, 0.97f, 0.9f};
    float lightIntensity = 0.85f;

    // Blob shadows on the ground plane y = 0.
    float shadowOpacity    = 0.38f;
    float shadowFadeHeight = 6.0f; // the shadow fades out as the object rises this far

    static RenderSettings& Current();
    static void            Reset();
};

} // namespace rr
