// The result leaderboard: rows, entries, the display pass and the routines of the show.
#include "game/screens/leaderboard_view.h"

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "game/core/feel_event.h"
#include "game/core/model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace rr {

namespace {
const Vec4 kRivalColor(1.0f);

std::string RowText(int place, const std::string& name) { return std::to_string(place) + ". " + name; }

// Sums that a stored total near the int range must not overflow.
int SaturatedAdd(int a, int b) {
    // The sum is formed in 64 bits, because clamping an int sum would come after the overflow.
    const long long s = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(s, INT_MIN, INT_MAX));
}
} // namespace

LeaderboardView::LeaderboardView(LeaderboardRules rules) : _rules(rules), _names(RivalNames()) {}

int LeaderboardView::PlayerIndex() const {
    for (size_t i = 0; i < _firemans.size(); ++i)
        if (_firemans[i].IsPlayer()) return static_cast<int>(i);
    return -1;
}

Text* LeaderboardView::Row(int index) const {
    if (index < 0 || index >= static_cast<int>(_textList.size())) return nullptr;
    return _textList[static_cast<size_t>(index)].Get();
}

// Each call closes a fixed share of the gap: with a 0.02 s tick and speed 4 it is 8%, so 0 toward
// 100 gives 8, then 15.36. The aim is only approached, so callers stop short of it or allow a
// tolerance.
float LeaderboardView::Ease(float x, float aim) const {
    return x + (aim - x) * (_countingSpeed * Time::fixedDeltaTime());
}

// A zero or negative scale falls back to 1, so that the settle distance in MovePlayerText stays
// positive.
float LeaderboardView::Unit() const {
    RectTransform* content = _content.Get();
    const float    s       = content ? content->transform()->lossyScale().y : 1.0f;
    return s > 0.0f ? s : 1.0f;
}

// With yMin at -2000, a row at y = 500 gives K + 0.25; higher rows give larger values.
float LeaderboardView::ScrollTarget(float rowLocalY) const {
    RectTransform* content = _content.Get();
    const float    r       = content ? content->rect().yMin() : 0.0f;
    if (r == 0.0f) return _rules.scrollK; // a content without height: nothing to scroll
    return _rules.scrollK - rowLocalY / r;
}

// A loss never ends below 0 and a negative penalty counts as none: total 30 with penalty 50 ends
// at 0.
int LeaderboardView::Goal() const {
    const Model* model = Model::Instance();
    if (!model) return 0;
    if (_rules.win) return SaturatedAdd(model->TotalCountMoney(), model->CountMoney.Value());
    return std::max(0, SaturatedAdd(model->TotalCountMoney(), -std::max(0, _countMinus)));
}

// ---- Building --------------------------------------------------------------------------------------
void LeaderboardView::CreatePlayerList() {
    Text*          tpl     = _textObj.Get();
    RectTransform* content = _content.Get();
    // A second showing in the same scene starts from a clean list.
    for (const Ref<Text>& row : _textList)
        if (Text* t = row.Get()) Destroy(t->gameObject());
    _textList.clear();
    _listCountMoney.clear();
    if (!tpl || !content) {
        LogError("LeaderboardView: " + ToString() + " has no row template or no content; the list stays empty");
        return;
    }
    tpl->SetText("0");
    tpl->gameObject()->SetActive(true); // the copies are made active, whatever became of the template
    for (int k = 0; k < kRows; ++k) {
        SceneObject* copy = Instantiate(*tpl->gameObject(), content->transform());
        if (!copy) break;
        copy->SetName("Row" + std::to_string(k));
        Transform* t  = copy->transform();
        Vec3       lp = t->localPosition();
        lp.y += kRowStep * static_cast<float>(k);
        t->SetLocalPosition(lp);
        _textList.emplace_back(copy->GetComponent<Text>());
        Text* coins = t->childCount() > 0 ? t->GetChild(0)->gameObject()->GetComponent<Text>() : nullptr;
        // A null entry still goes in, so that an index means the same row in both lists.
        _listCountMoney.emplace_back(coins);
    }
    tpl->gameObject()->SetActive(false);
}

void LeaderboardView::CreatePlayers() {
    const Model* model = Model::Instance();
    _firemans.clear();
    if (!model) return;
    const int total = model->TotalCountMoney();
    // Places run from c + B down to c - (49 - B); a stored place near the ends of the int range
    // is held inside it.
    const int c = std::clamp(model->CurrentLeaderPosition(), INT_MIN + kRows, INT_MAX - kRows);

    // Entry 0 has the worst place and the smallest amount. With total 100, divisor 4 and below 3,
    // the rivals get 25, 27, 29, then the player 100, then the next rivals 104, 106, 108.
    int amount = total / _rules.divisor;
    int place  = c + _rules.below;
    int step   = 2;
    for (int i = 0; i < kRows; ++i) {
        Fireman entry;
        if (place == c) {
            entry.SetName("YOU");
            entry.SetMoney(total);
            entry.SetColor(_colorForMe);
            entry.SetIsPlayer(true);
            entry.SetLeaderPosition(c);
            if (_rules.win) {
                // A total of 3 with divisor 10 starts the amounts at 0. The step of 1 then gives
                // the rivals above the player 5, 6, 7, where a loss gives 7, 9, 11.
                if (amount == 0) step = 1;
                amount = SaturatedAdd(total, step);
            } else {
                amount = SaturatedAdd(total, 2);
            }
        } else {
            entry.SetMoney(amount);
            entry.SetName(std::string(_names[static_cast<size_t>(Random::Range(0, static_cast<int>(_names.size())))]));
            entry.SetColor(kRivalColor);
            entry.SetIsPlayer(false);
            entry.SetLeaderPosition(place);
        }
        _firemans.push_back(std::move(entry));
        // Zero stays zero until the player's entry sets a new amount.
        amount = amount == 0 ? 0 : SaturatedAdd(amount, step);
        --place;
    }
}

void LeaderboardView::DisplayPass() {
    // Pointers are sorted, so _firemans keeps its own order. CreatePlayers already built it from
    // worst place to best, so entry i lands in row i, which MovePlayerText relies on when it reads
    // _firemans by row number.
    std::vector<Fireman*> ranked;
    for (Fireman& f : _firemans) ranked.push_back(&f);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Fireman* a, const Fireman* b) { return a->LeaderPosition() > b->LeaderPosition(); });
    for (size_t n = 0; n < ranked.size(); ++n) {
        Fireman& f   = *ranked[n];
        Text*    row = Row(static_cast<int>(n));
        if (f.IsPlayer() && row)
            if (Scrollbar* bar = _verticalScroll.Get())
                bar->SetValue(ScrollTarget(row->transform()->localPosition().y));
        // The routines of the show find the player's row through this index, so this pass must
        // come before StartSequence.
        f.SetIndexText(static_cast<int>(n));
        if (row) {
            row->SetText(RowText(f.LeaderPosition(), f.Name()));
            row->SetColor(f.Color());
        }
        if (n < _listCountMoney.size())
            if (Text* coins = _listCountMoney[n].Get()) {
                coins->SetText(std::to_string(f.Money()));
                coins->SetColor(f.Color());
            }
    }
}

// ---- The show ----------------------------------------------------------------------------------------
void LeaderboardView::StartSequence() {
    _done = false;
    StartRoutine(Sequence());
}

Routine LeaderboardView::Sequence() {
    // Counting starts the row move without waiting for it, so the shrinking, and even _done, can
    // come while MovePlayerText is still sliding rows.
    co_await SelectPlayer();
    co_await Counting();
    co_await UnSelectPlayer();
    Log("<color=yellow>End counting</color>");
    _done = true;
}

Routine LeaderboardView::SelectPlayer() {
    const int p     = PlayerIndex();
    float     scale = 1.0f;
    co_await WaitForSeconds{1.0f};
    // The aim of 1.15 lies past the stop at 1.1, so easing gets there in finite time: 14 ticks at
    // 8% a tick.
    while (scale < 1.1f) {
        co_await NextPhysicsTick();
        scale = Ease(scale, 1.15f);
        if (p >= 0)
            if (Text* row = Row(_firemans[static_cast<size_t>(p)].IndexText()))
                row->transform()->SetLocalScale(Vec3(scale));
    }
    Log("<color=#5FEB3B>Selected</color>");
}

Routine LeaderboardView::Counting() {
    Model* model = Model::Instance();
    if (!model) co_return;
    // Both are read before SetTotalCountMoney below, since Goal works from the model's total and
    // would take a loss's penalty off twice.
    const int shownStart = model->TotalCountMoney();
    const int goal       = Goal();
    int       shown      = shownStart;
    float     value      = static_cast<float>(shown);
    const int p          = PlayerIndex();
    if (!_rules.win) model->SetTotalCountMoney(goal);
    // MovePlayerText compares the rivals with this amount, so it has to be the final one before
    // that routine starts.
    if (p >= 0) _firemans[static_cast<size_t>(p)].SetMoney(goal);
    StartRoutine(MovePlayerText());

    // One coin past the goal, so that the truncated value gets to it: 100 up to 110 aims at 111
    // and stops once the value reaches 110; 110 down to 100 aims at 99 and stops below 101.
    const float aim = static_cast<float>(goal) + (_rules.win ? 1.0f : -1.0f);
    while (_rules.win ? shown < goal : shown > goal) {
        co_await NextPhysicsTick();
        value         = Ease(value, aim);
        const int was = shown;
        shown         = static_cast<int>(std::trunc(value));
        if (shown != was) PublishFeel({FeelEvent::Kind::CountTick});
        if (p >= 0) {
            const size_t row = static_cast<size_t>(_firemans[static_cast<size_t>(p)].IndexText());
            if (row < _listCountMoney.size())
                if (Text* label = _listCountMoney[row].Get()) label->SetText(std::to_string(shown));
        }
    }
    Log("<color=#5FEB3B>Counted</color>");
}

Routine LeaderboardView::MovePlayerText() {
    const int pi = PlayerIndex();
    if (pi < 0) co_return;
    const Fireman& player = _firemans[static_cast<size_t>(pi)];
    const int      P      = player.IndexText();
    const int      money  = player.Money();

    // The candidates, and the move target among them.
    int  target    = -1;
    bool anyPasses = false;
    // A win looks for entries with fewer coins than the player's final amount, a loss for rivals
    // with more. With rivals above at 104, 106 and 108 and a final 107, the target is the 106 row.
    for (size_t i = 0; i < _firemans.size(); ++i) {
        const Fireman& f = _firemans[i];
        if (_rules.win ? f.Money() >= money : (f.IsPlayer() || f.Money() <= money)) continue;
        if (_rules.win ? f.LeaderPosition() < player.LeaderPosition() : f.LeaderPosition() > player.LeaderPosition())
            anyPasses = true;
        if (_rules.win || target < 0) target = static_cast<int>(i); // win: the last; lose: the first
    }
    // Rivals already behind the player on a win, or ahead on a loss, are candidates too, so a
    // target alone does not mean that the place changes.
    if (target < 0 || !anyPasses) {
        Log("<color=#5FEB3B>Moved</color>");
        co_return;
    }
    const Fireman& moveTarget = _firemans[static_cast<size_t>(target)];
    const int      E          = moveTarget.IndexText();
    const int      newPlace   = moveTarget.LeaderPosition();

    if (Text* row = Row(P)) row->SetText(RowText(newPlace, "YOU"));
    const int first = _rules.win ? P + 1 : E, last = _rules.win ? E : P - 1;
    for (int i = first; i <= last; ++i) {
        const Fireman& f = _firemans[static_cast<size_t>(i)];
        if (Text* row = Row(i)) row->SetText(RowText(f.LeaderPosition() + (_rules.win ? 1 : -1), f.Name()));
    }
    // Set before the slide, so the model has the new place even if the routine ends early for want
    // of an anchor row.
    if (Model* model = Model::Instance()) model->SetCurrentLeaderPosition(newPlace);
    co_await NextPhysicsTick();

    // The row just beyond the target keeps its slot, so the aims can be measured from it.
    const int anchor = _rules.win ? E + 1 : E - 1;
    if (anchor < 0 || anchor >= static_cast<int>(_textList.size())) co_return; // no row beyond the target

    _moving            = true;
    const double limit = Time::fixedTime() + kMoveLimit;
    for (;;) {
        Text* anchorRow = Row(anchor);
        Text* me        = Row(P);
        if (!anchorRow || !me) break;
        const float unit = Unit();
        // Read anew each tick, because the scrolling content carries its rows along in world
        // space.
        const Vec3  a    = anchorRow->transform()->position();

        // Every aim of this tick, the player's row first.
        std::vector<std::pair<Transform*, Vec3>> aims;
        aims.emplace_back(me->transform(), _rules.win ? a - 77.2f * unit * kUp : a + 80.0f * unit * kUp);
        // On a win with the player in row 3 and the target in row 5, the anchor is row 6: row 5
        // aims two slots below it, at slot 4, and row 4 three below, at slot 3.
        for (int i = first; i <= last; ++i)
            if (Text* row = Row(i)) {
                // One slot toward the player's old row: on a loss that is 77 units a slot too (a
                // spacing of 82 would leave each passed row 5 units more above its slot, and the
                // top ones crowding the row above them).
                const float slots =
                    _rules.win ? -77.0f * static_cast<float>(E + 2 - i) : 77.0f * static_cast<float>(i - E + 2);
                aims.emplace_back(row->transform(), a + slots * unit * kUp);
            }
        bool settled = true;
        for (auto& [t, aim] : aims) {
            const Vec3 pos = t->position();
            const Vec3 next(Ease(pos.x, aim.x), Ease(pos.y, aim.y), Ease(pos.z, aim.z));
            t->SetPosition(next);
            settled = settled && glm::length(next - aim) < 0.5f * unit;
        }
        // Each tick starts one more scroll toward the row's present position, so several may pull
        // at the bar together until each ends by itself.
        StartRoutine(MoveScroll(ScrollTarget(me->transform()->localPosition().y)));
        if (settled || Time::fixedTime() >= limit) {
            for (auto& [t, aim] : aims) t->SetPosition(aim);
            break;
        }
        co_await NextPhysicsTick();
    }
    _moving = false;
    Log("<color=#5FEB3B>Moved</color>");
}

Routine LeaderboardView::UnSelectPlayer() {
    const int p     = PlayerIndex();
    Text*     row   = p >= 0 ? Row(_firemans[static_cast<size_t>(p)].IndexText()) : nullptr;
    // Without a player or a row the scale is 1 and the loop is skipped, so p is never -1 inside
    // it.
    float     scale = row ? row->transform()->localScale().x : 1.0f;
    while (scale > 1.01f) {
        co_await NextPhysicsTick();
        scale = Ease(scale, 1.0f);
        if (Text* r = Row(_firemans[static_cast<size_t>(p)].IndexText())) r->transform()->SetLocalScale(Vec3(scale));
    }
    Log("<color=#5FEB3B>Unselected</color>");
}

Routine LeaderboardView::MoveScroll(float target) {
    for (;;) {
        co_await NextPhysicsTick();
        Scrollbar* bar = _verticalScroll.Get();
        if (!bar) co_return;
        const float before = bar->value();
        bar->SetValue(before + (target - before) * (_speed * Time::fixedDeltaTime()));
        const float now = bar->value();
        // A target at or below the bar's value ends this after one step, so a downward scroll goes
        // on through the fresh routines MovePlayerText starts each tick.
        if (now >= target || std::fabs(target - now) < 0.001f || now == before) co_return;
    }
}

} // namespace rr
