// The back, forward and home buttons.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "browser/Pictures.h"

using namespace testing_support;
using PictureFn = std::shared_ptr<platform::Picture> (*)();

namespace {

// One toolbar button: its control name, the accessors of its normal and pushed pictures, and the
// journal lines one press and release must produce.
struct Button {
  const char* name;
  PictureFn normal, pushed;
  // A press and a release, as the journal shows them.
  std::vector<std::string> journal;
};

// Built once on first use and kept as a function-local static.
const std::vector<Button>& Buttons() {
  static const std::vector<Button> buttons = {
      {"buttonback", tesmora::NavBackButton, tesmora::NavBackButtonPushed2,
       {"buttonback Image NavBackButtonPushed2", "buttonback Image NavBackButton", "HTMLViewer1 GoBack"}},
      {"buttonfront", tesmora::NavForwardButton2, tesmora::NavForwardButtonPushed2,
       {"buttonfront Image NavForwardButtonPushed2", "buttonfront Image NavForwardButton2", "HTMLViewer1 GoForward"}},
      {"buttonhome", tesmora::ToolbarHomepageButton, tesmora::ToolbarHomepageButtonPushed,
       {"buttonhome Image ToolbarHomepageButtonPushed", "buttonhome Image ToolbarHomepageButton",
        "HTMLViewer1 LoadURL http://example.com"}},
  };
  return buttons;
}

// The journal from entry `from` on, with each picture named by its accessor.
std::vector<std::string> Journal(const HeadlessProgram& program, size_t from) {
  // Maps each picture accessor to a name so journal entries compare as text; an Image entry whose
  // picture matches no accessor reads "an unknown picture", and one with no picture reads "none".
  const std::vector<std::pair<const char*, PictureFn>> pictures = {
      {"NavBackButton", tesmora::NavBackButton},
      {"NavBackButtonPushed2", tesmora::NavBackButtonPushed2},
      {"NavForwardButton2", tesmora::NavForwardButton2},
      {"NavForwardButtonPushed2", tesmora::NavForwardButtonPushed2},
      {"ToolbarHomepageButton", tesmora::ToolbarHomepageButton},
      {"ToolbarHomepageButtonPushed", tesmora::ToolbarHomepageButtonPushed}};
  std::vector<std::string> entries;
  for (size_t i = from; i < program.backend.journal.size(); ++i) {
    const auto& entry = program.backend.journal[i];
    std::string text = entry.control + " " + entry.what;
    if (entry.what == "Image") {
      std::string name = entry.picture ? "an unknown picture" : "none";
      for (auto [pictureName, picture] : pictures)
        if (entry.picture && entry.picture == picture()) name = pictureName;
      text += " " + name;
    }
    entries.push_back(text);
  }
  return entries;
}

}  // namespace

// Each button is pressed and released twice; since the release lands on the window far from the
// button, restoring the picture and acting must follow the claimed press rather than where the
// mouse comes up.
TEST(Toolbar, PressShowsThePushedPictureAndReleaseRestoresItThenActs) {
  InFreshProcess([] {
    HeadlessProgram program;
    program.RunWith([&] {
      for (const Button& b : Buttons()) {
        SCOPED_TRACE(b.name);
        auto& well = program.Control(b.name);
        auto& peer = program.Peer(b.name);
        // Only entries added from here on belong to this button's two rounds.
        const size_t from = program.backend.journal.size();
        for (int round = 0; round < 2; ++round) {
          well.DeliverMouseDown(3, 4);
          EXPECT_EQ(peer.image, b.pushed());
          program.window->DeliverMouseUp(500, 400);  // released far off the button
          EXPECT_EQ(peer.image, b.normal());
        }
        // Pushed picture on the press; on the release the normal picture
        // first, then the action; twice over.
        std::vector<std::string> twice = b.journal;
        // The expected lines for one round, appended once more for the second round.
        twice.insert(twice.end(), b.journal.begin(), b.journal.end());
        EXPECT_EQ(Journal(program, from), twice);
        // The button stays enabled after being used.
        EXPECT_TRUE(well.Enabled());
      }
    });
  });
}

// With the pushed picture's file removed, the press leaves the button with no image, yet the
// release still restores the normal picture and sends GoBack to the viewer.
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

// A mouse-up on the window with no press claimed by a button leaves the viewer with only the one
// action made while opening.
TEST(Toolbar, AReleaseWithoutAClaimedPressDoesNothing) {
  HeadlessProgram program;
  program.RunWith([&] {
    program.window->DeliverMouseUp(10, 10);
    EXPECT_EQ(program.Peer("HTMLViewer1").actions.size(), 1u);
  });
}
