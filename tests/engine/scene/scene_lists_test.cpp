// The scene's lists of objects and components keep the gaps that destroys leave and close them
// only now and then; whatever the gaps, every lookup and pass must see exactly the live objects in
// creation order, and a destroy must find its object however far down the list it is.
#include "tests/support/scene_fixture.h"

#include "engine/scene/scene.h"

#include <algorithm>
#include <string>
#include <vector>

namespace rr::test {
namespace {

struct Ticker : Component {
    std::vector<int>* ticks = nullptr;
    int               id    = 0;
    void              Update() override { ticks->push_back(id); }
};

using SceneListsTest = SceneTest;

TEST_F(SceneListsTest, LookupsAndPassesSeeTheLiveObjectsInOrderWhateverWasDestroyed) {
    constexpr int             kObjects = 400;
    std::vector<int>          ticks;
    std::vector<SceneObject*> objects;
    Scene*                    scene = nullptr;
    LoadScene([&](Scene& s) {
        scene = &s;
        for (int i = 0; i < kObjects; ++i) {
            SceneObject* o = s.CreateObject("o" + std::to_string(i));
            o->SetTag(i % 2 ? "odd" : "even");
            auto* t  = o->AddComponent<Ticker>();
            t->ticks = &ticks;
            t->id    = i;
            objects.push_back(o);
        }
    });
    std::vector<bool> live(kObjects, true);
    // Each round destroys another share (a few, then many: the gaps are closed in between), from
    // the far end of the list too, with a child object and a lone component among them.
    const std::vector<std::vector<int>> rounds = {
        {399, 0, 200},
        [] {
            std::vector<int> v;
            for (int i = 1; i < 300; i += 2) v.push_back(i);
            return v;
        }(),
        {398, 396, 2},
        [] {
            std::vector<int> v;
            for (int i = 4; i < 380; i += 4) v.push_back(i);
            return v;
        }(),
    };
    for (size_t r = 0; r < rounds.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "round " << r);
        for (int i : rounds[r]) {
            if (!live[static_cast<size_t>(i)]) continue;
            live[static_cast<size_t>(i)] = false;
            Destroy(objects[static_cast<size_t>(i)]);
        }
        Frame(); // the destroys happen at its end
        ticks.clear();
        Frame();
        std::vector<int> expected;
        for (int i = 0; i < kObjects; ++i)
            if (live[static_cast<size_t>(i)]) expected.push_back(i);
        EXPECT_EQ(ticks, expected);
        EXPECT_EQ(scene->objectCount(), expected.size());
        const std::vector<SceneObject*> roots = scene->RootObjects();
        ASSERT_EQ(roots.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(roots[k]->name(), "o" + std::to_string(expected[k]));
        for (int i : {0, 1, 2, 3, 200, 201, 398, 399}) {
            SCOPED_TRACE(i);
            EXPECT_EQ(scene->Find("o" + std::to_string(i)) != nullptr, live[static_cast<size_t>(i)]);
        }
        const int firstOdd = [&] {
            for (int i = 1; i < kObjects; i += 2)
                if (live[static_cast<size_t>(i)]) return i;
            return -1;
        }();
        ASSERT_NE(scene->FindWithTag("odd"), nullptr);
        EXPECT_EQ(scene->FindWithTag("odd")->name(), "o" + std::to_string(firstOdd));
        ASSERT_NE(scene->FindObjectOfType<Ticker>(), nullptr);
        EXPECT_EQ(scene->FindObjectOfType<Ticker>()->id, expected.front());
    }
    // A component alone, from an object far down the list: its object stays.
    const int last = [&] {
        for (int i = kObjects - 1; i >= 0; --i)
            if (live[static_cast<size_t>(i)]) return i;
        return -1;
    }();
    Destroy(objects[static_cast<size_t>(last)]->GetComponent<Ticker>());
    Frame();
    ticks.clear();
    Frame();
    EXPECT_TRUE(std::find(ticks.begin(), ticks.end(), last) == ticks.end());
    EXPECT_NE(scene->Find("o" + std::to_string(last)), nullptr);
}

} // namespace
} // namespace rr::test
