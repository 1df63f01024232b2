/*
 * Builds windows and keeps them in two registries: the latest window of each class, found by class
 * name, and every open window in construction order. Both registries own their windows until the
 * window closes or ReleaseWindows runs. Constructor creates the platform peer and raises the
 * opening events in a fixed order. Size setters clamp to the limits and push to the peer, while
 * bounds from the peer are taken as they come. Mouse presses are tracked so that the claiming
 * control gets the matching MouseUp.
 */
#include "platform/Window.h"

#include <algorithm>
#include <map>

#include "platform/Strings.h"

namespace platform {

namespace {

struct WindowRegistry {
  std::map<String, std::shared_ptr<Window>> implicitInstances;
  std::vector<std::shared_ptr<Window>> windows;
};

WindowRegistry& Registry() {
  static WindowRegistry registry;
  return registry;
}

// WindowEventName indexes this by the WindowEvent value, so the names must follow the enum's
// order.
constexpr const char* kWindowEventNames[kWindowEventCount] = {
    "Layout", "CreateControls", "AddMenuHandlers", "SetupBindings", "Open", "Close", "CancelClose",
    "KeyDown", "KeyUp", "MouseMove", "MouseEnter", "MouseExit", "Paint", "MouseDown", "MouseDrag", "MouseUp",
    "EnableMenuItems", "Resized", "Resizing", "Moved", "DropObject", "Activate", "Deactivate", "Minimize",
    "Maximize", "Restore", "MouseWheel", "ConstructContextualMenu", "ContextualMenuAction", "DragEnter",
    "DragExit", "DragOver", "ContentsChanged"};

enum SizeLimit { kMinWidth, kMinHeight, kMaxWidth, kMaxHeight };

template <SizeLimit which>
void SetLimit(Object& o, const PropertyValue& v) {
  static_cast<Window&>(o).SetSizeLimit(which, v.AsInt32());
}

}  // namespace

const char* WindowEventName(WindowEvent event) { return kWindowEventNames[static_cast<std::size_t>(event)]; }

// Each declared type sets the width a stored value is read with; entries without a setter do
// nothing to the window here.
const ClassInfo& Window::StaticClass() {
  using T = PropertyType;
  static const ClassInfo info{
      "Window",
      nullptr,
      {
          {"Placement", T::Int32, nullptr},
          {"Left", T::Int32, [](Object& o, const PropertyValue& v) { static_cast<Window&>(o).SetLeft(v.AsInt32()); }},
          {"Top", T::Int32, [](Object& o, const PropertyValue& v) { static_cast<Window&>(o).SetTop(v.AsInt32()); }},
          {"Width", T::Int32, [](Object& o, const PropertyValue& v) { static_cast<Window&>(o).SetWidth(v.AsInt32()); }},
          {"Height", T::Int32, [](Object& o, const PropertyValue& v) { static_cast<Window&>(o).SetHeight(v.AsInt32()); }},
          {"MinWidth", T::Int32, SetLimit<kMinWidth>},
          {"MinHeight", T::Int32, SetLimit<kMinHeight>},
          {"MaxWidth", T::Int32, SetLimit<kMaxWidth>},
          {"MaxHeight", T::Int32, SetLimit<kMaxHeight>},
          {"Frame", T::Int32, nullptr},
          {"Composite", T::Boolean, nullptr},
          {"HasBackColor", T::Boolean, nullptr},
          {"BackColor", T::Color, nullptr},
          {"Title", T::String, [](Object& o, const PropertyValue& v) { static_cast<Window&>(o).SetTitle(v.AsString()); }},
          {"Visible", T::Boolean, [](Object& o, const PropertyValue& v) { static_cast<Window&>(o).SetVisible(v.AsBoolean()); }},
          {"FullScreen", T::Boolean, nullptr},
          {"MenuBarVisible", T::Boolean, nullptr},
          {"CloseButton", T::Boolean, nullptr},
          {"Resizeable", T::Boolean, [](Object& o, const PropertyValue& v) { static_cast<Window&>(o).SetResizeable(v.AsBoolean()); }},
          {"LiveResize", T::Boolean, nullptr},
          {"MaximizeButton", T::Boolean, nullptr},
          {"MinimizeButton", T::Boolean, nullptr},
          {"MacProcId", T::Int32, nullptr},
      },
      {}};
  return info;
}

Window::Window() = default;
Window::~Window() = default;

const std::vector<WindowEventBinding>& Window::EventBindings() const {
  static const std::vector<WindowEventBinding> none;
  return none;
}

// Only the first binding for the event runs. With none, an empty Value comes back, which
// DeliverClose reads as not cancelling.
Value Window::Raise(WindowEvent event, std::span<const Value> args) {
  for (const auto& binding : EventBindings())
    if (binding.event == event) return binding.function.call(*this, args);
  return Value{};
}

// Needs shared_ptr ownership, or shared_from_this throws. A later window of the same class
// replaces this one as the implicit instance, though both stay listed. controlsCreated_ is set
// after CreateControls, so earlier size changes raise no Resized. open_ is set after Open, so a
// SetVisible inside the events waits for the final Show.
void Window::Constructor() {
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  Registry().implicitInstances[Class().name] = self;
  Registry().windows.push_back(self);
  peer_ = CurrentBackend().CreateWindowPeer(*this);
  peer_->SetSizeLimits(minWidth_, minHeight_, maxWidth_, maxHeight_);
  peer_->Resize(width_, height_);

  Raise(WindowEvent::Layout);
  Raise(WindowEvent::CreateControls);
  controlsCreated_ = true;
  Raise(WindowEvent::AddMenuHandlers);
  Raise(WindowEvent::SetupBindings);
  Raise(WindowEvent::Open);
  contentsChanged_ = false;
  open_ = true;
  if (visible_) Show();
}

// Needs a built window, between Constructor's peer creation and close. Names may repeat, and
// GetControl then finds the first. A RectControl pushes its state once its peer exists.
void Window::AddControl(const String& name, const std::shared_ptr<Control>& control) {
  if (!control) throw NilObjectException("AddControl was given no control for " + name);
  if (!peer_) throw NilObjectException("the window is not built, so it cannot take the control " + name);
  control->window_ = this;
  control->name_ = name;
  controls_.emplace_back(name, control);
  control->peer_ = CurrentBackend().CreateControlPeer(*control, *peer_);
  if (auto rect = std::dynamic_pointer_cast<RectControl>(control)) rect->PushState();
}

std::shared_ptr<Control> Window::GetControl(const String& name) const {
  // Compares ignoring case, unlike GetImplicitWindow's exact class-name lookup.
  for (const auto& [registered, control] : controls_)
    if (Equals(registered, name)) return control;
  return nullptr;
}

void Window::SetLeft(int32_t value) {
  left_ = value;
  if (peer_) peer_->Move(left_, top_);
}

void Window::SetTop(int32_t value) {
  top_ = value;
  if (peer_) peer_->Move(left_, top_);
}

void Window::SetWidth(int32_t value) { ApplySize(value, height_, false); }
void Window::SetHeight(int32_t value) { ApplySize(width_, value, false); }

// The upper bound is at least the minimum, which keeps std::clamp's bounds ordered. With minimum
// 200 and maximum 100, any width becomes 200; with 100 and 500, a width of 800 becomes 500. Sizes
// from the peer skip clamping and are not sent back to it. An unchanged size returns early and
// raises no Resized.
void Window::ApplySize(int32_t width, int32_t height, bool fromPeer) {
  if (!fromPeer) {
    width = std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_));
    height = std::clamp(height, minHeight_, std::max(minHeight_, maxHeight_));
  }
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  if (!fromPeer && peer_) peer_->Resize(width_, height_);
  // Resized handlers lay out the controls, so none is raised before they exist.
  if (controlsCreated_) CallResized();
}

// The peer gets the new limits first, then the current size is clamped again against them.
void Window::SetSizeLimit(int which, int32_t value) {
  switch (which) {
    case kMinWidth: minWidth_ = value; break;
    case kMinHeight: minHeight_ = value; break;
    case kMaxWidth: maxWidth_ = value; break;
    default: maxHeight_ = value; break;
  }
  if (peer_) peer_->SetSizeLimits(minWidth_, minHeight_, maxWidth_, maxHeight_);
  ApplySize(width_, height_, false);
}

void Window::SetResizeable(bool value) {
  if (peer_) peer_->SetResizeable(value);
}

void Window::SetTitle(const String& title) {
  title_ = title;
  if (peer_) peer_->SetTitle(title_);
}

void Window::SetVisible(bool visible) {
  // Before the window is open this only records the wish; Constructor shows the window at its end.
  visible_ = visible;
  if (visible_ && open_ && peer_) Show();
}

// The size the window opens with is reported too, before it shows: a size
// that never changes afterwards (one restored or set in Open) still goes
// through the window's Resized handler and its rules.
void Window::Show() {
  // shown_ limits the reported size to the first Show.
  if (!shown_) {
    shown_ = true;
    CallResized();
  }
  if (open_ && peer_) peer_->Show();
}

void Window::CallResized() { Raise(WindowEvent::Resized); }

// The position is stored without a Move back to the peer, and the size goes through ApplySize
// unclamped.
void Window::DeliverBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  left_ = left;
  top_ = top;
  ApplySize(width, height, true);
}

// Returns false when the window is already closed or when CancelClose returns true. Close runs
// while the controls still exist. The implicit instance entry goes only if it is this window, so a
// newer window of the class keeps its entry.
bool Window::DeliverClose() {
  if (!open_) return false;
  auto self = shared_from_this();  // the registry may hold the last reference
  Value cancel = Raise(WindowEvent::CancelClose, std::array<Value, 1>{Value(false)});
  if (std::holds_alternative<bool>(cancel) && std::get<bool>(cancel)) return false;
  Raise(WindowEvent::Close);
  open_ = false;
  pressed_.reset();
  controls_.clear();
  auto& registry = Registry();
  std::erase_if(registry.windows, [this](const auto& w) { return w.get() == this; });
  auto instance = registry.implicitInstances.find(Class().name);
  if (instance != registry.implicitInstances.end() && instance->second.get() == this)
    registry.implicitInstances.erase(instance);
  peer_.reset();
  return true;
}

void Window::DeliverMouseDown(RectControl& control, int32_t x, int32_t y) {
  // A control claims the press by returning true from MouseDown. It must be owned by a shared_ptr,
  // and only a weak reference to it is kept.
  Value claimed = control.RaiseEvent("MouseDown", std::array<Value, 2>{Value(x), Value(y)});
  if (std::holds_alternative<bool>(claimed) && std::get<bool>(claimed))
    pressed_ = std::static_pointer_cast<RectControl>(control.shared_from_this());
}

void Window::DeliverMouseUp(int32_t x, int32_t y) {
  auto control = pressed_.lock();
  // Cleared before the handler runs, so each claimed press gives at most one MouseUp, and a
  // control destroyed meanwhile gets none.
  pressed_.reset();
  if (control) control->RaiseEvent("MouseUp", std::array<Value, 2>{Value(x), Value(y)});
}

std::shared_ptr<Window> GetImplicitWindow(const String& className) {
  auto& instances = Registry().implicitInstances;
  auto found = instances.find(className);
  return found == instances.end() ? nullptr : found->second;
}

const std::vector<std::shared_ptr<Window>>& Windows() { return Registry().windows; }

void ReleaseWindows() {
  // Moved out first: a window's destruction must not find itself listed.
  auto released = std::move(Registry());
  // The windows in released are destroyed when it goes out of scope at the function's end, after
  // this reset.
  Registry() = WindowRegistry{};
}

}  // namespace platform
