// The site name derivation. The input is taken two ways: as an executable
// path exactly as the framework shows it (":"-separated, possibly too short),
// and as the name of a bundle directory on disk, put into a well-formed
// bundle path and shown through FolderItem the way the program sees itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browser/SiteConstants.h"
#include "browser/Window1.h"
#include "fuzz/Check.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"

namespace {

using platform::String;

String Lower(std::string_view text) {
  String lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

// The text without the first ASCII case-insensitive occurrence of part.
String EraseFirst(std::string_view text, std::string_view part) {
  std::size_t at = Lower(text).find(Lower(part));
  String result(text);
  if (at != String::npos) result.erase(at, part.size());
  return result;
}

// Where the program keeps a site's window geometry: a file named after the
// site must land directly in the preferences folder, whatever the site.
void CheckGeometryFile(const String& site) {
  const platform::FolderItem preferences("/preferences");
  auto file = preferences.Child(site + "-top.txt");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(file->NativePath().parent_path() == preferences.NativePath());
  auto parent = file->Parent();
  FUZZ_CHECK(parent != nullptr && parent->NativePath() == preferences.NativePath());
}

// A site name either comes from the bundle name (and then has no ":", which
// separates path components) or is one of the configured addresses.
void CheckSite(const String& bundleName, const String& site) {
  FUZZ_CHECK(bundleName.find(':') == String::npos);
  const bool configured = site == tesmora::site::MakerPage() || site == tesmora::site::kSubstituteAddress;
  FUZZ_CHECK(configured || site.find(':') == String::npos);
  CheckGeometryFile(site);
}

void FromShownPath(const String& path) {
  String name;
  try {
    name = tesmora::BundleName(path);
  } catch (const platform::OutOfBoundsException&) {
    // Only a path with fewer than three components, once ".app:Contents"
    // is taken out, is too short.
    const String shortened = EraseFirst(path, ".app:Contents");
    FUZZ_CHECK(std::count(shortened.begin(), shortened.end(), ':') < 2);
    return;
  }
  CheckSite(name, tesmora::SiteName(name));
}

void FromBundleDirectory(String directory) {
  // A file name on disk: no "/" and no NUL ("." and ".." cannot occur once
  // ".app" is added).
  directory.erase(std::remove_if(directory.begin(), directory.end(), [](char c) { return c == '/' || c == '\0'; }),
                  directory.end());
  const platform::FolderItem executable("/Applications/" + directory + ".app/Contents/MacOS/tesmora");
  const String name = tesmora::BundleName(executable.AbsolutePath());
  // A ":" in the directory's name shows as "/".
  String shown = directory;
  std::replace(shown.begin(), shown.end(), ':', '/');
  FUZZ_CHECK(name == EraseFirst(shown, ".appTHISCANTBEREALATALLBUGFIX"));
  CheckSite(name, tesmora::SiteName(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const String input(reinterpret_cast<const char*>(data), size);
  FromShownPath(input);
  FromBundleDirectory(input);
  return 0;
}
