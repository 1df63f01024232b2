// The window's geometry per site: placed at open, saved at close.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Fixture.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Writes the four files a site's geometry is read from, each named <site>-<edge>.txt and holding
// its number as decimal text.
void WriteGeometry(const fs::path& folder, const std::string& site, int top, int left, int height, int width) {
  fs::create_directories(folder);
  WriteFile(folder / (site + "-top.txt"), std::to_string(top));
  WriteFile(folder / (site + "-left.txt"), std::to_string(left));
  WriteFile(folder / (site + "-height.txt"), std::to_string(height));
  WriteFile(folder / (site + "-width.txt"), std::to_string(width));
}

// Fields are in the same order as the files; the defaulted == and the << below let EXPECT_EQ
// compare whole rectangles and print both sides when they differ.
struct Rect {
  int32_t top, left, height, width;
  bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "top " << r.top << " left " << r.left << " height " << r.height << " width " << r.width;
}

// No events are queued, so the loop ends with the window still open, and the result is the
// geometry the program chose while opening it.
Rect Opened(HeadlessProgram& program) {
  program.Run();
  auto& w = *program.window;
  return {w.Top(), w.Left(), w.Height(), w.Width()};
}

// Runs the program, moves the window as the user would, and closes it.
int RunAndCloseAt(HeadlessProgram& program, Rect r) {
  // DeliverBounds takes left, top, width, height, so the fields are reordered here; the close that
  // follows saves the geometry and ends the loop, whose exit code Run returns.
  program.Then([&program, r] {
    program.window->DeliverBounds(r.left, r.top, r.width, r.height);
    program.window->DeliverClose();
  });
  return program.Run();
}

}  // namespace

TEST(Geometry, TheFirstStartIsCentredOnTheFirstScreen) {
  HeadlessProgram program;
  // With no files, the window opens at left 130, top 173, 1020 wide by 677 high, and the backend
  // peer is given the same position.
  EXPECT_EQ(Opened(program), (Rect{173, 130, 677, 1020}));
  auto& peer = HeadlessBackend::PeerOf(*program.window);
  EXPECT_EQ(peer.left, 130);
  EXPECT_EQ(peer.top, 173);
  EXPECT_TRUE(fs::is_empty(program.Preferences())) << "opening writes nothing";
}

TEST(Geometry, SavedGeometryIsRestoredExactly) {
  // The second case lies above and left of the screen origin and must come back unchanged, so
  // opening does no clamping. The first program lives in its own block, so its backend is unset
  // and its folder removed before the second program installs its own.
  for (Rect saved : {Rect{22, 0, 677, 1020}, Rect{-40, -1300, 500, 700}}) {
    SCOPED_TRACE(testing::PrintToString(saved));
    std::map<std::string, std::string> files;
    {
      HeadlessProgram first;
      EXPECT_EQ(RunAndCloseAt(first, saved), 0);
      for (const auto& entry : fs::directory_iterator(first.Preferences()))
        files[entry.path().filename()] = ReadFile(entry.path());
    }
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"example.com-top.txt", std::to_string(saved.top)},
                                                          {"example.com-left.txt", std::to_string(saved.left)},
                                                          {"example.com-height.txt", std::to_string(saved.height)},
                                                          {"example.com-width.txt", std::to_string(saved.width)}}));
    HeadlessProgram again;
    for (const auto& [name, text] : files) WriteFile(again.Preferences() / name, text);
    EXPECT_EQ(Opened(again), saved);
  }
}

TEST(Geometry, TwoSitesKeepTheirOwnFiles) {
  HeadlessProgram one("one.test.app");
  WriteGeometry(one.Preferences(), "two.test", 10, 20, 300, 400);
  // Left 130 is the default placement, so the two.test files, whose left is 20, were not read.
  // Closing writes only one.test's files and leaves two.test's as they were.
  one.Then([&] { EXPECT_EQ(one.window->Left(), 130) << "another site's files are not this one's"; });
  RunAndCloseAt(one, {6, 5, 600, 800});
  EXPECT_EQ(ReadFile(one.Preferences() / "one.test-top.txt"), "6");
  EXPECT_EQ(ReadFile(one.Preferences() / "two.test-top.txt"), "10");
}

TEST(Geometry, AnyOfTheFourMissingOrUnreadableGivesTheDefaultPlacement) {
  // The other three files hold valid numbers, yet losing any one file, or finding a folder in its
  // place, drops all four back to the default.
  for (const char* spoiled : {"-top.txt", "-left.txt", "-height.txt", "-width.txt"}) {
    for (bool folderInPlace : {false, true}) {
      SCOPED_TRACE(std::string(spoiled) + (folderInPlace ? " is a folder" : " is missing"));
      HeadlessProgram program;
      WriteGeometry(program.Preferences(), "example.com", 22, 0, 500, 700);
      fs::remove(program.Preferences() / (std::string("example.com") + spoiled));
      if (folderInPlace) fs::create_directory(program.Preferences() / (std::string("example.com") + spoiled));
      EXPECT_EQ(Opened(program), (Rect{173, 130, 677, 1020}));
    }
  }
}

TEST(Geometry, ContentIsConvertedAsTheFrameworkConvertsNumbers) {
  // Only the top file varies. Blanks and line breaks are skipped, a fraction is cut (12.9 gives
  // 12), an exponent is read, values beyond the 32-bit range are held at its ends, and text with
  // no number gives 0.
  const std::vector<std::pair<std::string, int32_t>> tops = {
      {"22", 22}, {" 22\n", 22}, {"\n-7", -7}, {"", 0}, {"abc", 0}, {"12.9", 12}, {"1e9", 1000000000},
      {"-2147483649", INT32_MIN}, {"99999999999", INT32_MAX}, {"nan", 0}};
  for (const auto& [text, top] : tops) {
    SCOPED_TRACE(text);
    HeadlessProgram program;
    WriteGeometry(program.Preferences(), "example.com", 0, 3, 500, 700);
    WriteFile(program.Preferences() / "example.com-top.txt", text);
    EXPECT_EQ(Opened(program), (Rect{top, 3, 500, 700}));
  }
}

TEST(Geometry, AFileThatCannotBeWrittenIsReportedAndTheOthersAreStillSaved) {
  HeadlessProgram program;
  // A folder with an entry inside stands where the left file goes, so only that write fails. The
  // failure is printed with the file's name, and the exit code is still 0.
  fs::create_directories(program.Preferences() / "example.com-left.txt" / "in the way");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunAndCloseAt(program, {22, 0, 677, 1020}), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("example.com-left.txt"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(program.Preferences() / "example.com-top.txt"), "22");
  EXPECT_EQ(ReadFile(program.Preferences() / "example.com-height.txt"), "677");
  EXPECT_EQ(ReadFile(program.Preferences() / "example.com-width.txt"), "1020");
}

TEST(Geometry, APreferencesFolderThatCannotBeUsedStillOpensAndQuits) {
  HeadlessProgram program;
  fs::remove_all(program.Preferences());
  // A plain file stands where the preferences folder goes, so the writes fail. The program still
  // exits with 0, names the top file in its report, and leaves that file's text untouched.
  WriteFile(program.Preferences(), "a file where the folder should be");
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunAndCloseAt(program, {22, 0, 677, 1020}), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("example.com-top.txt"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(program.Preferences()), "a file where the folder should be");
}

TEST(Geometry, ASiteWithAPathKeepsItsFilesInThePreferencesFolder) {
  // The site name for this bundle holds a slash, but the files keep the bundle's colon, so they
  // land directly in the preferences folder.
  HeadlessProgram program("example.com:blog.app");
  EXPECT_EQ(RunAndCloseAt(program, {1, 2, 300, 400}), 0);
  EXPECT_EQ(ReadFile(program.Preferences() / "example.com:blog-top.txt"), "1");
  EXPECT_EQ(ReadFile(program.Preferences() / "example.com:blog-width.txt"), "400");
}

TEST(Geometry, ARestoredWindowIsAtLeast300WideAndLaidOut) {
  struct Case {
    std::string content;  // of all four files
    Rect opened;
    int32_t viewerWidth;
  };
  const std::vector<Case> cases = {
      // CDbl reads both as 0: the stored minimum gives 64 x 64, which the
      // resize rule widens.
      {"0", {0, 0, 64, 300}, 290},
      {"", {0, 0, 64, 300}, 290},
      // Widened while Open restores it; laid out again when shown.
      {"299", {299, 299, 299, 300}, 300},
      {"1020", {1020, 1020, 1020, 1020}, 1020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.content + '"');
    HeadlessProgram program;
    for (const char* suffix : {"-top.txt", "-left.txt", "-height.txt", "-width.txt"})
      WriteFile(program.Preferences() / (std::string("example.com") + suffix), c.content);
    // The viewer is the window's height less 35 high, the button's left is the window's width less
    // 35, and the separator spans the window; for "1020" that is a viewer 985 high and a button at
    // 985.
    program.Then([&] {
      auto& w = *program.window;
      EXPECT_EQ((Rect{w.Top(), w.Left(), w.Height(), w.Width()}), c.opened);
      EXPECT_EQ(HeadlessBackend::PeerOf(w).width, c.opened.width);
      EXPECT_EQ(program.Control("HTMLViewer1").Width(), c.viewerWidth);
      EXPECT_EQ(program.Control("HTMLViewer1").Height(), c.opened.height - 35);
      EXPECT_EQ(program.Control("PushButton5").Left(), c.opened.width - 35);
      EXPECT_EQ(program.Control("Separator1").Width(), c.opened.width);
      program.window->DeliverClose();
    });
    EXPECT_EQ(program.Run(), 0);
    // The width written on close is the widened one, so a width saved below 300 comes back as 300
    // next time.
    EXPECT_EQ(ReadFile(program.Preferences() / "example.com-width.txt"), std::to_string(c.opened.width));
  }
}
