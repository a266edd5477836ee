#include "game/sound/sound_map.h"

#include "engine/core/frame_hooks.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/audio.h"
#include "engine/platform/haptics.h"
#include "engine/platform/settings_store.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/widgets.h"
#include "game/core/feel_event.h"
#include "game/core/message.h"
#include "game/core/model.h"
#include "game/race/player_model.h"
#include "game/race/race_rules.h"
#include "game/sound/sound_bank.h"

#include <algorithm>
#include <string>

namespace rr {

namespace {

constexpr float kRivalVolume  = 0.35f; // the rival's hits, heard from its lane
constexpr float kRivalPanPerM = 0.1f;  // pan per metre sideways (the other lane: about 0.4)
constexpr float kTickSpacing  = 0.05f; // s between two count ticks at the most
constexpr float kHoseRepeat   = 0.45f; // s: the jet sound's length, less its fade
constexpr float kMusicVolume  = 0.25f;

enum class Stage { Waiting, Race, Fire, Shot, Over };

struct State {
    SubscriptionSet subscriptions;
    Stage           stage  = Stage::Waiting;
    const Model*    model  = nullptr; // the model the values below belong to
    int             charge = 0;       // damage step last heard (0: none)
    bool            full   = false;   // the charge was at its cap last frame
    int             money  = 0;
    int             bonus  = 0;
    std::string     rating; // of the last release
    double          lastTick  = -1.0;
    double          pressedAt = -1.0; // game time of the last press sound
    double          hoseAt    = -1.0; // game time the hose's jet sound last started
};
State& S() {
    static State s;
    return s;
}

// 1 .. 5: the damage step of a charge (the walls' hit points, weakest first); 0 below the first.
int ChargeStep(int damage) {
    int step = 0;
    for (int i = 0; i < kMaterialCount; ++i)
        if (damage >= HitPointsOf(kMaterials[i])) step = i + 1;
    return step;
}

const PlayerModel* PlayerOf(const Model& m) {
    SceneObject* runner = m.PlayerGO.Value().Get();
    return runner ? runner->GetComponent<PlayerModel>() : nullptr;
}

// Pan of a sound at `at`, seen from the player's runner.
float PanFrom(const Vec3& at) {
    const Model* m      = Model::Instance();
    SceneObject* runner = m ? m->PlayerGO.Value().Get() : nullptr;
    if (!runner) return 0.0f;
    return std::clamp((at.x - runner->transform()->position().x) * kRivalPanPerM, -1.0f, 1.0f);
}

void PlayPress() {
    State& s = S();
    if (s.pressedAt == Time::timeAsDouble()) return; // one press, one sound
    s.pressedAt = Time::timeAsDouble();
    if (s.stage == Stage::Shot) return; // the shots sound as the gun fires
    if (s.stage == Stage::Fire) {
        s.hoseAt = s.pressedAt;
        Audio::Play("hose");
    } else {
        Audio::Play("press");
    }
}

void OnMessage(const MessageController& m) {
    State& s = S();
    switch (m.ID()) {
    case MessageService::startGame: s.stage = Stage::Waiting; break;
    case MessageService::run:
        s.stage = Stage::Race;
        PlayPress();
        break;
    case MessageService::damage:
        s.rating = m.Data();
        Audio::Play("release");
        break;
    case MessageService::wallDie: // the hit left the wall standing: the bounce, then the stars
        Audio::Play("too_weak");
        Audio::Play("stun", 0.7f);
        break;
    case MessageService::viewToFire:
    case MessageService::viewToShot:
        if (s.stage == Stage::Fire || s.stage == Stage::Shot) break;
        s.stage = m.ID() == MessageService::viewToFire ? Stage::Fire : Stage::Shot;
        Audio::Play("finish");
        break;
    case MessageService::stopGame:
        if (s.stage == Stage::Over) break;
        s.stage = Stage::Over;
        if (const Model* model = Model::Instance()) Audio::Play(model->IsWin() ? "win" : "lose");
        break;
    default: break;
    }
}

void OnFeel(const FeelEvent& e) {
    State&            s = S();
    const std::string material(sound::MaterialName(e.material));
    switch (e.kind) {
    case FeelEvent::Kind::WallHit:
        if (e.byPlayer) Audio::Play("hit_" + material);
        else Audio::Play("hit_" + material, kRivalVolume, PanFrom(e.at));
        break;
    case FeelEvent::Kind::WallBreak:
        if (!e.byPlayer) {
            Audio::Play("break_" + material, kRivalVolume, PanFrom(e.at));
            break;
        }
        Audio::Play("break_" + material);
        if (e.exact) Audio::Play("great");
        else if (s.rating == "TOO STRONG") Audio::Play("too_strong"); // the stumble through
        break;
    case FeelEvent::Kind::CoinOut: Audio::Play("coin_pickup", 0.6f, PanFrom(e.at)); break;
    case FeelEvent::Kind::Shot: Audio::Play("shot"); break;
    case FeelEvent::Kind::CountTick:
        if (Time::timeAsDouble() - s.lastTick < kTickSpacing && s.lastTick >= 0.0) break;
        s.lastTick = Time::timeAsDouble();
        Audio::Play("count_tick", 0.6f);
        break;
    }
}

bool Stored(std::string_view key) { return SettingsStore::GetInt(key, 1) > 0; }

} // namespace

void SoundMap::Install() {
    static const bool kHooked = FrameHooks::Add(FrameHook::UpdatesEnd, &SoundMap::OnFrame);
    (void)kHooked;
    Audio::SetEnabled(Stored(kSoundOnKey));
    Haptics::SetEnabled(Stored(kVibrationOnKey));
    if (s_installed) return;
    s_installed = true;
    DefineGameSounds();
    State& s = S();
    s.subscriptions.Clear();
    s.stage = Stage::Waiting, s.model = nullptr, s.rating.clear(), s.lastTick = s.pressedAt = s.hoseAt = -1.0;
    Messages().Subscribe([](const MessageController& m) { OnMessage(m); }).AddTo(s.subscriptions);
    FeelEvents().Subscribe([](const FeelEvent& e) { OnFeel(e); }).AddTo(s.subscriptions);
    Selectable::anyClick().Subscribe([](const Unit&) { Audio::Play("click"); }).AddTo(s.subscriptions);
    Audio::PlayMusic(sound::kMusic, kMusicVolume);
}

void SoundMap::Uninstall() {
    if (!s_installed) return;
    s_installed = false;
    S().subscriptions.Clear();
    Audio::StopMusic();
}

bool SoundMap::soundOn() { return Stored(kSoundOnKey); }
bool SoundMap::vibrationOn() { return Stored(kVibrationOnKey); }

void SoundMap::SetSoundOn(bool on) {
    SettingsStore::SetInt(kSoundOnKey, on ? 1 : 0);
    Audio::SetEnabled(on);
}

void SoundMap::SetVibrationOn(bool on) {
    SettingsStore::SetInt(kVibrationOnKey, on ? 1 : 0);
    Haptics::SetEnabled(on);
}

// Once a frame, after every Update: the values that change without a message.
void SoundMap::OnFrame() {
    if (!s_installed) return;
    State&       s     = S();
    const Model* model = Model::Instance();
    if (model != s.model) { // a new level: its own values, heard from their start
        s.model  = model;
        s.stage  = Stage::Waiting;
        s.charge = 0;
        s.money  = model ? model->CountMoney.Value() : 0;
        s.bonus  = model ? model->xBonus : 0;
    }
    if (!model) return;

    if (Input::GetMouseButtonDown(0) && s.stage != Stage::Waiting && s.stage != Stage::Over) PlayPress();

    // The hose's jet goes on while the pointer is held.
    if (s.stage == Stage::Fire && Input::GetMouseButton(0) && Time::timeAsDouble() - s.hoseAt >= kHoseRepeat) {
        s.hoseAt = Time::timeAsDouble();
        Audio::Play("hose");
    }

    if (s.stage == Stage::Race)
        if (const PlayerModel* player = PlayerOf(*model)) {
            const int  step = ChargeStep(player->damage);
            const bool held = Input::GetMouseButton(0);
            if (step > s.charge && held) Audio::Play("charge_" + std::to_string(step), 0.6f);
            s.charge = step;
            // Full: walked back to the cap, where the runner stands and the charge grows no more.
            const bool full = held && ReadCharge(*player).full;
            if (full && !s.full) Audio::Play("charge_full", 0.8f);
            s.full = full;
        }

    const int money = model->CountMoney.Value();
    if (money > s.money) Audio::Play("coin_arrive", 0.7f);
    s.money = money;

    if (model->xBonus > s.bonus) Audio::Play(s.stage == Stage::Shot ? "target_down" : "fire_out");
    s.bonus = model->xBonus;
}

} // namespace rr
