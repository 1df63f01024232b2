// The eight controls of the main window, their stored form, pictures and
// bindings.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Fixture.h"
#include "browser/Pictures.h"
#include "platform/Properties.h"

using namespace testing_support;

namespace {

// What one control should look like once the window is open, in the order the window lists its
// controls.
struct Expected {
  const char* name;
  const platform::ClassInfo& cls;
  int32_t left, top, width, height;
  bool visible;
  const char* helpTag;
  bool textUnitSet;  // given the font-size unit 0 when made
};

// The order must match the window's Controls(), because the first test pairs them by index.
const std::vector<Expected>& EightControls() {
  static const std::vector<Expected> controls = {
      {"HTMLViewer1", platform::HTMLViewer::StaticClass(), 0, 35, 789, 560, true, "", false},
      {"TextField1", platform::TextField::StaticClass(), 639, 2, 334, 28, false, "", true},
      {"PushButton5", platform::PushButton::StaticClass(), 985, 7, 25, 19, true, "About this app", true},
      {"HTMLViewer2", platform::HTMLViewer::StaticClass(), 974, 35, 36, 19, false, "", false},
      {"buttonfront", platform::ImageWell::StaticClass(), 35, 6, 27, 23, true, "Show the next page", false},
      {"buttonhome", platform::ImageWell::StaticClass(), 68, 6, 28, 23, true, "Go to the home page", false},
      {"buttonback", platform::ImageWell::StaticClass(), 9, 6, 27, 23, true, "Show the previous page", false},
      {"Separator1", platform::Separator::StaticClass(), 0, 33, 221, 3, true, "", false},
  };
  return controls;
}

using platform::Color;
using platform::PropertyValue;

// Each helper picks the alternative of the value, and that alternative is what the second test
// checks against the declared property type.
PropertyValue I(int32_t value) { return {value}; }
PropertyValue B(bool value) { return {value}; }
PropertyValue C(uint8_t red, uint8_t green, uint8_t blue) { return {Color{red, green, blue}}; }
PropertyValue S(const char* value) { return {std::string(value)}; }

// One record of a stored form: the property's name and its value, whose
// alternative is the property's type.
struct Record {
  std::string name;
  PropertyValue value;
};

// a is taken by value and extended, so Head(...) + {...} gives one list with the shared records
// first.
std::vector<Record> operator+(std::vector<Record> a, const std::vector<Record>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What all eight controls' stored forms begin with.
std::vector<Record> Head(const char* name, int32_t left, int32_t top, int32_t width, int32_t height) {
  // The first eleven records are the same in order for all eight controls; the window's form does
  // not begin with these.
  return {{"Name", S(name)},        {"Index", I(INT32_MIN)},   {"Left", I(left)},        {"Top", I(top)},
          {"Width", I(width)},      {"Height", I(height)},     {"LockLeft", B(true)},    {"LockTop", B(true)},
          {"LockRight", B(false)},  {"LockBottom", B(false)},  {"TabPanelIndex", I(0)}};
}

// One object's stored bytes, decoded against cls, and the records they must give in order.
struct StoredForm {
  const char* object;
  const platform::ClassInfo& cls;
  const std::string& bytes;
  std::vector<Record> records;
};

// The window's and each control's stored properties, record by record.
std::vector<StoredForm> StoredForms() {
  // The two viewers have no TabStop record, and their InitialParent comes before TabIndex rather
  // than after HelpTag.
  auto viewer = [](const char* name, int32_t left, int32_t top, int32_t width, int32_t height, bool visible) {
    return Head(name, left, top, width, height) +
           std::vector<Record>{{"InitialParent", S("")}, {"TabIndex", I(0)},         {"Visible", B(visible)},
                               {"HelpTag", S("")},       {"AutoDeactivate", B(true)}, {"Enabled", B(true)}};
  };
  // Used for the three wells and the separator, which differ only in tab index, tab stop,
  // AutoDeactivate and help tag.
  auto plain = [](const char* name, int32_t left, int32_t top, int32_t width, int32_t height, int32_t tabIndex,
                  bool tabStop, bool autoDeactivate, const char* helpTag) {
    return Head(name, left, top, width, height) +
           std::vector<Record>{{"TabIndex", I(tabIndex)}, {"TabStop", B(tabStop)},
                               {"InitialParent", S("")},  {"Visible", B(true)},
                               {"HelpTag", S(helpTag)},   {"AutoDeactivate", B(autoDeactivate)},
                               {"Enabled", B(true)}};
  };
  using tesmora::ControlProperties;
  // The window comes first and its records have no Head; the controls follow in the order of
  // EightControls.
  return {
      {"Window1", tesmora::Window1::StaticClass(), tesmora::Window1::StoredProperties(),
       {{"Placement", I(0)},       {"Width", I(1)},           {"Height", I(1)},
        {"MinWidth", I(64)},       {"MinHeight", I(64)},      {"MaxWidth", I(32000)},
        {"MaxHeight", I(32000)},   {"Frame", I(0)},           {"Composite", B(true)},
        {"HasBackColor", B(false)}, {"BackColor", C(191, 191, 191)}, {"Title", S("Tesmora")},
        {"Visible", B(true)},      {"FullScreen", B(false)},  {"MenuBarVisible", B(true)},
        {"CloseButton", B(true)},  {"Resizeable", B(true)},   {"LiveResize", B(true)},
        {"MaximizeButton", B(true)}, {"MinimizeButton", B(true)}, {"MacProcID", I(0)}}},
      {"HTMLViewer1", platform::HTMLViewer::StaticClass(), ControlProperties("HTMLViewer1"),
       viewer("HTMLViewer1", 0, 35, 789, 560, true)},
      {"TextField1", platform::TextField::StaticClass(), ControlProperties("TextField1"),
       Head("TextField1", 639, 2, 334, 28) +
           std::vector<Record>{{"TabIndex", I(3)},         {"TabStop", B(true)},        {"Border", B(true)},
                               {"Password", B(false)},     {"UseFocusRing", B(true)},   {"TextColor", C(0, 0, 0)},
                               {"BackColor", C(255, 255, 255)}, {"Enabled", B(true)},   {"Format", S("")},
                               {"Visible", B(false)},      {"HelpTag", S("")},          {"AutoDeactivate", B(true)},
                               {"TextFont", S("System")},  {"Bold", B(false)},          {"Italic", B(false)},
                               {"Underline", B(false)},    {"CueText", S("")},          {"Text", S("")},
                               {"Mask", S("")},            {"ReadOnly", B(false)},      {"LimitText", I(0)},
                               {"AcceptTabs", B(false)},   {"Alignment", I(0)},         {"DataSource", S("")},
                               {"DataField", S("")},       {"InitialParent", S("")}}},
      {"PushButton5", platform::PushButton::StaticClass(), ControlProperties("PushButton5"),
       Head("PushButton5", 985, 7, 25, 19) +
           std::vector<Record>{{"TabIndex", I(5)},        {"TabStop", B(false)},      {"Caption", S("?")},
                               {"Default", B(false)},     {"Cancel", B(false)},       {"Enabled", B(true)},
                               {"Visible", B(true)},      {"HelpTag", S("About this app")},
                               {"AutoDeactivate", B(true)}, {"ButtonStyle", I(0)},    {"TextFont", S("System")},
                               {"Bold", B(false)},        {"Italic", B(false)},       {"Underline", B(false)},
                               {"InitialParent", S("")}}},
      {"HTMLViewer2", platform::HTMLViewer::StaticClass(), ControlProperties("HTMLViewer2"),
       viewer("HTMLViewer2", 974, 35, 36, 19, false)},
      {"buttonfront", platform::ImageWell::StaticClass(), ControlProperties("buttonfront"),
       plain("buttonfront", 35, 6, 27, 23, 7, false, false, "Show the next page")},
      {"buttonhome", platform::ImageWell::StaticClass(), ControlProperties("buttonhome"),
       plain("buttonhome", 68, 6, 28, 23, 8, false, false, "Go to the home page")},
      {"buttonback", platform::ImageWell::StaticClass(), ControlProperties("buttonback"),
       plain("buttonback", 9, 6, 27, 23, 15, false, false, "Show the previous page")},
      {"Separator1", platform::Separator::StaticClass(), ControlProperties("Separator1"),
       plain("Separator1", 0, 33, 221, 3, 16, true, true, "")},
  };
}

}  // namespace

TEST(Controls, TheWindowHoldsTheEightControlsAtTheirStoredPlaces) {
  // A window narrower than the stored layout would be laid out again at once;
  // the stored values are what a resize has not touched: the hidden ones.
  HeadlessProgram program;
  program.Run();
  const auto& controls = program.window->Controls();
  // Asserted and not just expected, because the loop indexes EightControls() by position.
  ASSERT_EQ(controls.size(), 8u);
  for (size_t i = 0; i < controls.size(); ++i) {
    const Expected& e = EightControls()[i];
    SCOPED_TRACE(e.name);
    // The window's list pairs each name with its control, so this checks the order as well as the
    // names.
    EXPECT_EQ(controls[i].first, e.name);
    auto& control = program.Control(e.name);
    // Class identity is compared by the address of its ClassInfo.
    EXPECT_EQ(&control.Class(), &e.cls);
    EXPECT_EQ(control.Name(), e.name);
    auto& peer = program.Peer(e.name);
    EXPECT_EQ(control.Visible(), e.visible);
    // The peer must have been told the control's visibility, not only have it stored on the
    // control.
    EXPECT_EQ(peer.visible, e.visible);
    EXPECT_TRUE(peer.enabled);
    EXPECT_EQ(peer.helpTag, e.helpTag);
    // Only TextField1 and PushButton5 get exactly one unit, Default; all the others must get none.
    EXPECT_EQ(peer.textUnits, e.textUnitSet ? std::vector{platform::FontUnits::Default} : std::vector<platform::FontUnits>{});
    // Left is compared with what the peer was told rather than with the stored value, because the
    // relayout may have moved the control.
    EXPECT_EQ(control.Left(), peer.left);
    // The resize rule never moves a control vertically, so every control keeps its stored top.
    EXPECT_EQ(control.Top(), e.top);
    // The resize rule relays out the viewer, the "?" button and the
    // separator when the window opens at 1020 by 677.
    bool laidOutAgain = e.name == std::string("HTMLViewer1") || e.name == std::string("PushButton5") ||
                        e.name == std::string("Separator1");
    // For the five that were not laid out again, the peer still has the stored left, width and
    // height.
    if (!laidOutAgain) {
      EXPECT_EQ(peer.left, e.left);
      EXPECT_EQ(peer.width, e.width);
      EXPECT_EQ(peer.height, e.height);
    }
  }
  EXPECT_EQ(program.Peer("PushButton5").caption, "?");
}

TEST(Controls, EveryStoredPropertyOfTheWindowAndItsControlsHasItsValueInOrder) {
  for (const StoredForm& form : StoredForms()) {
    SCOPED_TRACE(form.object);
    auto records = platform::DecodeProperties(form.cls, form.bytes);
    // Asserted so that the indexing below stays within both lists.
    ASSERT_EQ(records.size(), form.records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const Record& expected = form.records[i];
      SCOPED_TRACE(expected.name);
      EXPECT_EQ(records[i].name, expected.name);
      // The value's alternative is its type: Int32, Boolean, Color, String.
      EXPECT_EQ(static_cast<size_t>(records[i].declaration->type), expected.value.value.index());
      EXPECT_EQ(records[i].value, expected.value);
    }
  }
}

TEST(Controls, TheWellsShowTheirNormalPicturesBeforeAnyClick) {
  // Run in a fresh process because a loaded picture is kept for the rest of the process, as the
  // next test shows.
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
      // Pointer equality: the well holds the same object that the accessor returns, not a second
      // load of the file.
      EXPECT_EQ(peer.image, picture()) << name;
      // One SetImage only; a second would mean applying the stored properties replaced or cleared
      // the picture.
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
    // The file is moved out of place before Run, so the first load of the back button finds
    // nothing.
    fs::rename(back, backup);
    program.Run();
    EXPECT_FALSE(program.Peer("buttonback").image) << "a missing file gives no picture";
    EXPECT_TRUE(program.Peer("buttonfront").image) << "the others load as usual";

    // The count is taken after the failed first load, so the comparison at the end covers only the
    // two attempts below.
    int reads = program.backend.pictureFilesRead;
    // A miss is not cached: this call reads again and still finds no file.
    EXPECT_FALSE(tesmora::NavBackButton());
    fs::rename(backup, back);
    auto loaded = tesmora::NavBackButton();
    ASSERT_TRUE(loaded) << "tried again once the file is there";

    // Replaced on disk after loading: the loaded picture stays, unread.
    fs::copy_file(program.Resources() / "ToolbarHomepageButton.png", back, fs::copy_options::overwrite_existing);
    int readsAfterLoad = program.backend.pictureFilesRead;
    EXPECT_EQ(tesmora::NavBackButton(), loaded);
    EXPECT_EQ(tesmora::NavBackButton()->Width(), 27);
    // No read at all on these two calls: the loaded picture is returned from memory.
    EXPECT_EQ(program.backend.pictureFilesRead, readsAfterLoad);
    // Greater, because both the retry that still missed and the retry that loaded read the file.
    EXPECT_GT(readsAfterLoad, reads);
  });
}

TEST(Controls, ABundleWithoutResourcesStillGetsEveryControlAndBinding) {
  InFreshProcess([] {
    // A bundle with no resources: every picture file is absent, but the controls and their
    // bindings do not depend on the files.
    HeadlessProgram program("example.com.app", /*withResources=*/false);
    program.Run();
    ASSERT_EQ(program.window->Controls().size(), 8u);
    for (const char* name : {"buttonback", "buttonfront", "buttonhome"}) {
      EXPECT_FALSE(program.Peer(name).image) << name;
      // The wells still get both mouse handlers even though they have no picture to show.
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

// The viewer class's Edit handlers, in the order each viewer binds them.
const std::vector<std::pair<const char*, bool (*)(platform::HTMLViewer&)>>& EditHandlers() {
  using platform::HTMLViewer;
  // Alphabetical, which is the order in which both viewers bind them; the next test relies on that
  // order.
  static const std::vector<std::pair<const char*, bool (*)(HTMLViewer&)>> handlers = {
      {"EditClear", &HTMLViewer::EditClear_Action},
      {"EditCopy", &HTMLViewer::EditCopy_Action},
      {"EditCut", &HTMLViewer::EditCut_Action},
      {"EditPaste", &HTMLViewer::EditPaste_Action},
      {"EditSelectAll", &HTMLViewer::EditSelectAll_Action},
  };
  return handlers;
}

TEST(Controls, EveryBindingIsMadeControlByControlInOrderWithItsSignature) {
  using K = platform::Binding::Kind;
  using W = tesmora::Window1;
  using platform::Handler;
  struct Row {
    const char* control;
    K kind;
    const char* name;
    platform::EventFunction function;
    const char* signature;
  };
  // Rows follow the window's control order, and within each control the order of binding;
  // buttonback binds MouseDown before MouseUp, unlike the other two wells.
  std::vector<Row> rows;
  auto edit = [&](const char* viewer) {
    for (auto [command, handler] : EditHandlers()) rows.push_back({viewer, K::MenuCommand, command, Handler(handler), "(  ) as Boolean"});
  };
  edit("HTMLViewer1");
  rows.push_back({"HTMLViewer1", K::Event, "NewWindow", Handler(&W::HTMLViewer1_NewWindow), "(  ) as HTMLViewer"});
  rows.push_back({"HTMLViewer1", K::Event, "DocumentComplete", Handler(&W::HTMLViewer1_DocumentComplete), "( String )"});
  rows.push_back({"PushButton5", K::Event, "Action", Handler(&W::PushButton5_Action), "(  )"});
  edit("HTMLViewer2");
  rows.push_back({"HTMLViewer2", K::Event, "CancelLoad", Handler(&W::HTMLViewer2_CancelLoad), "( String ) as Boolean"});
  rows.push_back({"buttonfront", K::Event, "MouseUp", Handler(&W::buttonfront_MouseUp), "( Int32, Int32 )"});
  rows.push_back({"buttonfront", K::Event, "MouseDown", Handler(&W::buttonfront_MouseDown), "( Int32, Int32 ) as Boolean"});
  rows.push_back({"buttonhome", K::Event, "MouseUp", Handler(&W::buttonhome_MouseUp), "( Int32, Int32 )"});
  rows.push_back({"buttonhome", K::Event, "MouseDown", Handler(&W::buttonhome_MouseDown), "( Int32, Int32 ) as Boolean"});
  rows.push_back({"buttonback", K::Event, "MouseDown", Handler(&W::buttonback_MouseDown), "( Int32, Int32 ) as Boolean"});
  rows.push_back({"buttonback", K::Event, "MouseUp", Handler(&W::buttonback_MouseUp), "( Int32, Int32 )"});
  // 20 = 5 edit commands for each of two viewers, plus 2 for HTMLViewer1, 1 for PushButton5, 1 for
  // HTMLViewer2 and 6 for the wells.
  ASSERT_EQ(rows.size(), 20u);

  // Each binding is turned into one string so that a failure shows the whole list side by side
  // with the expected one.
  auto describe = [](const std::string& control, K kind, const std::string& name, const std::string& signature) {
    return control + (kind == K::MenuCommand ? " command " : " event ") + name + " \"" + signature + "\"";
  };
  HeadlessProgram program;
  program.Run();
  std::vector<std::string> expected, held;
  // Handlers are compared by target, separately from the text, so a binding to the wrong function
  // with the right signature is still caught.
  std::vector<void (*)()> expectedFunctions, heldFunctions;
  for (const Row& row : rows) {
    expected.push_back(describe(row.control, row.kind, row.name, row.signature));
    expectedFunctions.push_back(row.function.target);
  }
  // TextField1 and Separator1 have no bindings, so they add nothing to the list.
  for (const auto& [name, control] : program.window->Controls())
    for (const platform::Binding& binding : control->Bindings()) {
      held.push_back(describe(name, binding.kind, binding.name, binding.signature));
      heldFunctions.push_back(binding.function.target);
    }
  EXPECT_EQ(held, expected);
  EXPECT_EQ(heldFunctions, expectedFunctions) << "each binding holds its own handler";
}

TEST(Controls, EditCommandsReachTheViewersHandlersWhichLeaveThemToTheViewer) {
  HeadlessProgram program;
  // RunWith is used so that the commands are delivered while the program runs, rather than after
  // Run has returned.
  program.RunWith([&] {
    for (const char* viewer : {"HTMLViewer1", "HTMLViewer2"}) {
      auto& control = program.Control<platform::HTMLViewer>(viewer);
      for (const auto& edit : EditHandlers()) {
        const std::string command = edit.first;
        SCOPED_TRACE(std::string(viewer) + " " + command);
        // The command is bound, to the viewer class's own handler...
        auto bound = std::find_if(control.Bindings().begin(), control.Bindings().end(), [&](const auto& binding) {
          return binding.kind == platform::Binding::Kind::MenuCommand && binding.name == command;
        });
        ASSERT_NE(bound, control.Bindings().end());
        EXPECT_EQ(bound->function.target, platform::Handler(edit.second).target);
        // ...which leaves it unhandled, so the viewer does its own editing.
        EXPECT_FALSE(control.RaiseMenuCommand(command));
        control.DeliverEditCommand(command);
        // back() checks that this command was the last action the peer recorded, one per delivery.
        EXPECT_EQ(program.Peer(viewer).actions.back(), "Edit " + command);
      }
    }
  });
}

TEST(Controls, ABindingWhoseSignatureDiffersFromTheEventsIsRefused) {
  HeadlessProgram program;
  program.Run();
  auto& well = program.Control("buttonback");
  // The right handler with its signature missing "as Boolean" is refused.
  EXPECT_THROW(platform::InstallInstanceEventHandler(well, "MouseDown", platform::Handler(&tesmora::Window1::buttonback_MouseDown),
                                                     "( Int32, Int32 )"),
               platform::UnsupportedOperationException);
  // A push button's handler offered for "Action" on a well is refused with the same exception.
  EXPECT_THROW(platform::InstallInstanceEventHandler(well, "Action", platform::Handler(&tesmora::Window1::PushButton5_Action),
                                                     "(  )"),
               platform::UnsupportedOperationException);
}
