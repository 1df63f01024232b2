// The back, forward and home buttons.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "browser/Pictures.h"

using namespace testing_support;
using PictureFn = std::shared_ptr<platform::Picture> (*)();

namespace {

struct Button {
  const char* name;
  PictureFn normal, pushed;
  std::string action;
};

const std::vector<Button>& Buttons() {
  static const std::vector<Button> buttons = {
      {"buttonback", tesmora::NavBackButton, tesmora::NavBackButtonPushed2, "GoBack"},
      {"buttonfront", tesmora::NavForwardButton2, tesmora::NavForwardButtonPushed2, "GoForward"},
      {"buttonhome", tesmora::ToolbarHomepageButton, tesmora::ToolbarHomepageButtonPushed,
       "LoadURL http://example.com"},
  };
  return buttons;
}

}  // namespace

TEST(Toolbar, PressShowsThePushedPictureAndReleaseRestoresItThenActs) {
  InFreshProcess([] {
    HeadlessProgram program;
    program.RunWith([&] {
      auto& viewer = program.Peer("HTMLViewer1");
      for (const Button& b : Buttons()) {
        SCOPED_TRACE(b.name);
        auto& well = program.Control(b.name);
        auto& peer = program.Peer(b.name);
        viewer.actions.clear();
        peer.images.clear();
        for (int round = 0; round < 2; ++round) {
          well.DeliverMouseDown(3, 4);
          EXPECT_EQ(peer.image, b.pushed());
          EXPECT_TRUE(viewer.actions.size() == static_cast<size_t>(round)) << "no action before the release";
          program.window->DeliverMouseUp(500, 400);  // released far off the button
          EXPECT_EQ(peer.image, b.normal());
        }
        EXPECT_EQ(peer.images, (std::vector<std::shared_ptr<platform::Picture>>{b.pushed(), b.normal(), b.pushed(), b.normal()}));
        EXPECT_EQ(viewer.actions, (std::vector<std::string>{b.action, b.action}));
        EXPECT_TRUE(well.Enabled());
      }
    });
  });
}

TEST(Toolbar, AMissingPushedPictureStillLetsTheButtonAct) {
  InFreshProcess([] {
    HeadlessProgram program;
    std::filesystem::remove(program.Resources() / "NavBackButtonPushed2.png");
    program.RunWith([&] {
      auto& well = program.Control("buttonback");
      well.DeliverMouseDown(1, 1);
      EXPECT_FALSE(program.Peer("buttonback").image);
      well.DeliverMouseUp(1, 1);
      EXPECT_EQ(program.Peer("buttonback").image, tesmora::NavBackButton());
      EXPECT_EQ(program.Peer("HTMLViewer1").actions.back(), "GoBack");
    });
  });
}

TEST(Toolbar, HomeLoadsTheSiteAsTheTextFieldHoldsIt) {
  HeadlessProgram program(".app");
  program.RunWith([&] {
    program.Control("buttonhome").DeliverMouseDown(0, 0);
    program.Control("buttonhome").DeliverMouseUp(0, 0);
    EXPECT_EQ(program.Peer("HTMLViewer1").actions,
              (std::vector<std::string>{"LoadURL http://", "LoadURL http://"}));
  });
}

TEST(Toolbar, AReleaseWithoutAClaimedPressDoesNothing) {
  HeadlessProgram program;
  program.RunWith([&] {
    program.window->DeliverMouseUp(10, 10);
    EXPECT_EQ(program.Peer("HTMLViewer1").actions.size(), 1u);
  });
}
