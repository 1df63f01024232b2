#include "app/App.h"
#include "browser/SiteConstants.h"
#include "browser/Window1.h"
#include "platform/Strings.h"

namespace tesmora {

using namespace platform;

String BundleName(const String& executablePath) {
  String path = Replace(executablePath, ".app:Contents", "");
  StringArray components = Split(path, ":");
  String name = components.At(components.UBound() - 2);
  return Replace(name, ".appTHISCANTBEREALATALLBUGFIX", "");
}

String SiteName(String name) {
  const String newsHost(site::kNewsHost);
  const String newsHostWithWww = "www." + newsHost;
  name = Replace(name, "...", "." + String(site::kShortLinkDomain));
  if (Equals(Left(name, 7), "Tesmora")) name = site::MakerPage();
  if (Equals(Left(name, static_cast<int32_t>(newsHost.size())), newsHost)) name = String(site::kSubstituteAddress);
  if (Equals(Left(name, static_cast<int32_t>(newsHostWithWww.size())), newsHostWithWww))
    name = String(site::kSubstituteAddress);
  return name;
}

void Window1::Event_Open() {
  auto app = globals::App();
  auto executable = Deref(app, "the application object").ExecutableFile();
  String name = BundleName(Deref(executable, "the executable file").AbsolutePath());
  SetTitle(name);
  name = SiteName(name);
  FindControl<TextField>("TextField1")->SetText(name);
  RestoreGeometry(*this);
  FindControl<HTMLViewer>("HTMLViewer1")->LoadURL("http://" + name);
}

}  // namespace tesmora
