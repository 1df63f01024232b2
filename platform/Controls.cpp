/*
 * Gives each control class its ClassInfo: its name, base class, stored properties with the setters
 * that apply them, and the events it declares with their signature text. Handlers are checked
 * against those declarations and then stored as bindings on the control, which RaiseEvent and
 * RaiseMenuCommand look up by kind and name. Each setter stores the value first and forwards it to
 * the peer only when one exists, so a control without a peer still keeps its state.
 * ImageWell::SetImage, HTMLViewerPlugin::LoadURL and the history operations reach the peer through
 * entries that InitPluginClasses registers under the same strings.
 */
#include "platform/Controls.h"

#include <algorithm>
#include <array>

#include "platform/Runtime.h"
#include "platform/Strings.h"
#include "platform/Window.h"

namespace platform {

namespace {

using T = PropertyType;

// Adapts a member setter of C to the uniform (Object&, PropertyValue) form a property entry takes;
// the object is cast to C unchecked, so the entry must only be used on a C.
template <typename C, void (C::*set)(int32_t)>
void Int32Setter(Object& o, const PropertyValue& v) {
  (static_cast<C&>(o).*set)(v.AsInt32());
}
template <typename C, void (C::*set)(bool)>
void BooleanSetter(Object& o, const PropertyValue& v) {
  (static_cast<C&>(o).*set)(v.AsBoolean());
}
template <typename C, void (C::*set)(const String&)>
void StringSetter(Object& o, const PropertyValue& v) {
  (static_cast<C&>(o).*set)(v.AsString());
}

// Compared as text, spaces included, by InstallInstanceEventHandler and AddMenuHandler, so "(  )"
// with two spaces and "( )" are different signatures.
const char* const kMouseSignature = "( Int32, Int32 )";
const char* const kMouseDownSignature = "( Int32, Int32 ) as Boolean";
const char* const kMenuSignature = "(  ) as Boolean";

// Unchecked cast: these entries assume self is a Control. The peer can be null, and every caller
// checks before use.
ControlPeer* PeerOf(Object& self) { return static_cast<Control&>(self).Peer(); }

// args must hold at least one value and its first must be a String; std::get throws
// std::bad_variant_access for any other alternative.
void LoadURLEntry(Object& self, std::span<const Value> args) {
  if (auto* peer = PeerOf(self)) peer->LoadURL(std::get<String>(args[0]));
}

void GoBackEntry(Object& self, std::span<const Value>) {
  if (auto* peer = PeerOf(self)) peer->GoBack();
}

void GoForwardEntry(Object& self, std::span<const Value>) {
  if (auto* peer = PeerOf(self)) peer->GoForward();
}

}  // namespace

// The image is stored before the peer is told, so Image() reflects it even when no peer exists. A
// null object clears the image.
void ImageWellImageSet(Object& self, std::span<const Value> args) {
  auto& well = static_cast<ImageWell&>(self);
  const auto& object = std::get<std::shared_ptr<Object>>(args[0]);
  well.image_ = object ? Cast<Picture>(object) : nullptr;
  if (auto* peer = well.Peer()) peer->SetImage(well.image_);
}

// Each name must match, character for character, the string its caller passes to CallPluginEntry
// below.
void InitPluginClasses() {
  ProvidePluginEntry("ImageWell.Image.Set", ImageWellImageSet);
  ProvidePluginEntry("_HTMLViewerPlugin.LoadURL(url as String)", LoadURLEntry);
  ProvidePluginEntry("HTMLViewer.GoBackMBS", GoBackEntry);
  ProvidePluginEntry("HTMLViewer.GoForwardMBS", GoForwardEntry);
}

// --- Control ------------------------------------------------------------------

const ClassInfo& Control::StaticClass() {
  // The root of the control classes (no base). Entries with a null setter, such as Index, are
  // declared but have no setter here.
  static const ClassInfo info{"Control",
                              nullptr,
                              {
                                  {"Name", T::String, StringSetter<Control, &Control::SetName>},
                                  {"Index", T::Int32, nullptr},
                              },
                              {}};
  return info;
}

// A linear scan in binding order. Bind keeps at most one binding per kind and name, so the first
// match is the only one.
const Binding* Control::FindBinding(Binding::Kind kind, const String& name) const {
  for (const Binding& binding : bindings_)
    if (binding.kind == kind && binding.name == name) return &binding;
  return nullptr;
}

// Rebinding replaces the function in place, which keeps Bindings() in first-bound order. An event
// and a menu command with the same name are separate bindings because the kind is part of the key.
void Control::Bind(Binding::Kind kind, const String& name, const String& signature, EventFunction fn) {
  Binding binding{kind, name, signature, std::move(fn)};
  auto bound = std::find_if(bindings_.begin(), bindings_.end(),
                            [&](const Binding& held) { return held.kind == kind && held.name == name; });
  if (bound != bindings_.end())
    *bound = std::move(binding);
  else
    bindings_.push_back(std::move(binding));
}

// An unbound event returns an empty Value, so callers must test the alternative before reading a
// result.
Value Control::RaiseEvent(const String& event, std::span<const Value> args) {
  const Binding* binding = FindBinding(Binding::Kind::Event, event);
  if (!binding) return Value{};
  return binding->function.call(*this, args);
}

bool Control::RaiseMenuCommand(const String& command) {
  const Binding* binding = FindBinding(Binding::Kind::MenuCommand, command);
  if (!binding) return false;
  Value handled = binding->function.call(*this, {});
  // Only a bool true counts as handled; a handler returning any other type, or nothing, leaves the
  // command unhandled.
  return std::holds_alternative<bool>(handled) && std::get<bool>(handled);
}

void InstallInstanceEventHandler(Control& control, const String& event, EventFunction fn, const String& signature) {
  // The binding is stored under declared->name, the event as the class declares it, and RaiseEvent
  // must later use that same spelling.
  const EventDeclaration* declared = control.Class().FindEvent(event);
  if (!declared)
    throw UnsupportedOperationException(String("a ") + control.Class().name + " has no event named " + event);
  // All three texts must agree: the caller's declared signature, fn's own, and the class's. A
  // MouseDown handler declared "( Int32, Int32 )" is rejected because the class declares "( Int32,
  // Int32 ) as Boolean".
  if (signature != declared->signature || fn.signature != signature)
    throw UnsupportedOperationException("the handler of " + control.Name() + "." + declared->name + " is declared \"" +
                                        signature + "\" and takes \"" + fn.signature + "\", but the event is \"" +
                                        declared->signature + "\"");
  control.Bind(Binding::Kind::Event, declared->name, signature, std::move(fn));
}

void AddMenuHandler(Control& control, const String& command, EventFunction fn, const String& signature) {
  // The command name itself is not checked against anything; only the signature is, so any command
  // string can be bound.
  if (signature != kMenuSignature || fn.signature != kMenuSignature)
    throw UnsupportedOperationException("the menu handler of " + control.Name() + " for " + command +
                                        " must be \"(  ) as Boolean\"");
  control.Bind(Binding::Kind::MenuCommand, command, signature, std::move(fn));
}

// --- RectControl --------------------------------------------------------------

const ClassInfo& RectControl::StaticClass() {
  using C = RectControl;
  // Inherits Name and Index from Control. MouseDown's handler returns a Boolean, while MouseUp and
  // MouseDrag return nothing.
  static const ClassInfo info{"RectControl",
                              &Control::StaticClass(),
                              {
                                  {"Left", T::Int32, Int32Setter<C, &C::SetLeft>},
                                  {"Top", T::Int32, Int32Setter<C, &C::SetTop>},
                                  {"Width", T::Int32, Int32Setter<C, &C::SetWidth>},
                                  {"Height", T::Int32, Int32Setter<C, &C::SetHeight>},
                                  {"LockLeft", T::Boolean, nullptr},
                                  {"LockTop", T::Boolean, nullptr},
                                  {"LockRight", T::Boolean, nullptr},
                                  {"LockBottom", T::Boolean, nullptr},
                                  {"TabPanelIndex", T::Int32, nullptr},
                                  {"InitialParent", T::String, nullptr},
                                  {"TabIndex", T::Int32, nullptr},
                                  {"TabStop", T::Boolean, nullptr},
                                  {"Visible", T::Boolean, BooleanSetter<C, &C::SetVisible>},
                                  {"HelpTag", T::String, StringSetter<C, &C::SetHelpTag>},
                                  {"AutoDeactivate", T::Boolean, nullptr},
                                  {"Enabled", T::Boolean, BooleanSetter<C, &C::SetEnabled>},
                              },
                              {
                                  {"MouseDown", kMouseDownSignature},
                                  {"MouseUp", kMouseSignature},
                                  {"MouseDrag", kMouseSignature},
                              }};
  return info;
}

// All four bounds go to the peer together, even when only one of them changed.
void RectControl::PushBounds() {
  if (auto* peer = Peer()) peer->SetBounds(left_, top_, width_, height_);
}

// Sends every value RectControl holds in one go, for a peer created after properties were set.
// Without a peer it does nothing. Subclass state such as text or caption is not sent here.
void RectControl::PushState() {
  auto* peer = Peer();
  if (!peer) return;
  peer->SetBounds(left_, top_, width_, height_);
  peer->SetVisible(visible_);
  peer->SetEnabled(enabled_);
  peer->SetHelpTag(helpTag_);
}

// The comma operator stores the value first, then pushes the bounds.
void RectControl::SetLeft(int32_t value) { left_ = value, PushBounds(); }
void RectControl::SetTop(int32_t value) { top_ = value, PushBounds(); }
void RectControl::SetWidth(int32_t value) { width_ = value, PushBounds(); }
void RectControl::SetHeight(int32_t value) { height_ = value, PushBounds(); }

void RectControl::SetVisible(bool value) {
  visible_ = value;
  if (auto* peer = Peer()) peer->SetVisible(value);
}

void RectControl::SetEnabled(bool value) {
  enabled_ = value;
  if (auto* peer = Peer()) peer->SetEnabled(value);
}

void RectControl::SetHelpTag(const String& value) {
  helpTag_ = value;
  if (auto* peer = Peer()) peer->SetHelpTag(value);
}

void RectControl::Refresh(bool eraseBackground) {
  if (auto* peer = Peer()) peer->Refresh(eraseBackground);
}

// The window receives the control itself on mouse down, but only the coordinates on mouse up.
// Without a parent window the input is dropped.
void RectControl::DeliverMouseDown(int32_t x, int32_t y) {
  if (auto* window = ParentWindow()) window->DeliverMouseDown(*this, x, y);
}

void RectControl::DeliverMouseUp(int32_t x, int32_t y) {
  if (auto* window = ParentWindow()) window->DeliverMouseUp(x, y);
}

// --- Text controls --------------------------------------------------------------

const ClassInfo& TextEdit::StaticClass() {
  // Inherits the RectControl properties and events. TextChange takes no arguments and returns
  // nothing.
  static const ClassInfo info{"TextEdit",
                              &RectControl::StaticClass(),
                              {
                                  {"Border", T::Boolean, nullptr},
                                  {"Password", T::Boolean, nullptr},
                                  {"UseFocusRing", T::Boolean, nullptr},
                                  {"TextColor", T::Color, nullptr},
                                  {"BackColor", T::Color, nullptr},
                                  {"Format", T::String, nullptr},
                                  {"TextFont", T::String, nullptr},
                                  {"Bold", T::Boolean, nullptr},
                                  {"Italic", T::Boolean, nullptr},
                                  {"Underline", T::Boolean, nullptr},
                                  {"CueText", T::String, nullptr},
                                  {"Text", T::String, StringSetter<TextEdit, &TextEdit::SetText>},
                                  {"Mask", T::String, nullptr},
                                  {"ReadOnly", T::Boolean, nullptr},
                                  {"LimitText", T::Int32, nullptr},
                                  {"AcceptTabs", T::Boolean, nullptr},
                                  {"Alignment", T::Int32, nullptr},
                                  {"DataSource", T::String, nullptr},
                                  {"DataField", T::String, nullptr},
                              },
                              {{"TextChange", "(  )"}}};
  return info;
}

void TextEdit::SetText(const String& text) {
  text_ = text;
  if (auto* peer = Peer()) peer->SetText(text_);
}

void TextEdit::SetTextUnit(FontUnits unit) {
  textUnit_ = unit;
  if (auto* peer = Peer()) peer->SetTextUnit(textUnit_);
}

const ClassInfo& TextField::StaticClass() {
  // Adds no properties or events of its own to TextEdit's.
  static const ClassInfo info{"TextField", &TextEdit::StaticClass(), {}, {}};
  return info;
}

// --- PushButton -------------------------------------------------------------------

const ClassInfo& PushButton::StaticClass() {
  static const ClassInfo info{"PushButton",
                              &RectControl::StaticClass(),
                              {
                                  {"Caption", T::String, StringSetter<PushButton, &PushButton::SetCaption>},
                                  {"Default", T::Boolean, nullptr},
                                  {"Cancel", T::Boolean, nullptr},
                                  {"ButtonStyle", T::Int32, nullptr},
                                  {"TextFont", T::String, nullptr},
                                  {"Bold", T::Boolean, nullptr},
                                  {"Italic", T::Boolean, nullptr},
                                  {"Underline", T::Boolean, nullptr},
                              },
                              {{"Action", "(  )"}}};
  return info;
}

void PushButton::SetCaption(const String& caption) {
  caption_ = caption;
  if (auto* peer = Peer()) peer->SetCaption(caption_);
}

void PushButton::SetTextUnit(FontUnits unit) {
  textUnit_ = unit;
  if (auto* peer = Peer()) peer->SetTextUnit(textUnit_);
}

// The handler's result, if any, is ignored; an unbound Action does nothing.
void PushButton::DeliverAction() { RaiseEvent("Action"); }

// --- ImageWell, Separator -----------------------------------------------------------

const ClassInfo& ImageWell::StaticClass() {
  static const ClassInfo info{"ImageWell", &RectControl::StaticClass(), {}, {}};
  return info;
}

void ImageWell::SetImage(const std::shared_ptr<Picture>& picture) {
  // image_ is not set here; it is set by the registered entry ImageWellImageSet. The picture is
  // upcast to Object to travel as a Value.
  CallPluginEntry("ImageWell.Image.Set", *this, std::array<Value, 1>{Value(std::shared_ptr<Object>(picture))});
}

const ClassInfo& Separator::StaticClass() {
  static const ClassInfo info{"Separator", &RectControl::StaticClass(), {}, {}};
  return info;
}

// --- HTML viewer ------------------------------------------------------------------------

const ClassInfo& HTMLViewerPlugin::StaticClass() {
  static const ClassInfo info{"HTMLViewerPlugin", &RectControl::StaticClass(), {}, {}};
  return info;
}

void HTMLViewerPlugin::LoadURL(const String& url) {
  // The URL is passed on unchanged; the registered entry forwards it to the peer when there is
  // one.
  CallPluginEntry("_HTMLViewerPlugin.LoadURL(url as String)", *this, std::array<Value, 1>{Value(url)});
}

const ClassInfo& HTMLViewer::StaticClass() {
  static const ClassInfo info{"HTMLViewer",
                              &HTMLViewerPlugin::StaticClass(),
                              {},
                              {
                                  {"NewWindow", "(  ) as HTMLViewer"},
                                  {"CancelLoad", "( String ) as Boolean"},
                                  {"DocumentComplete", "( String )"},
                              }};
  return info;
}

// A handler result that is not an object, or is a null object, gives no viewer; otherwise the
// result is whatever Cast<HTMLViewer> makes of it.
std::shared_ptr<HTMLViewer> HTMLViewer::DeliverNewWindow() {
  Value target = RaiseEvent("NewWindow");
  if (!std::holds_alternative<std::shared_ptr<Object>>(target)) return nullptr;
  const auto& object = std::get<std::shared_ptr<Object>>(target);
  return object ? Cast<HTMLViewer>(object) : nullptr;
}

bool HTMLViewer::DeliverCancelLoad(const String& url) {
  Value cancel = RaiseEvent("CancelLoad", std::array<Value, 1>{Value(url)});
  // Only a bool true cancels; no handler, or a non-bool result, lets the load proceed.
  return std::holds_alternative<bool>(cancel) && std::get<bool>(cancel);
}

// The order matters: NewWindow is raised on this viewer, but CancelLoad is raised on the target,
// and only the target loads. With no target, or a cancel, nothing is loaded.
void HTMLViewer::DeliverNewWindowRequest(const String& url) {
  auto target = DeliverNewWindow();
  if (target && !target->DeliverCancelLoad(url)) target->LoadURL(url);
}

void HTMLViewer::DeliverDocumentComplete(const String& url) {
  RaiseEvent("DocumentComplete", std::array<Value, 1>{Value(url)});
}

// A bound handler returning true stops the command; otherwise the peer's own editing runs, if
// there is a peer.
void HTMLViewer::DeliverEditCommand(const String& command) {
  if (RaiseMenuCommand(command)) return;
  if (auto* peer = Peer()) peer->PerformEditCommand(command);
}

// Neither history operation passes any arguments to its entry.
void GoBackMBS(HTMLViewer& viewer) { CallPluginEntry("HTMLViewer.GoBackMBS", viewer, {}); }
void GoForwardMBS(HTMLViewer& viewer) { CallPluginEntry("HTMLViewer.GoForwardMBS", viewer, {}); }

}  // namespace platform
