// Windows. A window class binds some of Window's events to its own methods;
// building a window registers it as its class's implicit instance and then
// raises Layout, CreateControls and Open. Controls are made by the window,
// registered under their names and found by them.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Properties.h"
#include "platform/PropertyStore.h"

namespace platform {

// Window's events, in Window's order.
enum class WindowEvent {
  Layout, CreateControls, AddMenuHandlers, SetupBindings, Open, Close, CancelClose,
  KeyDown, KeyUp, MouseMove, MouseEnter, MouseExit, Paint, MouseDown, MouseDrag, MouseUp,
  EnableMenuItems, Resized, Resizing, Moved, DropObject, Activate, Deactivate, Minimize,
  Maximize, Restore, MouseWheel, ConstructContextualMenu, ContextualMenuAction, DragEnter,
  DragExit, DragOver, ContentsChanged,
};
inline constexpr std::size_t kWindowEventCount = 33;
const char* WindowEventName(WindowEvent event);

struct WindowEventBinding {
  WindowEvent event;
  EventFunction function;
};

class Window : public Object, public PropertyStore {
  PLATFORM_CLASS(Window)
 public:
  Window();
  ~Window() override;

  // The events this window's class binds; a plain Window binds none.
  virtual const std::vector<WindowEventBinding>& EventBindings() const;

  // Builds the window: registers it as its class's implicit instance, then
  // raises Layout, CreateControls, AddMenuHandlers, SetupBindings and Open,
  // clears ContentsChanged and shows it when it is visible. Resized comes
  // once when the window is first shown, and then at every change of size.
  void Constructor();

  // --- Controls -----------------------------------------------------------
  template <typename T>
  std::shared_ptr<T> New() {
    auto control = std::make_shared<T>();
    control->window_ = this;
    return control;
  }
  void AddControl(const String& name, const std::shared_ptr<Control>& control);
  // The control registered under that name, or none.
  std::shared_ptr<Control> GetControl(const String& name) const;
  // Finds a control by name as an object of its class; raises
  // NilObjectException when there is none.
  template <typename T>
  std::shared_ptr<T> FindControl(const String& name) const;
  const std::vector<std::pair<String, std::shared_ptr<Control>>>& Controls() const { return controls_; }

  // --- Geometry and title ---------------------------------------------------
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetLeft(int32_t value);
  void SetTop(int32_t value);
  // Clamped to the window's minimum and maximum size.
  void SetWidth(int32_t value);
  void SetHeight(int32_t value);
  const String& Title() const { return title_; }
  void SetTitle(const String& title);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool ContentsChanged() const { return contentsChanged_; }
  bool IsOpen() const { return open_; }

  // Raises Resized, through the bound method, if any.
  void CallResized();

  // --- Input from the backend ------------------------------------------------
  // The window was moved or sized from outside (window manager, user).
  void DeliverBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  // The user or the window system asks the window to close. Returns whether
  // it closed.
  bool DeliverClose();
  // A press on a control: its MouseDown answering True claims the press, and
  // the release then goes to that control's MouseUp wherever it happens.
  void DeliverMouseDown(RectControl& control, int32_t x, int32_t y);
  void DeliverMouseUp(int32_t x, int32_t y);

  WindowPeer* Peer() const { return peer_.get(); }

  // Setters of stored properties that act on the window.
  void SetSizeLimit(int which, int32_t value);
  void SetResizeable(bool value);

 private:
  Value Raise(WindowEvent event, std::span<const Value> args = {});
  void ApplySize(int32_t width, int32_t height, bool fromPeer);
  void Show();

  std::unique_ptr<WindowPeer> peer_;
  std::vector<std::pair<String, std::shared_ptr<Control>>> controls_;
  std::weak_ptr<RectControl> pressed_;
  int32_t left_ = 0, top_ = 0, width_ = 100, height_ = 100;
  int32_t minWidth_ = 64, minHeight_ = 64, maxWidth_ = 32000, maxHeight_ = 32000;
  String title_;
  bool visible_ = true;
  bool contentsChanged_ = false;
  bool controlsCreated_ = false;
  bool open_ = false;
  bool shown_ = false;
};

// Implicit instances: at most one window per window class, by class name.
std::shared_ptr<Window> GetImplicitWindow(const String& className);
// Every open window, in the order they were built.
const std::vector<std::shared_ptr<Window>>& Windows();
void ReleaseWindows();

template <typename T>
std::shared_ptr<T> Window::FindControl(const String& name) const {
  auto control = GetControl(name);
  if (!control) throw NilObjectException("the window has no control named " + name);
  return Cast<T>(control);
}

}  // namespace platform
