#pragma once
// Keyframe curves and blend helpers for samplers: small enough to build in code next to the rig.
//
//   Curve bob({{0.0f, 0.0f}, {0.25f, 0.1f}, {0.5f, 0.0f}}, CurveMode::Smooth);
//   head->SetLocalPosition(Blend(head->localPosition(), Vec3(0, 1.6f + bob.Evaluate(t), 0), weight));
#include "engine/core/math.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace rr {

// Linear: straight lines between keys. Smooth: passes through every key with a continuous slope
// (Catmull-Rom tangents, flat at the first and last key), so a curve eases in and out of its ends.
enum class CurveMode { Linear, Smooth };

template <class T> class BasicCurve {
public:
    struct Key {
        float t;
        T     value;
    };

    BasicCurve() = default;
    BasicCurve(std::initializer_list<Key> keys, CurveMode mode = CurveMode::Linear) : m_keys(keys), m_mode(mode) {
        Sort();
    }

    void AddKey(float t, T value) {
        m_keys.push_back({t, value});
        Sort();
    }
    void                    SetMode(CurveMode mode) { m_mode = mode; }
    CurveMode               mode() const { return m_mode; }
    bool                    empty() const { return m_keys.empty(); }
    const std::vector<Key>& keys() const { return m_keys; }
    // Time of the last key (0 for an empty curve).
    float duration() const { return m_keys.empty() ? 0.0f : m_keys.back().t; }

    // Value at `t`; before the first key the first value, after the last key the last value.
    // An empty curve gives T{} (zero).
    T Evaluate(float t) const {
        if (m_keys.empty()) return T{};
        if (t <= m_keys.front().t) return m_keys.front().value;
        if (t >= m_keys.back().t) return m_keys.back().value;
        // First key strictly after t; t lies in [keys[i-1].t, keys[i].t).
        auto   it = std::upper_bound(m_keys.begin(), m_keys.end(), t, [](float x, const Key& k) { return x < k.t; });
        size_t i  = static_cast<size_t>(it - m_keys.begin());
        const Key&  a    = m_keys[i - 1];
        const Key&  b    = m_keys[i];
        const float span = b.t - a.t;
        if (span <= 0.0f) return b.value;
        const float u = (t - a.t) / span;
        if (m_mode == CurveMode::Linear) return a.value + (b.value - a.value) * u;
        // Cubic Hermite with slopes scaled to this segment's span.
        const T     ma  = Slope(i - 1) * span;
        const T     mb  = Slope(i) * span;
        const float u2  = u * u;
        const float u3  = u2 * u;
        const float h00 = 2 * u3 - 3 * u2 + 1;
        const float h10 = u3 - 2 * u2 + u;
        const float h01 = -2 * u3 + 3 * u2;
        const float h11 = u3 - u2;
        return a.value * h00 + ma * h10 + b.value * h01 + mb * h11;
    }

private:
    void Sort() {
        std::stable_sort(m_keys.begin(), m_keys.end(), [](const Key& x, const Key& y) { return x.t < y.t; });
    }
    // Slope (value per second) at key k: flat at the ends, the neighbours' difference inside.
    T Slope(size_t k) const {
        if (k == 0 || k + 1 >= m_keys.size()) return T{};
        const float span = m_keys[k + 1].t - m_keys[k - 1].t;
        if (span <= 0.0f) return T{};
        return (m_keys[k + 1].value - m_keys[k - 1].value) * (1.0f / span);
    }

    std::vector<Key> m_keys;
    CurveMode        m_mode = CurveMode::Linear;
};

using Curve  = BasicCurve<float>;
using Curve3 = BasicCurve<Vec3>;

// ---- Blending: lay `target` over `current` by `weight` (1: target outright, 0: unchanged) ------------
inline float Blend(float current, float target, float weight) { return current + (target - current) * weight; }
inline Vec3  Blend(Vec3 current, Vec3 target, float weight) { return glm::mix(current, target, weight); }
inline Vec4  Blend(Vec4 current, Vec4 target, float weight) { return glm::mix(current, target, weight); }
inline Quat  Blend(Quat current, Quat target, float weight) {
     if (weight >= 1.0f) return target;
    if (weight <= 0.0f) return current;
    return glm::slerp(current, target, weight);
}

} // namespace rr
