// ShowOnStart: every graphic of the object is switched on when the component starts, not when it
// is added, so a coin made mid-frame is not drawn before its flight placed it.
#include "tests/support/ui_fixture.h"

#include "engine/scene/scene.h"
#include "engine/ui/ui.h"
#include "game/screens/show_on_start.h"

namespace rr::test {
namespace {

class ShowOnStartTest : public UiSceneTest {};

TEST_F(ShowOnStartTest, GraphicsComeOnAtStartAndNotBefore) {
    LoadScene([](Scene&) {});
    Frame();
    SceneObject* coin  = scene().CreateObject("Coin");
    auto*        image = coin->AddComponent<Image>();
    auto*        text  = coin->AddComponent<Text>();
    image->SetEnabled(false);
    text->SetEnabled(false);
    coin->AddComponent<ShowOnStart>();
    EXPECT_FALSE(image->enabled());
    EXPECT_FALSE(text->enabled());
    Frame();
    EXPECT_TRUE(image->enabled());
    EXPECT_TRUE(text->enabled());
}

} // namespace
} // namespace rr::test
