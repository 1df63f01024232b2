// New-window requests, page completion and the about button.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "browser/SiteConstants.h"
#include "platform/Runtime.h"

using namespace testing_support;

// The repeated address is launched again, so requests are neither merged nor reordered. The main
// viewer's only load stays its first page, and the new-window handler is given the hidden second
// viewer.
TEST(NewWindows, RequestsGoToTheDefaultBrowserInOrderAndTheMainViewerKeepsItsPage) {
  HeadlessProgram program;
  program.RunWith([&] {
    auto& main = program.Control<platform::HTMLViewer>("HTMLViewer1");
    const std::vector<std::string> urls = {"http://a.test/1", "https://b.test/2?x=1", "http://a.test/1"};
    for (const auto& url : urls) main.DeliverNewWindowRequest(url);
    EXPECT_EQ(program.backend.launchedURLs, urls);
    EXPECT_EQ(program.Peer("HTMLViewer1").actions, std::vector<std::string>{"LoadURL http://example.com"});
    EXPECT_TRUE(program.Peer("HTMLViewer2").actions.empty()) << "the hidden viewer never loads";
    EXPECT_FALSE(program.Peer("HTMLViewer2").visible);
    EXPECT_EQ(main.DeliverNewWindow(), program.window->FindControl<platform::HTMLViewer>("HTMLViewer2"));
  });
}

TEST(NewWindows, OnlyWebAndMailAddressesReachTheDefaultBrowser) {
  // Only http, https and mailto pass, with the scheme's case ignored. Empty text, other schemes, a
  // character before the scheme, a missing host, blanks and line breaks are refused. Each address
  // is checked both through the filter directly and through a real request.
  const std::vector<std::pair<std::string, bool>> urls = {
      {"http://example.com", true},       {"https://example.com/a?b=c#d", true}, {"HTTP://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true}, {"http://user@host.test/", true},    {"", false},
      {"file:///etc/passwd", false},      {"smb://server/share/x.desktop", false}, {"javascript:alert(1)", false},
      {"tesmora-custom:thing", false},    {"-http://example.com", false},        {"http:example.com", false},
      {"http://", false},                 {"http:///path", false},               {"http://exa mple.com", false},
      {"http://example.com/\n", false},   {"ftp://example.com", false},          {"data:text/html,hi", false},
  };
  HeadlessProgram program;
  program.RunWith([&] {
    // Capture starts inside the event, so only what these requests print is collected.
    testing::internal::CaptureStderr();
    std::vector<std::string> expected;
    for (const auto& [url, launched] : urls) {
      SCOPED_TRACE(url);
      EXPECT_EQ(platform::IsSafeForDefaultBrowser(url), launched);
      program.Control<platform::HTMLViewer>("HTMLViewer1").DeliverNewWindowRequest(url);
      if (launched) expected.push_back(url);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(program.backend.launchedURLs, expected);
    EXPECT_NE(err.find("file:///etc/passwd"), std::string::npos) << "a refused address is reported";
  });
}

TEST(NewWindows, EveryCompletedDocumentRefreshesTheMainViewerOnce) {
  HeadlessProgram program;
  program.RunWith([&] {
    auto& main = program.Control<platform::HTMLViewer>("HTMLViewer1");
    // Every completion counts, even one with an empty address, and the hidden viewer is never
    // refreshed.
    for (const char* url : {"http://example.com/", "http://example.com/other", ""}) main.DeliverDocumentComplete(url);
    // Each erases the background.
    EXPECT_EQ(program.Peer("HTMLViewer1").refreshes, std::vector<bool>(3, true));
    EXPECT_TRUE(program.Peer("HTMLViewer2").refreshes.empty());
  });
}

TEST(NewWindows, TheAboutButtonLoadsTheMakersPageWithTheSiteNameUnencoded) {
  // The site name goes into the query as it stands: a colon in the bundle name becomes a slash,
  // while blanks, ?, & and non-ASCII letters stay unencoded. The news host and the program's own
  // name map to their fixed addresses.
  const std::vector<std::pair<std::string, std::string>> bundles = {
      {"example.com.app", "example.com"},
      {"a.test:q?x=1&y=2.app", "a.test/q?x=1&y=2"},
      {"my site.test.app", "my site.test"},
      {"bücher.de.app", "bücher.de"},
      {std::string(tesmora::site::kNewsHost) + ".app", std::string(tesmora::site::kSubstituteAddress)},
      {"Tesmora.app", tesmora::site::MakerPage()},
  };
  for (const auto& [bundle, siteName] : bundles) {
    SCOPED_TRACE(bundle);
    HeadlessProgram program(bundle);
    program.RunWith([&] { program.Control<platform::PushButton>("PushButton5").DeliverAction(); });
    // The page loads in the main viewer after its first page, and nothing goes to the default
    // browser.
    EXPECT_EQ(program.Peer("HTMLViewer1").actions.back(),
              "LoadURL http://" + std::string(tesmora::site::kMakerHost) +
                  "/software/vandry/vandry2.php?tesmora4vandryapp=" + siteName);
    EXPECT_TRUE(program.backend.launchedURLs.empty());
  }
}
