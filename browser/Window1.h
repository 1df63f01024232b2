// The main window: the toolbar (back, forward, home, "?"), a separator and
// the site's HTML viewer, plus a hidden text field holding the site name and
// a hidden viewer that takes new-window requests.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/Controls.h"
#include "platform/Window.h"

namespace tesmora {

class Window1 : public platform::Window {
  PLATFORM_CLASS(Window1)
 public:
  const std::vector<platform::WindowEventBinding>& EventBindings() const override;

  // Layout: applies the window's stored properties.
  void Layout();
  // CreateControls: runs CreateControls0.
  void CreateControls();
  // Creates the eight controls with their stored properties and bindings.
  virtual void CreateControls0();

  // Handlers of control events: each gets the control that fired.
  static std::shared_ptr<platform::HTMLViewer> HTMLViewer1_NewWindow(platform::HTMLViewer& me);
  static void HTMLViewer1_DocumentComplete(platform::HTMLViewer& me, platform::String url);
  static void PushButton5_Action(platform::PushButton& me);
  static bool HTMLViewer2_CancelLoad(platform::HTMLViewer& me, platform::String url);
  static void buttonfront_MouseUp(platform::ImageWell& me, int32_t x, int32_t y);
  static bool buttonfront_MouseDown(platform::ImageWell& me, int32_t x, int32_t y);
  static void buttonhome_MouseUp(platform::ImageWell& me, int32_t x, int32_t y);
  static bool buttonhome_MouseDown(platform::ImageWell& me, int32_t x, int32_t y);
  static bool buttonback_MouseDown(platform::ImageWell& me, int32_t x, int32_t y);
  static void buttonback_MouseUp(platform::ImageWell& me, int32_t x, int32_t y);

  // Handlers of the window's own events.
  void Event_Resized();
  void Event_Close();
  void Event_Open();

  // The window's stored properties, as one property string.
  static const platform::String& StoredProperties();
  // The window a control's handler works in.
  static Window1& Self(platform::Control& me);
};

namespace globals {
// The main window; builds it on first use.
std::shared_ptr<tesmora::Window1> Window1();
}  // namespace globals

// The stored properties of each of the eight controls, by control name.
const platform::String& ControlProperties(std::string_view name);

// The site name derivation, step by step.
// The bundle's name from the executable's absolute path (":"-separated):
// the component two before the last once ".app:Contents" is removed, without
// ".appTHISCANTBEREALATALLBUGFIX". Raises OutOfBoundsException for a path
// with fewer than three components.
platform::String BundleName(const platform::String& executablePath);
// The site a bundle name stands for: "..." becomes the short-link domain, a
// name still starting with "Tesmora" shows the maker page, one starting with
// the news host (or "www." and it) the substitute address.
platform::String SiteName(platform::String bundleName);
// The same with another news host.
platform::String SiteName(platform::String bundleName, std::string_view newsHost);

// The geometry step of opening: restores the window from the site's
// geometry files, or places it at its default size, centred.
void RestoreGeometry(Window1& self);

}  // namespace tesmora
