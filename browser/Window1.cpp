/*
 * Wires Window1 into the framework: its class record, the table from window events to its methods,
 * its stored window properties and the lookup from a control to its window. The framework reaches
 * Layout, CreateControls and the event handlers through EventBindings. globals::Window1 returns
 * the implicit window, making and constructing one when none is found.
 */
#include "browser/Window1.h"

#include "platform/Properties.h"

namespace tesmora {

using namespace platform;

const ClassInfo& Window1::StaticClass() {
  static const ClassInfo info{"Window1.Window1", &Window::StaticClass(), {}, {}};
  return info;
}

// The five bindings are built once and shared by every Window1; unary plus turns each captureless
// lambda into a plain function pointer.
const std::vector<WindowEventBinding>& Window1::EventBindings() const {
  static const std::vector<WindowEventBinding> bindings = {
      {WindowEvent::Layout, Handler(+[](Window1& self) { self.Layout(); })},
      {WindowEvent::CreateControls, Handler(+[](Window1& self) { self.CreateControls(); })},
      {WindowEvent::Open, Handler(+[](Window1& self) { self.Event_Open(); })},
      {WindowEvent::Close, Handler(+[](Window1& self) { self.Event_Close(); })},
      {WindowEvent::Resized, Handler(+[](Window1& self) { self.Event_Resized(); })},
  };
  return bindings;
}

const String& Window1::StoredProperties() {
  // The stored size is only 1 by 1; Event_Open's geometry step then sets the real size, 1020 by
  // 677 by default.
  static const String properties = Int32Record("Placement", 0) +
                                   Int32Record("Width", 1) +
                                   Int32Record("Height", 1) +
                                   Int32Record("MinWidth", 64) +
                                   Int32Record("MinHeight", 64) +
                                   Int32Record("MaxWidth", 32000) +
                                   Int32Record("MaxHeight", 32000) +
                                   Int32Record("Frame", 0) +
                                   BooleanRecord("Composite", true) +
                                   BooleanRecord("HasBackColor", false) +
                                   ColorRecord("BackColor", {191, 191, 191}) +
                                   StringRecord("Title", "Tesmora") +
                                   BooleanRecord("Visible", true) +
                                   BooleanRecord("FullScreen", false) +
                                   BooleanRecord("MenuBarVisible", true) +
                                   BooleanRecord("CloseButton", true) +
                                   BooleanRecord("Resizeable", true) +
                                   BooleanRecord("LiveResize", true) +
                                   BooleanRecord("MaximizeButton", true) +
                                   BooleanRecord("MinimizeButton", true) +
                                   Int32Record("MacProcID", 0);
  return properties;
}

void Window1::Layout() { SetProperties(*this, StoredProperties()); }

void Window1::CreateControls() { CreateControls0(); }

// A control with no window raises NilObjectException; a window that is not a Window1 makes the
// reference dynamic_cast throw std::bad_cast.
Window1& Window1::Self(Control& me) {
  Window* window = me.ParentWindow();
  if (!window) throw NilObjectException("the control " + me.Name() + " has no window");
  return dynamic_cast<Window1&>(*window);
}

std::shared_ptr<tesmora::Window1> globals::Window1() {
  // The lookup uses the same name that StaticClass gives the class.
  auto window = GetImplicitWindow("Window1.Window1");
  if (!window) {
    window = std::make_shared<tesmora::Window1>();
    // A newly made window has its Constructor run before it is returned through the same Cast as a
    // found one.
    window->Constructor();
  }
  return Cast<tesmora::Window1>(window);
}

}  // namespace tesmora
