// The life of the process: start-up order, the one catch, shut-down.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "platform/Runtime.h"

using namespace testing_support;

// The first queued event samples the running state and then closes the main window; the close must
// end the loop with status 0 before the second event runs, and after Run returns the module
// clean-up must have emptied the window and class registries.
TEST(Startup, RunsToTheEventLoopAndQuitsWithZeroWhenTheWindowCloses) {
  HeadlessProgram program;
  std::vector<std::string> classes;
  std::shared_ptr<tesmora::App> first, second;
  size_t windowsWhileRunning = 0;
  program.Then([&] {
    for (const auto* cls : platform::RegisteredClasses()) classes.push_back(cls->name);
    first = tesmora::globals::App();
    second = tesmora::globals::App();
    windowsWhileRunning = platform::Windows().size();
    // DeliverClose reports whether the close went through; a window already closed returns false.
    EXPECT_TRUE(program.window->DeliverClose());
  });
  // Queued after the close, so reaching it means the loop went on past Quit.
  program.Then([] { ADD_FAILURE() << "an event ran after Quit"; });

  EXPECT_EQ(program.Run(), 0);
  // Three entries make front, second-to-last and last distinct positions: Application registers
  // first, App just before the window class, the window class last.
  ASSERT_GE(classes.size(), 3u);
  EXPECT_EQ(classes.front(), "Application");
  EXPECT_EQ(classes[classes.size() - 2], "App");
  EXPECT_EQ(classes.back(), "Window1.Window1");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(windowsWhileRunning, 1u);
  // The module clean-up released the window lists and the class records.
  EXPECT_TRUE(platform::Windows().empty());
  EXPECT_TRUE(platform::RegisteredClasses().empty());
  EXPECT_FALSE(platform::GetImplicitWindow("Window1.Window1"));
}

// The failed start-up must give a nonzero status, never enter the loop, and be reported exactly
// once, both in the backend's error messages and on stderr.
TEST(Startup, AnExceptionWhileOpeningIsReportedOnceAndNoEventRuns) {
  HeadlessProgram program;
  // An executable outside any bundle has no bundle name: the array read fails.
  program.backend.executable = "/tesmora";
  program.Then([] { ADD_FAILURE() << "an event ran after the failed start-up"; });
  // Stderr is captured so the printed report can be searched for the exception's class name.
  testing::internal::CaptureStderr();
  int rc = program.Run();
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_NE(rc, 0);
  EXPECT_FALSE(program.backend.loopRan);
  EXPECT_EQ(program.backend.eventsProcessed, 0u);
  ASSERT_EQ(program.backend.errorMessages.size(), 1u);
  EXPECT_NE(program.backend.errorMessages[0].find("OutOfBoundsException"), std::string::npos);
  EXPECT_NE(err.find("OutOfBoundsException"), std::string::npos);
}

// A NilObjectException thrown by the first event ends Run with status 1, is reported once on
// stderr with its class name and message, and the second event must never run.
TEST(Startup, AnExceptionFromTheRunningLoopEndsItForGood) {
  HeadlessProgram program;
  program.Then([] { throw platform::NilObjectException("a handler used a missing object"); });
  program.Then([] { ADD_FAILURE() << "the loop went on after the exception"; });
  // A quit asked for while the report is up does not make the failure a
  // success.
  program.backend.whileReporting = [] { platform::Quit(0); };
  testing::internal::CaptureStderr();
  int rc = program.Run();
  std::string err = testing::internal::GetCapturedStderr();

  // Exactly 1, not the 0 that the Quit made during reporting asked for.
  EXPECT_EQ(rc, 1);
  ASSERT_EQ(program.backend.errorMessages.size(), 1u);
  EXPECT_NE(err.find("NilObjectException"), std::string::npos);
  EXPECT_NE(err.find("a handler used a missing object"), std::string::npos);
}

// Checks the plugin entry name table against this list in order, then, inside the running loop,
// that lookups resolve some names, that a listed name can still have no entry, and that calling
// through it raises UnsupportedOperationException naming it.
TEST(Startup, PluginEntriesResolveByNameAndAMissingOneRaisesNamingIt) {
  // The names of the table's 41 entries, looked up in this order.
  const std::vector<std::string> names = {
      "_",
      "BevelButton.Caption.Get", "BevelButton.Caption.Set", "BevelButton.CaptionAlign.Get",
      "BevelButton.CaptionAlign.Set", "BevelButton.Icon.Get", "BevelButton.Icon.Set", "BevelButton.Value.Get",
      "BevelButton.Value.Set", "BevelButton.ButtonType.Get", "BevelButton.ButtonType.Set",
      "BevelButton.AddRow(text as String)", "BevelButton.DeleteAllRows",
      "Placard.Value.Get", "Placard.Value.Set", "Placard.Image.Get", "Placard.Image.Set", "Placard.Caption.Get",
      "Placard.Caption.Set",
      "DisclosureTriangle.Value.Get", "DisclosureTriangle.Value.Set", "DisclosureTriangle.Facing.Get",
      "DisclosureTriangle.Facing.Set",
      "ImageWell.HasBorder.Get", "ImageWell.HasBorder.Set", "ImageWell.Caption.Get", "ImageWell.Caption.Set",
      "ImageWell.Image.Get", "ImageWell.Image.Set",
      "_HTMLViewerPlugin.LoadURL(url as String)", "_HTMLViewerPlugin.LoadPage(source as String, base as FolderItem)",
      "_HTMLViewerPlugin.Cancel", "_HTMLViewerPlugin.Print", "_HTMLViewerPlugin.Renderer.Get",
      "_HTMLViewerPlugin.Renderer.Set", "_HTMLViewerPlugin.Handle.Get", "_HTMLViewerPlugin.IsAvailable",
      "_HTMLViewerPlugin.ZoomTextIn", "_HTMLViewerPlugin.ZoomTextOut",
      "HTMLViewer.GoBackMBS", "HTMLViewer.GoForwardMBS",
  };
  // Guards the literal list itself, so a dropped name fails here rather than only as a mismatch on
  // the next line.
  ASSERT_EQ(names.size(), 41u);
  EXPECT_EQ(std::vector<std::string>(tesmora::kPluginEntryNames.begin(), tesmora::kPluginEntryNames.end()), names);

  HeadlessProgram program;
  program.Then([] {
    EXPECT_NE(platform::LookupPluginEntry("HTMLViewer.GoBackMBS"), nullptr);
    EXPECT_NE(platform::LookupPluginEntry("ImageWell.Image.Set"), nullptr);
    // This name is in the table yet has no entry behind it.
    EXPECT_EQ(platform::LookupPluginEntry("Placard.Value.Get"), nullptr);
    platform::HTMLViewer viewer;
    try {
      // The call must throw before reaching the failure on the next line.
      platform::CallPluginEntry("Placard.Value.Get", viewer, {});
      ADD_FAILURE() << "a call through a missing entry went through";
    } catch (const platform::UnsupportedOperationException& e) {
      EXPECT_NE(std::string(e.what()).find("Placard.Value.Get"), std::string::npos);
    }
  });
  // The exception is caught inside the event, so the program still quits normally with 0.
  EXPECT_EQ(program.Run(), 0);
}
