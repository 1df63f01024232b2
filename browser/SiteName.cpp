#include "app/App.h"
#include "browser/SiteConstants.h"
#include "browser/Window1.h"
#include "platform/Strings.h"

namespace tesmora {

using namespace platform;

String BundleName(const String& executablePath) {
  String path = Replace(executablePath, ".app:Contents", "");
  StringArray components = Split(path, ":");
  // For Disk:Apps:Site.app:Contents:MacOS:Site the removal leaves Disk:Apps:Site:MacOS:Site;
  // UBound is 4, and index 4 - 2 = 2 gives "Site".
  String name = components.At(components.UBound() - 2);
  return Replace(name, ".appTHISCANTBEREALATALLBUGFIX", "");
}

String SiteName(String name, std::string_view newsHost) {
  const String newsHostWithWww = "www." + String(newsHost);
  name = Replace(name, "...", "." + String(site::kShortLinkDomain));
  // The "Tesmora" test runs after the "..." replacement and before the news host tests, so a
  // replaced name can still fall into a later case.
  if (Equals(Left(name, 7), "Tesmora")) name = site::MakerPage();
  // Left counts characters, so the prefixes' lengths are counted so too.
  if (Equals(Left(name, Len(newsHost)), newsHost)) name = String(site::kSubstituteAddress);
  if (Equals(Left(name, Len(newsHostWithWww)), newsHostWithWww)) name = String(site::kSubstituteAddress);
  return name;
}

String SiteName(String name) { return SiteName(std::move(name), site::kNewsHost); }

void Window1::Event_Open() {
  auto app = globals::App();
  auto executable = Deref(app, "the application object").ExecutableFile();
  String name = BundleName(Deref(executable, "the executable file").AbsolutePath());
  // The title takes the bundle name before SiteName maps it.
  SetTitle(name);
  name = SiteName(name);
  FindControl<TextField>("TextField1")->SetText(name);
  // RestoreGeometry names its files after TextField1's text, so the text must be set first.
  RestoreGeometry(*this);
  FindControl<HTMLViewer>("HTMLViewer1")->LoadURL("http://" + name);
}

}  // namespace tesmora
