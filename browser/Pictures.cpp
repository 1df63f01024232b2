/*
 * Each public function owns a static cache and passes it to Load, which fills the cache in place.
 */
#include "browser/Pictures.h"

#include "platform/Files.h"

namespace tesmora {

namespace {

// Load writes through the reference, so a loaded picture stays in the caller's static. When there
// is no Resources folder, no such child, or OpenAsPicture yields null, pic stays null and the next
// call tries again.
std::shared_ptr<platform::Picture> Load(std::shared_ptr<platform::Picture>& pic, const char* file) {
  if (pic) return pic;
  auto resources = platform::GetApplicationBundleResources();
  if (!resources) return pic;
  if (auto child = resources->Child(file)) pic = child->OpenAsPicture();
  return pic;
}

}  // namespace

std::shared_ptr<platform::Picture> NavBackButton() {
  // Function-local, so each picture has its own slot, filled on the first successful call.
  static std::shared_ptr<platform::Picture> pic;
  return Load(pic, "NavBackButton.png");
}

std::shared_ptr<platform::Picture> NavBackButtonPushed2() {
  static std::shared_ptr<platform::Picture> pic;
  return Load(pic, "NavBackButtonPushed2.png");
}

std::shared_ptr<platform::Picture> NavForwardButton2() {
  static std::shared_ptr<platform::Picture> pic;
  return Load(pic, "NavForwardButton2.png");
}

std::shared_ptr<platform::Picture> NavForwardButtonPushed2() {
  static std::shared_ptr<platform::Picture> pic;
  return Load(pic, "NavForwardButtonPushed2.png");
}

std::shared_ptr<platform::Picture> ToolbarHomepageButton() {
  static std::shared_ptr<platform::Picture> pic;
  return Load(pic, "ToolbarHomepageButton.png");
}

std::shared_ptr<platform::Picture> ToolbarHomepageButtonPushed() {
  static std::shared_ptr<platform::Picture> pic;
  return Load(pic, "ToolbarHomepageButtonPushed.png");
}

}  // namespace tesmora
