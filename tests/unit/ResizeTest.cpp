// The resize rule: the viewer, the "?" button and the separator follow the
// window, which is kept at least 300 wide.
#include <gtest/gtest.h>

#include "Fixture.h"

using namespace testing_support;

// The viewer's height is the window's height less 35, with no floor (20 gives -15). The button
// sits 35 from the right edge, and the separator spans the window. A width under 300 is raised to
// 300 but leaves the viewer at 290, as the 299 and 64 rows show.
TEST(Resize, TheLayoutFollowsTheWindowAndANarrowWindowIsWidenedTo300) {
  struct Case {
    int32_t width, height;
    int32_t windowWidth, viewerWidth, viewerHeight, buttonLeft, separatorWidth;
  };
  const std::vector<Case> cases = {
      {1020, 677, 1020, 1020, 642, 985, 1020},
      {300, 400, 300, 300, 365, 265, 300},
      {299, 400, 300, 290, 365, 265, 300},
      {64, 64, 300, 290, 29, 265, 300},
      {800, 35, 800, 800, 0, 765, 800},
      {800, 20, 800, 800, -15, 765, 800},
  };
  HeadlessProgram program;
  program.RunWith([&] {
    // All rows run in one event against the same open window, each resize starting from the last.
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
      program.window->DeliverBounds(5, 5, c.width, c.height);
      EXPECT_EQ(program.window->Width(), c.windowWidth);
      EXPECT_EQ(program.window->Height(), c.height) << "the height is never corrected";
      EXPECT_EQ(program.Control("HTMLViewer1").Width(), c.viewerWidth);
      EXPECT_EQ(program.Control("HTMLViewer1").Height(), c.viewerHeight);
      EXPECT_EQ(program.Control("PushButton5").Left(), c.buttonLeft);
      EXPECT_EQ(program.Control("Separator1").Width(), c.separatorWidth);
      EXPECT_EQ(program.Peer("HTMLViewer1").width, c.viewerWidth);
    }
    // Nothing else moves.
    EXPECT_EQ(program.Control("buttonback").Left(), 9);
    EXPECT_EQ(program.Control("PushButton5").Top(), 7);
    EXPECT_EQ(program.Control("HTMLViewer2").Width(), 36);
    EXPECT_EQ(program.Control("Separator1").Top(), 33);
  });
}
