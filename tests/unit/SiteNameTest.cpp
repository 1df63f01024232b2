// The site a bundle's name stands for: title, site name and first page.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "browser/SiteConstants.h"
#include "platform/Strings.h"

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
  // The news host less its last character: shorter than the compared text.
  const std::string newsShort = platform::Left(news, platform::Len(news) - 1);
  return {
      {"abc.app", "abc", "abc"},
      {"xyz....app", "xyz...", "xyz." + std::string(site::kShortLinkDomain)},
      {"Tesmora.app", "Tesmora", maker},
      {"Tesmora 2.app", "Tesmora 2", maker},
      {"Tesmor.app", "Tesmor", "Tesmor"},
      {"Tesmorx.app", "Tesmorx", "Tesmorx"},
      {news + ".app", news, substitute},
      {news + ":item?id=7.app", news + "/item?id=7", substitute},
      {news + "er.app", news + "er", substitute},
      {"www." + news + ".app", "www." + news, substitute},
      {"www." + news + ":new.app", "www." + news + "/new", substitute},
      {"my" + news + ".app", "my" + news, "my" + news},
      {newsShort + ".app", newsShort, newsShort},
      {"www." + newsShort + ".app", "www." + newsShort, "www." + newsShort},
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

TEST(SiteName, TheNewsHostsLengthIsCountedInCharacters) {
  // A news host with a two-byte character: comparing over its length in
  // bytes would take one character too many.
  const std::string host = "b\xc3\xbc" "cher.test";  // 11 characters, 12 bytes
  const std::string substitute(site::kSubstituteAddress);
  const std::pair<std::string, std::string> cases[] = {
      {host, substitute},
      {host + "x", substitute},
      {host + "/item?id=7", substitute},
      {"www." + host, substitute},
      {"www." + host + "x", substitute},
      {"b\xc3\xbc" "cher.tes", "b\xc3\xbc" "cher.tes"},
      {"www.b\xc3\xbc" "cher.tes", "www.b\xc3\xbc" "cher.tes"},
      {"my" + host, "my" + host},
  };
  for (const auto& [name, siteName] : cases) EXPECT_EQ(tesmora::SiteName(name, host), siteName) << name;
}
