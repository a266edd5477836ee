// The interface system: install, canvas bookkeeping and the draw list (engine/ui/ui_system_state.h
// says where the layout pass and the pointer are).
#include "engine/ui/ui_system_state.h"

namespace rr {

// ---- Install and canvas bookkeeping ------------------------------------------------------------
namespace {
UiSystem*& Instance() {
    static UiSystem* s = nullptr;
    return s;
}
} // namespace

UiSystem::UiSystem() : m_state(new State) {}
UiSystem::~UiSystem() { delete m_state; }

UiSystem* UiSystem::Install() {
    UiSystem*& s = Instance();
    if (s) return s;
    s = new UiSystem();
    FrameLoop::AddSystem(s);
    Scene::AddListener(s->m_state);
    // A scene that goes drops its canvases at once, before its objects are torn down: taking them
    // out one by one as they go is a search of the list for each (a level's wall labels are
    // thousands), which made the unload grow with the square of the walls.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        SceneManager::OnBeforeUnload([](Scene* scene) {
            if (UiSystem* ui = Instance(); ui && scene) ui->m_state->DropScene(scene);
        });
    }
    if (Scene* scene = SceneManager::activeScene())
        for (SceneObject* root : scene->RootObjects()) s->m_state->Scan(root->transform());
    return s;
}

void UiSystem::Uninstall() {
    UiSystem*& s = Instance();
    if (!s) return;
    ui_detail::g_listPendingFrame = ~uint64_t(0);
    FrameLoop::RemoveSystem(s);
    Scene::RemoveListener(s->m_state);
    delete s;
    s = nullptr;
}

UiSystem* UiSystem::instance() { return Instance(); }

void ui_detail::ParkWatch::Unpark(uint32_t slot, uint64_t epoch) {
    if (UiSystem* s = Instance(); s && s->m_state->parkEpoch == epoch) s->m_state->woken.push_back(slot);
}

// ---- The draw list -------------------------------------------------------------------------------
void UiSystem::State::FillList() {
    listFilled                    = true;
    ui_detail::g_listPendingFrame = ~uint64_t(0);
    list.Clear();
    list.cmds.reserve(drawn.size());
    for (const Drawn& d : drawn) {
        const Element& e     = elements[d.element];
        Vec4           color = d.graphic->color();
        if (const Vec4* tint = FindTint(d.graphic)) color *= *tint;
        color.a *= e.alpha;
        if (color.a <= 0.0f) continue;

        UiDrawCmd cmd;
        d.graphic->FillCommand(cmd);
        const Mat4& m = e.toScreen;
        Vec2        pivot(m[3][0], m[3][1]);
        Vec2        axisX(m[0][0], m[0][1]), axisY(m[1][0], m[1][1]);
        Vec2        scale(glm::length(axisX), glm::length(axisY));
        cmd.min      = pivot + e.rect.min * scale;
        cmd.max      = pivot + e.rect.max * scale;
        cmd.rotation = scale.x > 0.0f ? glm::degrees(std::atan2(axisX.y, axisX.x)) : 0.0f;
        Vec2 size    = e.rect.size();
        cmd.pivot =
            Vec2(size.x != 0.0f ? -e.rect.min.x / size.x : 0.5f, size.y != 0.0f ? -e.rect.min.y / size.y : 0.5f);
        cmd.color = color;
        if (cmd.kind == UiDrawCmd::Kind::Text) cmd.fontSize *= scale.y;
        cmd.clip  = e.clipped;
        cmd.world = e.world;
        if (e.clipped) {
            cmd.clipMin = e.clip.min;
            cmd.clipMax = e.clip.max;
        }
        list.cmds.push_back(std::move(cmd));
    }
}

// The layout pass of the frame (the game reads the positions it places), and the list to be
// filled from it when someone asks: headless nobody does, and filling it was a good part of the
// interface's cost per frame.
void UiSystem::Render() {
    State& s = *m_state;
    s.Collect();
    s.listFrame                   = Time::frameCount();
    s.listFilled                  = false;
    ui_detail::g_listPendingFrame = s.listFrame;
}

const UiDrawList& UiSystem::drawList() {
    static const UiDrawList empty;
    UiSystem*               s = Instance();
    if (!s) return empty;
    State& st = *s->m_state;
    if (st.listFrame != Time::frameCount()) { // no pass in this frame yet: one now
        st.Collect();
        st.listFrame = Time::frameCount();
        st.FillList();
    } else if (!st.listFilled) {
        st.FillList();
    }
    return st.list;
}

void ui_detail::FillPendingList() {
    if (UiSystem* s = UiSystem::instance()) s->m_state->FillPendingList();
    else g_listPendingFrame = ~uint64_t(0);
}

std::optional<Vec2> UiSystem::ElementCenter(std::string_view name) {
    UiSystem* s = Instance();
    if (!s) return std::nullopt;
    State& st = *s->m_state;
    st.Collect();
    for (auto it = st.elements.rbegin(); it != st.elements.rend(); ++it) {
        if (it->object->name() != name || !it->object->activeInHierarchy()) continue;
        Vec4 c = it->toScreen * Vec4(it->rect.center(), 0.0f, 1.0f);
        return Vec2(c.x, c.y);
    }
    return std::nullopt;
}

} // namespace rr
