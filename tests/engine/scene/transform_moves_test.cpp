// Move reports of tracked transforms (Transform::TrackMoves): what the physics relies on to leave
// static colliders alone until something moves them. A missed report leaves a collider where it
// was; the counts that lead a setter down to the tracked transforms must follow every re-parenting.
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace rr::test {
namespace {

// Each case builds a fresh hierarchy, tracks c alone, applies an optional set-up and then one
// change, and compares what was reported during that change with what the case expects. NoteMove
// captures nothing, so it reaches the running case's list through this global. The pointer is
// non-null only while the change runs, which keeps set-up reports out of the result.
std::vector<std::string>* g_reports = nullptr; // the names of the transforms reported

// The handler stays registered after the loop, so a call with no list to write to must do nothing.
void NoteMove(Transform& t) {
    if (g_reports) g_reports->push_back(t.gameObject()->name());
}

TEST(TransformMovesTest, EveryWayOfMovingATrackedTransformIsReportedAndNothingElse) {
    struct Objects {
        SceneObject *a, *b, *c, *d, *e; // a > b > c (tracked), a > d, e apart
    };
    // For "its old parent moved", before puts c under e, change then moves b, and the list must
    // stay empty because b no longer has c below it.
    struct Case {
        const char*                   what;
        std::function<void(Objects&)> before; // not reported on (set-up)
        std::function<void(Objects&)> change;
        bool                          reported; // c
    } cases[] = {
        {"its own setter", {}, [](Objects& o) { o.c->transform()->SetLocalPosition(Vec3(1, 0, 0)); }, true},
        {"a grandparent turned", {}, [](Objects& o) { o.a->transform()->SetEulerAngles(Vec3(0, 90, 0)); }, true},
        {"a grandparent scaled", {}, [](Objects& o) { o.a->transform()->SetLocalScale(Vec3(2)); }, true},
        {"its parent's sibling moved", {}, [](Objects& o) { o.d->transform()->Translate(Vec3(1, 0, 0)); }, false},
        {"an object apart moved", {}, [](Objects& o) { o.e->transform()->Translate(Vec3(1, 0, 0)); }, false},
        {"a new parent", {}, [](Objects& o) { o.c->transform()->SetParent(o.e->transform()); }, true},
        {"its new parent moved", [](Objects& o) { o.c->transform()->SetParent(o.e->transform()); },
         [](Objects& o) { o.e->transform()->Translate(Vec3(1, 0, 0)); }, true},
        {"its old parent moved", [](Objects& o) { o.c->transform()->SetParent(o.e->transform()); },
         [](Objects& o) { o.b->transform()->Translate(Vec3(1, 0, 0)); }, false},
        {"its parent's new parent moved", [](Objects& o) { o.b->transform()->SetParent(o.e->transform()); },
         [](Objects& o) { o.e->transform()->Translate(Vec3(1, 0, 0)); }, true},
        {"its parent's old parent moved", [](Objects& o) { o.b->transform()->SetParent(o.e->transform()); },
         [](Objects& o) { o.a->transform()->Translate(Vec3(1, 0, 0)); }, false},
        {"a parent's parent moved after a detach and a re-attach",
         [](Objects& o) {
             // Detaching b takes the tracked c out from under a, and attaching it again must bring
             // it back, or moving a would no longer lead down to c.
             o.b->transform()->SetParent(nullptr);
             o.b->transform()->SetParent(o.a->transform());
         },
         [](Objects& o) { o.a->transform()->Translate(Vec3(1, 0, 0)); }, true},
        {"tracked twice, untracked once",
         [](Objects& o) { o.c->transform()->TrackMoves(), o.c->transform()->UntrackMoves(); },
         [](Objects& o) { o.b->transform()->Translate(Vec3(1, 0, 0)); }, true},
        {"untracked", [](Objects& o) { o.c->transform()->UntrackMoves(); },
         [](Objects& o) { o.a->transform()->Translate(Vec3(1, 0, 0)); }, false},
        {"reported from above on demand", {}, [](Objects& o) { o.a->transform()->ReportMoves(); }, true},
    };
    Transform::AddMoveHandler(&NoteMove);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene   s("t", 0);
        Objects o{};
        o.a = s.CreateObject("a");
        o.b = s.CreateObject("b", o.a->transform());
        o.c = s.CreateObject("c", o.b->transform());
        o.d = s.CreateObject("d", o.a->transform());
        o.e = s.CreateObject("e");
        // Tracking starts before the set-up, so re-parenting there moves a transform that is
        // already tracked. The "tracked twice" case goes from two tracks to one and still reports;
        // "untracked" goes to none.
        o.c->transform()->TrackMoves();
        // Cases written with {} hold an empty function, and calling that would throw.
        if (c.before) c.before(o);
        std::vector<std::string> reports;
        g_reports = &reports;
        c.change(o);
        // Must be cleared before the iteration ends: reports is destroyed before s, so a report
        // raised while the scene goes would write to a dead vector.
        g_reports = nullptr;
        // Checks whether a report came, not how many, so repeats pass.
        EXPECT_EQ(!reports.empty(), c.reported);
        // Moving a also moves b and d, but neither is tracked, so their names must not appear.
        for (const std::string& r : reports) EXPECT_EQ(r, "c");
    }
}

} // namespace
} // namespace rr::test
