// The eight controls of the main window, their stored form, pictures and
// bindings.
#include <gtest/gtest.h>

#include <fstream>

#include "Fixture.h"
#include "browser/Pictures.h"
#include "platform/Properties.h"

using namespace testing_support;

namespace {

struct Expected {
  const char* name;
  const platform::ClassInfo& cls;
  int32_t left, top, width, height;
  bool visible;
  const char* helpTag;
};

const std::vector<Expected>& EightControls() {
  static const std::vector<Expected> controls = {
      {"HTMLViewer1", platform::HTMLViewer::StaticClass(), 0, 35, 789, 560, true, ""},
      {"TextField1", platform::TextField::StaticClass(), 639, 2, 334, 28, false, ""},
      {"PushButton5", platform::PushButton::StaticClass(), 985, 7, 25, 19, true, "About this app"},
      {"HTMLViewer2", platform::HTMLViewer::StaticClass(), 974, 35, 36, 19, false, ""},
      {"buttonfront", platform::ImageWell::StaticClass(), 35, 6, 27, 23, true, "Show the next page"},
      {"buttonhome", platform::ImageWell::StaticClass(), 68, 6, 28, 23, true, "Go to the home page"},
      {"buttonback", platform::ImageWell::StaticClass(), 9, 6, 27, 23, true, "Show the previous page"},
      {"Separator1", platform::Separator::StaticClass(), 0, 33, 221, 3, true, ""},
  };
  return controls;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

const std::string kHead = "Name Index Left Top Width Height LockLeft LockTop LockRight LockBottom TabPanelIndex ";

}  // namespace

TEST(Controls, TheWindowHoldsTheEightControlsAtTheirStoredPlaces) {
  // A window narrower than the stored layout would be laid out again at once;
  // the stored values are what a resize has not touched: the hidden ones.
  HeadlessProgram program;
  program.Run();
  const auto& controls = program.window->Controls();
  ASSERT_EQ(controls.size(), 8u);
  for (size_t i = 0; i < controls.size(); ++i) {
    const Expected& e = EightControls()[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(controls[i].first, e.name);
    auto& control = program.Control(e.name);
    EXPECT_EQ(&control.Class(), &e.cls);
    EXPECT_EQ(control.Name(), e.name);
    auto& peer = program.Peer(e.name);
    EXPECT_EQ(control.Visible(), e.visible);
    EXPECT_EQ(peer.visible, e.visible);
    EXPECT_TRUE(peer.enabled);
    EXPECT_EQ(peer.helpTag, e.helpTag);
    EXPECT_EQ(control.Left(), peer.left);
    EXPECT_EQ(control.Top(), e.top);
    // The resize rule relays out the viewer, the "?" button and the
    // separator when the window opens at 1020 by 677.
    bool laidOutAgain = e.name == std::string("HTMLViewer1") || e.name == std::string("PushButton5") ||
                        e.name == std::string("Separator1");
    if (!laidOutAgain) {
      EXPECT_EQ(peer.left, e.left);
      EXPECT_EQ(peer.width, e.width);
      EXPECT_EQ(peer.height, e.height);
    }
  }
  EXPECT_EQ(program.Peer("PushButton5").caption, "?");
  EXPECT_EQ(program.Control<platform::PushButton>("PushButton5").TextUnit(), platform::FontUnits::Default);
}

TEST(Controls, EachPropertyStringDecodesCompletelyInItsClassOrder) {
  const std::string viewer = kHead + "InitialParent TabIndex Visible HelpTag AutoDeactivate Enabled";
  const std::string plain = kHead + "TabIndex TabStop InitialParent Visible HelpTag AutoDeactivate Enabled";
  const std::map<std::string, std::string> orders = {
      {"HTMLViewer1", viewer},
      {"HTMLViewer2", viewer},
      {"TextField1", kHead + "TabIndex TabStop Border Password UseFocusRing TextColor BackColor Enabled Format "
                             "Visible HelpTag AutoDeactivate TextFont Bold Italic Underline CueText Text Mask "
                             "ReadOnly LimitText AcceptTabs Alignment DataSource DataField InitialParent"},
      {"PushButton5", kHead + "TabIndex TabStop Caption Default Cancel Enabled Visible HelpTag AutoDeactivate "
                              "ButtonStyle TextFont Bold Italic Underline InitialParent"},
      {"buttonfront", plain},
      {"buttonhome", plain},
      {"buttonback", plain},
      {"Separator1", plain},
  };
  for (const Expected& e : EightControls()) {
    SCOPED_TRACE(e.name);
    auto records = platform::DecodeProperties(e.cls, tesmora::ControlProperties(e.name));
    std::vector<std::string> names;
    for (const auto& r : records) names.push_back(r.name);
    EXPECT_EQ(names, Words(orders.at(e.name)));
    std::map<std::string, platform::PropertyValue> values;
    for (const auto& r : records) values[r.name] = r.value;
    EXPECT_EQ(values["Name"].AsString(), e.name);
    EXPECT_EQ(values["Index"].AsInt32(), INT32_MIN);
    EXPECT_EQ(values["Left"].AsInt32(), e.left);
    EXPECT_EQ(values["Width"].AsInt32(), e.width);
    EXPECT_EQ(values["Height"].AsInt32(), e.height);
    EXPECT_EQ(values["Visible"].AsBoolean(), e.visible);
    EXPECT_EQ(values["HelpTag"].AsString(), e.helpTag);
    EXPECT_TRUE(values["LockLeft"].AsBoolean() && values["LockTop"].AsBoolean());
    EXPECT_FALSE(values["LockRight"].AsBoolean() || values["LockBottom"].AsBoolean());
  }
}

TEST(Controls, TheWellsShowTheirNormalPicturesBeforeAnyClick) {
  InFreshProcess([] {
    HeadlessProgram program;
    program.Run();
    const std::vector<std::pair<const char*, std::shared_ptr<platform::Picture> (*)()>> wells = {
        {"buttonback", tesmora::NavBackButton},
        {"buttonfront", tesmora::NavForwardButton2},
        {"buttonhome", tesmora::ToolbarHomepageButton}};
    for (auto [name, picture] : wells) {
      auto& peer = program.Peer(name);
      ASSERT_TRUE(peer.image) << name;
      EXPECT_EQ(peer.image, picture()) << name;
      EXPECT_EQ(peer.images.size(), 1u) << name << ": stored properties changed the picture";
      EXPECT_EQ(peer.image->Width(), program.Control(name).Width()) << name << ": artwork sized for its well";
      EXPECT_EQ(peer.image->Height(), program.Control(name).Height()) << name;
    }
  });
}

TEST(Controls, APictureIsReadOnceAndAMissingOneIsTriedAgain) {
  InFreshProcess([] {
    HeadlessProgram program;
    namespace fs = std::filesystem;
    fs::path back = program.Resources() / "NavBackButton.png";
    fs::path backup = program.Root() / "NavBackButton.png";
    fs::rename(back, backup);
    program.Run();
    EXPECT_FALSE(program.Peer("buttonback").image) << "a missing file gives no picture";
    EXPECT_TRUE(program.Peer("buttonfront").image) << "the others load as usual";

    int reads = program.backend.pictureFilesRead;
    EXPECT_FALSE(tesmora::NavBackButton());
    fs::rename(backup, back);
    auto loaded = tesmora::NavBackButton();
    ASSERT_TRUE(loaded) << "tried again once the file is there";

    // Replaced on disk after loading: the loaded picture stays, unread.
    fs::copy_file(program.Resources() / "ToolbarHomepageButton.png", back, fs::copy_options::overwrite_existing);
    int readsAfterLoad = program.backend.pictureFilesRead;
    EXPECT_EQ(tesmora::NavBackButton(), loaded);
    EXPECT_EQ(tesmora::NavBackButton()->Width(), 27);
    EXPECT_EQ(program.backend.pictureFilesRead, readsAfterLoad);
    EXPECT_GT(readsAfterLoad, reads);
  });
}

TEST(Controls, ABundleWithoutResourcesStillGetsEveryControlAndBinding) {
  InFreshProcess([] {
    HeadlessProgram program("example.com.app", /*withResources=*/false);
    program.Run();
    ASSERT_EQ(program.window->Controls().size(), 8u);
    for (const char* name : {"buttonback", "buttonfront", "buttonhome"}) {
      EXPECT_FALSE(program.Peer(name).image) << name;
      EXPECT_TRUE(program.Control(name).HasHandler("MouseDown")) << name;
      EXPECT_TRUE(program.Control(name).HasHandler("MouseUp")) << name;
    }
    EXPECT_TRUE(program.Control("HTMLViewer1").HasHandler("NewWindow"));
    EXPECT_TRUE(program.Control("HTMLViewer1").HasHandler("DocumentComplete"));
    EXPECT_FALSE(program.Control("HTMLViewer1").HasHandler("CancelLoad")) << "the main viewer's loads are never filtered";
    EXPECT_TRUE(program.Control("HTMLViewer2").HasHandler("CancelLoad"));
    EXPECT_TRUE(program.Control("PushButton5").HasHandler("Action"));
  });
}

TEST(Controls, EditCommandsReachTheViewersHandlersWhichLeaveThemToTheViewer) {
  HeadlessProgram program;
  program.RunWith([&] {
    for (const char* viewer : {"HTMLViewer1", "HTMLViewer2"}) {
      auto& control = program.Control<platform::HTMLViewer>(viewer);
      for (const char* command : {"EditClear", "EditCopy", "EditCut", "EditPaste", "EditSelectAll"}) {
        EXPECT_FALSE(control.RaiseMenuCommand(command)) << viewer << " " << command;
        control.DeliverEditCommand(command);
        EXPECT_EQ(program.Peer(viewer).actions.back(), std::string("Edit ") + command);
      }
    }
  });
}

TEST(Controls, ABindingWhoseSignatureDiffersFromTheEventsIsRefused) {
  HeadlessProgram program;
  program.Run();
  auto& well = program.Control("buttonback");
  EXPECT_THROW(platform::InstallInstanceEventHandler(well, "MouseDown", platform::Handler(&tesmora::Window1::buttonback_MouseDown),
                                                     "( Int32, Int32 )"),
               platform::UnsupportedOperationException);
  EXPECT_THROW(platform::InstallInstanceEventHandler(well, "Action", platform::Handler(&tesmora::Window1::PushButton5_Action),
                                                     "(  )"),
               platform::UnsupportedOperationException);
}
