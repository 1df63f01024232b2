// The site a bundle's name stands for: title, site name and first page.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "browser/SiteConstants.h"

using namespace testing_support;
namespace site = tesmora::site;

namespace {

struct Case {
  std::string bundleDirectory;  // the bundle's directory name on disk
  std::string title;
  std::string siteName;
};

std::vector<Case> Cases() {
  const std::string news(site::kNewsHost);
  const std::string substitute(site::kSubstituteAddress);
  const std::string maker = site::MakerPage();
  return {
      {"abc.app", "abc", "abc"},
      {"xyz....app", "xyz...", "xyz." + std::string(site::kShortLinkDomain)},
      {"Tesmora.app", "Tesmora", maker},
      {"Tesmora 2.app", "Tesmora 2", maker},
      {news + ".app", news, substitute},
      {news + ":item?id=7.app", news + "/item?id=7", substitute},
      {news + "er.app", news + "er", substitute},
      {"www." + news + ".app", "www." + news, substitute},
      {"www." + news + ":new.app", "www." + news + "/new", substitute},
      {"my" + news + ".app", "my" + news, "my" + news},
      {"abc.appTHISCANTBEREALATALLBUGFIX.app", "abc", "abc"},
      {".app", "", ""},
      {"example.com:blog.app", "example.com/blog", "example.com/blog"},
      {"bücher.de.app", "bücher.de", "bücher.de"},
  };
}

}  // namespace

TEST(SiteName, EachBundleNameGivesItsTitleSiteNameAndFirstPage) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.bundleDirectory);
    HeadlessProgram program(c.bundleDirectory);
    program.Run();
    ASSERT_TRUE(program.window);
    EXPECT_EQ(program.window->Title(), c.title);
    EXPECT_EQ(program.Control<platform::TextField>("TextField1").Text(), c.siteName);
    EXPECT_EQ(program.Peer("HTMLViewer1").actions, std::vector<std::string>{"LoadURL http://" + c.siteName});
  }
}

TEST(SiteName, OnlyTheBundlesOwnNameCounts) {
  // The folders above the bundle and the executable's own name play no part.
  EXPECT_EQ(tesmora::BundleName(":home:me:Apps:abc.app:Contents:MacOS:whatever"), "abc");
  EXPECT_EQ(tesmora::BundleName(":abc.app:Contents:MacOS:tesmora"), "abc");
  EXPECT_EQ(tesmora::SiteName("Tesmora"), site::MakerPage());
  // A path too short to hold a bundle has no bundle name.
  EXPECT_THROW(tesmora::BundleName(":tesmora"), platform::OutOfBoundsException);
}
