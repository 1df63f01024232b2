// The main window class: its stored form, its accessor, how it is built and
// closed.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "platform/Properties.h"

using namespace testing_support;

// The window's stored form is 274 bytes, and decoding it against the window class must give 21
// records.
TEST(Window1, StoredPropertiesAreThe21RecordsOfTheWindowAndUseEveryByte) {
  const auto& bytes = tesmora::Window1::StoredProperties();
  EXPECT_EQ(bytes.size(), 274u);
  // Decoding reads every byte or raises; each record's value is checked with
  // the controls' in the table of stored forms.
  EXPECT_EQ(platform::DecodeProperties(tesmora::Window1::StaticClass(), bytes).size(), 21u);
}

namespace {

// A window class that records its events, to see the framework build it.
struct Recorder : platform::Window {
  // Class record "Recorder.Recorder", with Window's class as its parent, built once as a
  // function-local static.
  static const platform::ClassInfo& StaticClass() {
    static const platform::ClassInfo info{"Recorder.Recorder", &platform::Window::StaticClass(), {}, {}};
    return info;
  }
  const platform::ClassInfo& Class() const override { return StaticClass(); }
  // Each binding notes its event; the Layout handler also hides the window when startsHidden is
  // set, which keeps it from being shown when it opens.
  const std::vector<platform::WindowEventBinding>& EventBindings() const override {
    using platform::WindowEvent;
    static const std::vector<platform::WindowEventBinding> bindings = {
        {WindowEvent::Layout, platform::Handler(+[](Recorder& r) {
           r.Note("Layout");
           if (r.startsHidden) r.SetVisible(false);
         })},
        {WindowEvent::CreateControls, platform::Handler(+[](Recorder& r) { r.Note("CreateControls"); })},
        {WindowEvent::Open, platform::Handler(+[](Recorder& r) { r.Note("Open"); })},
        {WindowEvent::Close, platform::Handler(+[](Recorder& r) { r.Note("Close"); })},
        {WindowEvent::Resized, platform::Handler(+[](Recorder& r) { r.Note("Resized"); })},
    };
    return bindings;
  }
  // Logs the event together with whether the registry's implicit instance for this class is this
  // very window at that moment.
  void Note(const char* what) {
    events.push_back(what);
    implicitDuringEvent.push_back(platform::GetImplicitWindow("Recorder.Recorder").get() == this);
  }
  std::vector<std::string> events;
  std::vector<bool> implicitDuringEvent;
  bool startsHidden = false;
};

long Count(const std::vector<std::string>& events, const std::string& event) {
  return std::count(events.begin(), events.end(), event);
}

}  // namespace

// Sets a backend by hand instead of using a program fixture, so the test must release the windows
// and detach the backend itself at the end.
TEST(WindowFramework, BuildsInOrderAsTheImplicitInstanceAndRaisesNoResizedBeforeTheControls) {
  HeadlessBackend backend;
  platform::SetBackend(&backend);
  {
    auto window = std::make_shared<Recorder>();
    // Runs Layout, CreateControls and Open in order, then Resized only once the window is shown.
    window->Constructor();
    // Shown, the window reports the size it opened with.
    EXPECT_EQ(window->events, (std::vector<std::string>{"Layout", "CreateControls", "Open", "Resized"}));
    // The window is the implicit instance during every event of its construction.
    EXPECT_EQ(window->implicitDuringEvent, (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(HeadlessBackend::PeerOf(*window).shown);

    window->DeliverBounds(10, 20, 500, 400);
    window->DeliverBounds(30, 40, 500, 400);  // a move alone is no resize
    EXPECT_EQ(window->events.back(), "Resized");
    // Two in all: one from showing and one from the first DeliverBounds changing the size; the
    // move on the line before the last check adds none.
    EXPECT_EQ(Count(window->events, "Resized"), 2);
    EXPECT_EQ(window->Left(), 30);

    // 10 is below the minimum, so Width reads 64.
    window->SetWidth(10);  // clamped to the minimum width
    EXPECT_EQ(window->Width(), 64);

    EXPECT_TRUE(window->DeliverClose());
    EXPECT_EQ(window->events.back(), "Close");
    EXPECT_TRUE(window->implicitDuringEvent.back()) << "still registered while Close runs";
    // Once closed, the class has no implicit instance.
    EXPECT_FALSE(platform::GetImplicitWindow("Recorder.Recorder"));
    EXPECT_FALSE(window->DeliverClose()) << "a closed window closes once";
  }
  {
    auto hidden = std::make_shared<Recorder>();
    hidden->startsHidden = true;
    hidden->Constructor();
    EXPECT_EQ(Count(hidden->events, "Resized"), 0) << "a window not shown reports no size";
    EXPECT_FALSE(HeadlessBackend::PeerOf(*hidden).shown);
    // Show, hide, show: only the first showing raises Resized.
    hidden->SetVisible(true);
    hidden->SetVisible(false);
    hidden->SetVisible(true);
    EXPECT_EQ(hidden->events.back(), "Resized");
    EXPECT_EQ(Count(hidden->events, "Resized"), 1) << "only the first showing reports the size";
    EXPECT_TRUE(HeadlessBackend::PeerOf(*hidden).shown);
  }
  // Empties the window lists kept for the process, then detaches the local backend before it goes
  // out of scope.
  platform::ReleaseWindows();
  platform::SetBackend(nullptr);
}

// With the executable "abc.app" the title is "abc" in both the window and its peer; the window
// opens at 1020 by 677, resizable, with a minimum width of 64 and a maximum height of 32000, and
// opening does not mark its contents changed.
TEST(Window1, OpensAsOneWindowWithItsTitleSizeAndPositionReplaced) {
  HeadlessProgram program("abc.app");
  size_t windows = 0;
  program.RunWith([&] {
    windows = platform::Windows().size();
    EXPECT_EQ(tesmora::globals::Window1(), program.window) << "the accessor gives the open window";
  });
  EXPECT_EQ(windows, 1u);
  auto& window = *program.window;
  EXPECT_EQ(window.Title(), "abc");
  EXPECT_EQ(window.Width(), 1020);
  EXPECT_EQ(window.Height(), 677);
  auto& peer = HeadlessBackend::PeerOf(window);
  EXPECT_TRUE(peer.shown);
  EXPECT_EQ(peer.title, "abc");
  EXPECT_EQ(peer.width, 1020);
  EXPECT_EQ(peer.minWidth, 64);
  EXPECT_EQ(peer.maxHeight, 32000);
  EXPECT_TRUE(peer.resizeable);
  EXPECT_FALSE(window.ContentsChanged());
}
