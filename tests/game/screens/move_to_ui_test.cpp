// The flying coin: it appears where the wall broke, flies to the HUD's coin label, counts exactly
// one coin when it gets there and plays its arrival, which hides it.
#include "tests/support/level_harness.h"

#include "content/race_templates.h"
#include "engine/physics/physics.h"
#include "game/race/wall/wall_controller.h"
#include "game/race/wall/wall_model.h"
#include "game/screens/move_to_ui.h"

#include <optional>

namespace rr::test {
namespace {

class CoinTest : public HudTest {
protected:
    Transform* CanvasT() const { return SceneManager::activeScene()->Find("Canvas")->transform(); }
    Vec3       LabelAt() const { return hud().t_CountMoney->transform()->position(); }

    // A coin made the way a wall makes it: under the canvas, then `from`.
    MoveToUI* MakeCoin(Vec3 from, Transform* parent) {
        SceneObject* coin =
            Instantiate(CoinTemplate(), parent ? parent->position() : Vec3(0.0f), QuatIdentity(), parent);
        auto* fly = coin->GetComponent<MoveToUI>();
        fly->from = from;
        return fly;
    }
    static Vec3 Screen(Vec3 world) { return Camera::main()->WorldToScreenPoint(world); }
};

TEST_F(CoinTest, FliesFromTheWallsScreenPointToTheLabelAndCountsOneCoinThere) {
    Build();
    Send(MessageService::startGame);
    Frame();
    const Vec3 wall(0.0f, 1.0f, 14.0f);
    MoveToUI*  coin  = MakeCoin(wall, CanvasT());
    Image*     image = coin->GetComponent<Image>();
    EXPECT_FALSE(image->enabled()); // not drawn at the canvas centre before it is placed

    // Its first frame: placed at the wall's screen point, then one step of the ease toward the label.
    const Vec3 start = Screen(wall);
    Frame();
    EXPECT_TRUE(image->enabled());
    const float k  = std::clamp(coin->speed * static_cast<float>(kFrame), 0.0f, 1.0f);
    const Vec3  to = LabelAt();
    EXPECT_NEAR(glm::distance(coin->transform()->position(), start + (to - start) * k), 0.0f, 1e-2f);
    EXPECT_EQ(coin->Target(), hud().t_CountMoney->transform());

    // The label's position is its place on screen, in pixels.
    const std::optional<Vec2> centre = UiSystem::ElementCenter("t_CountMoney");
    ASSERT_TRUE(centre.has_value());
    EXPECT_NEAR(to.x, centre->x, 0.5f);
    EXPECT_NEAR(to.y, centre->y, 0.5f);

    float lastDistance = glm::distance(coin->transform()->position(), to);
    int   frames       = 0;
    while (model().CountMoney.Value() == 0 && frames++ < 600) {
        Frame();
        const float d = glm::distance(coin->transform()->position(), to);
        EXPECT_LE(d, lastDistance); // ease-out, never overshoots
        lastDistance = d;
    }
    EXPECT_EQ(model().CountMoney.Value(), 1);
    EXPECT_EQ(hud().t_CountMoney->text(), "1");
    EXPECT_LT(glm::distance(coin->transform()->position(), to), 50.0f);
    EXPECT_TRUE(coin->animator->enabled());

    // It stays where it landed, counts no more, and its arrival ends by hiding it.
    const Vec3 landed = coin->transform()->position();
    Frames(3);
    EXPECT_EQ(coin->transform()->position(), landed);
    RunUntil(Time::timeAsDouble() + HudLayout::coinArrival + 0.1);
    EXPECT_EQ(model().CountMoney.Value(), 1);
    EXPECT_FALSE(coin->gameObject()->activeSelf());
}

TEST_F(CoinTest, ACoinStartingWithinFiftyPixelsCountsInItsFirstFrame) {
    Build();
    Send(MessageService::startGame);
    Frame();
    // The world point the camera sees right on the label (at a depth of 12 units).
    const Vec3 label = LabelAt();
    const Vec3 world = Camera::main()->ScreenToWorldPoint(Vec3(label.x + 20.0f, label.y - 20.0f, 12.0f));
    MoveToUI*  coin  = MakeCoin(world, CanvasT());
    Frame();
    EXPECT_EQ(model().CountMoney.Value(), 1);
    EXPECT_TRUE(coin->animator->enabled());
}

TEST_F(CoinTest, AWallBrokenByThePlayerPaysOneCoinPerArrivingCoin) {
    PhysicsWorld::Install();
    Build({.extra = [](Scene&) { Instantiate(WallTemplate(WallType::Wood), Vec3(0.0f, 0.0f, 12.0f)); }});
    Send(MessageService::startGame);
    Frame();
    WallController* wall = SceneManager::activeScene()->FindObjectOfType<WallController>();
    ASSERT_NE(wall, nullptr);
    wall->model->maxGetCoin = 5;
    wall->SetDamage(2, true);

    RunUntil(Time::timeAsDouble() + 3.0);
    PhysicsWorld::Uninstall();
    EXPECT_EQ(model().CountMoney.Value(), 5);
    int coins = 0;
    for (Transform* c : CanvasT()->children())
        if (c->gameObject()->GetComponent<MoveToUI>()) ++coins;
    EXPECT_EQ(coins, 5); // made on the canvas, not destroyed by their flight
}

TEST_F(CoinTest, WithoutACoinCounterTheCoinIsStillCounted) {
    LogCapture log;
    Build({.withCanvas = false});
    MoveToUI* coin = MakeCoin(Vec3(0.0f, 1.0f, 10.0f), nullptr);
    Frames(3);
    EXPECT_EQ(model().CountMoney.Value(), 1);
    EXPECT_TRUE(coin->animator->enabled());
    EXPECT_TRUE(log.Contains("found no coin counter"));
}

} // namespace
} // namespace rr::test
