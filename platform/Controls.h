// Controls. A control is made by its window (Window::New), constructed,
// registered under its name, given its stored properties and bound: events to
// functions (InstallInstanceEventHandler) and menu commands to functions
// (AddMenuHandler). Backends report input through the Deliver... operations.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Events.h"
#include "platform/PropertyStore.h"

namespace platform {

class Window;

// A function bound to a control's event or to a menu command aimed at it.
struct Binding {
  enum class Kind { MenuCommand, Event };
  Kind kind;
  String name;       // the menu command, or the event as the class declares it
  String signature;  // as the binding declared it
  EventFunction function;
};

class Control : public Object, public PropertyStore {
  PLATFORM_CLASS(Control)
 public:
  // The framework's default control constructor.
  void Constructor() {}

  Window* ParentWindow() const { return window_; }
  const String& Name() const { return name_; }
  void SetName(const String& name) { name_ = name; }

  // Raises an event: calls the bound function with this control and the
  // arguments; an unbound event gives an empty result.
  Value RaiseEvent(const String& event, std::span<const Value> args = {});
  bool HasHandler(const String& event) const { return FindBinding(Binding::Kind::Event, event) != nullptr; }
  // Raises a menu command; true when a bound handler handled it.
  bool RaiseMenuCommand(const String& command);
  // The control's bindings in the order they were made; binding an event or
  // a command again replaces its function in place.
  const std::vector<Binding>& Bindings() const { return bindings_; }

  ControlPeer* Peer() const { return peer_.get(); }

 private:
  friend class Window;
  friend void InstallInstanceEventHandler(Control&, const String&, EventFunction, const String&);
  friend void AddMenuHandler(Control&, const String&, EventFunction, const String&);

  const Binding* FindBinding(Binding::Kind kind, const String& name) const;
  void Bind(Binding::Kind kind, const String& name, const String& signature, EventFunction fn);

  Window* window_ = nullptr;
  String name_;
  std::unique_ptr<ControlPeer> peer_;
  std::vector<Binding> bindings_;
};

// Binds fn to the control's event. The signature text must be the one the
// control's class declares for the event and the one of fn.
void InstallInstanceEventHandler(Control& control, const String& event, EventFunction fn, const String& signature);
// Binds fn to a menu command aimed at the control; fn answers whether it
// handled the command ("(  ) as Boolean").
void AddMenuHandler(Control& control, const String& command, EventFunction fn, const String& signature);

class RectControl : public Control {
  PLATFORM_CLASS(RectControl)
 public:
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetLeft(int32_t value);
  void SetTop(int32_t value);
  void SetWidth(int32_t value);
  void SetHeight(int32_t value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  const String& HelpTag() const { return helpTag_; }
  void SetHelpTag(const String& value);
  // Redraws the control.
  void Refresh(bool eraseBackground);

  // The user pressed or released the mouse on this control.
  void DeliverMouseDown(int32_t x, int32_t y);
  void DeliverMouseUp(int32_t x, int32_t y);

  // Gives a new peer everything the control holds.
  virtual void PushState();

 protected:
  void PushBounds();

 private:
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true, enabled_ = true;
  String helpTag_;
};

class TextEdit : public RectControl {
  PLATFORM_CLASS(TextEdit)
 public:
  const String& Text() const { return text_; }
  void SetText(const String& text);
  FontUnits TextUnit() const { return textUnit_; }
  void SetTextUnit(FontUnits unit);

 private:
  String text_;
  FontUnits textUnit_ = FontUnits::Default;
};

class TextField : public TextEdit {
  PLATFORM_CLASS(TextField)
};

class PushButton : public RectControl {
  PLATFORM_CLASS(PushButton)
 public:
  const String& Caption() const { return caption_; }
  void SetCaption(const String& caption);
  FontUnits TextUnit() const { return textUnit_; }
  void SetTextUnit(FontUnits unit);
  // The user pushed the button.
  void DeliverAction();

 private:
  String caption_;
  FontUnits textUnit_ = FontUnits::Default;
};

// The image well plug-in's entry behind ImageWell::SetImage.
void ImageWellImageSet(Object& self, std::span<const Value> args);

class ImageWell : public RectControl {
  PLATFORM_CLASS(ImageWell)
 public:
  const std::shared_ptr<Picture>& Image() const { return image_; }
  // Through the image well plug-in's entry "ImageWell.Image.Set".
  void SetImage(const std::shared_ptr<Picture>& picture);

 private:
  friend void ImageWellImageSet(Object&, std::span<const Value>);
  std::shared_ptr<Picture> image_;
};

class Separator : public RectControl {
  PLATFORM_CLASS(Separator)
};

class HTMLViewerPlugin : public RectControl {
  PLATFORM_CLASS(HTMLViewerPlugin)
 public:
  // Starts loading the URL, as it stands, through the plug-in's entry
  // "_HTMLViewerPlugin.LoadURL(url as String)".
  void LoadURL(const String& url);
};

class HTMLViewer : public HTMLViewerPlugin {
  PLATFORM_CLASS(HTMLViewer)
 public:
  // The viewer class's own Edit handlers: they leave the command unhandled.
  static bool EditClear_Action(HTMLViewer&) { return false; }
  static bool EditCopy_Action(HTMLViewer&) { return false; }
  static bool EditCut_Action(HTMLViewer&) { return false; }
  static bool EditPaste_Action(HTMLViewer&) { return false; }
  static bool EditSelectAll_Action(HTMLViewer&) { return false; }

  // --- Input from the web engine -----------------------------------------
  // A page asks for a new window: raises NewWindow and gives the viewer that
  // is to receive the request, or none.
  std::shared_ptr<HTMLViewer> DeliverNewWindow();
  // The viewer is about to load url: raises CancelLoad; true cancels.
  bool DeliverCancelLoad(const String& url);
  // A page asking for a new window with a known URL: NewWindow, then the
  // request goes to the returned viewer as a load of that viewer.
  void DeliverNewWindowRequest(const String& url);
  void DeliverDocumentComplete(const String& url);
  // An Edit command aimed at the viewer: its bound handler first; when that
  // leaves it unhandled, the viewer's own editing command.
  void DeliverEditCommand(const String& command);
};

// The history plug-in's operations, through "HTMLViewer.GoBackMBS" and
// "HTMLViewer.GoForwardMBS".
void GoBackMBS(HTMLViewer& viewer);
void GoForwardMBS(HTMLViewer& viewer);

}  // namespace platform
