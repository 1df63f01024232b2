/*
 * Holds the stored property strings of the main window's eight controls and builds those controls.
 * Each string is a chain of typed records, built once into a static map keyed by control name.
 * CreateControls0 creates each control, registers it under its name, applies its string through
 * SetProperties and installs its menu and event handlers. Every string opens with the same records
 * from Head, and after that each kind of control has its own fixed order.
 */
#include "browser/Pictures.h"
#include "browser/Window1.h"
#include "platform/Properties.h"

#include <map>

namespace tesmora {

using namespace platform;

namespace {

// What every control's stored properties begin with.
String Head(const char* name, int32_t left, int32_t top, int32_t width, int32_t height) {
  // Every control gets the same Index, INT32_MIN, the same four lock flags and TabPanelIndex 0;
  // only the name and the bounds vary.
  return StringRecord("Name", name) + Int32Record("Index", INT32_MIN) + Int32Record("Left", left) +
         Int32Record("Top", top) + Int32Record("Width", width) + Int32Record("Height", height) +
         BooleanRecord("LockLeft", true) + BooleanRecord("LockTop", true) + BooleanRecord("LockRight", false) +
         BooleanRecord("LockBottom", false) + Int32Record("TabPanelIndex", 0);
}

// Both HTML viewers use this order; HTMLViewer2 differs from HTMLViewer1 only in its bounds and in
// being stored invisible.
String ViewerProperties(const char* name, int32_t left, int32_t top, int32_t width, int32_t height, bool visible) {
  return Head(name, left, top, width, height) + StringRecord("InitialParent", "") + Int32Record("TabIndex", 0) +
         BooleanRecord("Visible", visible) + StringRecord("HelpTag", "") + BooleanRecord("AutoDeactivate", true) +
         BooleanRecord("Enabled", true);
}

// TextField1 sits at left 639, top 2 and is 334 by 28, stored invisible with empty Text;
// Event_Open later puts the site name into it.
String TextFieldProperties() {
  return Head("TextField1", 639, 2, 334, 28) + Int32Record("TabIndex", 3) + BooleanRecord("TabStop", true) +
         BooleanRecord("Border", true) + BooleanRecord("Password", false) + BooleanRecord("UseFocusRing", true) +
         ColorRecord("TextColor", {0, 0, 0}) + ColorRecord("BackColor", {255, 255, 255}) +
         BooleanRecord("Enabled", true) + StringRecord("Format", "") + BooleanRecord("Visible", false) +
         StringRecord("HelpTag", "") + BooleanRecord("AutoDeactivate", true) + StringRecord("TextFont", "System") +
         BooleanRecord("Bold", false) + BooleanRecord("Italic", false) + BooleanRecord("Underline", false) +
         StringRecord("CueText", "") + StringRecord("Text", "") + StringRecord("Mask", "") +
         BooleanRecord("ReadOnly", false) + Int32Record("LimitText", 0) + BooleanRecord("AcceptTabs", false) +
         Int32Record("Alignment", 0) + StringRecord("DataSource", "") + StringRecord("DataField", "") +
         StringRecord("InitialParent", "");
}

// PushButton5 is 25 by 19 at left 985, which is what Event_Resized gives it at the default width:
// 1020 - 35 = 985.
String PushButtonProperties() {
  return Head("PushButton5", 985, 7, 25, 19) + Int32Record("TabIndex", 5) + BooleanRecord("TabStop", false) +
         StringRecord("Caption", "?") + BooleanRecord("Default", false) + BooleanRecord("Cancel", false) +
         BooleanRecord("Enabled", true) + BooleanRecord("Visible", true) + StringRecord("HelpTag", "About this app") +
         BooleanRecord("AutoDeactivate", true) + Int32Record("ButtonStyle", 0) + StringRecord("TextFont", "System") +
         BooleanRecord("Bold", false) + BooleanRecord("Italic", false) + BooleanRecord("Underline", false) +
         StringRecord("InitialParent", "");
}

// Image wells and the separator share one order.
String PlainProperties(const char* name, int32_t left, int32_t top, int32_t width, int32_t height, int32_t tabIndex,
                       bool tabStop, bool autoDeactivate, const char* helpTag) {
  // Unlike the other builders, this one takes TabIndex, TabStop, AutoDeactivate and HelpTag from
  // the caller; the three image wells pass false for TabStop and AutoDeactivate, and the separator
  // passes true.
  return Head(name, left, top, width, height) + Int32Record("TabIndex", tabIndex) + BooleanRecord("TabStop", tabStop) +
         StringRecord("InitialParent", "") + BooleanRecord("Visible", true) + StringRecord("HelpTag", helpTag) +
         BooleanRecord("AutoDeactivate", autoDeactivate) + BooleanRecord("Enabled", true);
}

// Signature strings installed along with each handler; each one matches the handlers bound with
// it, for example MouseDown's two Int32 arguments and Boolean result.
const char* const kNoArguments = "(  )";
const char* const kMenuCommand = "(  ) as Boolean";
const char* const kMouseUp = "( Int32, Int32 )";
const char* const kMouseDown = "( Int32, Int32 ) as Boolean";

// Binds the five Edit menu commands to the viewer's own HTMLViewer actions; both viewers get the
// same set.
void BindEditCommands(Control& viewer) {
  AddMenuHandler(viewer, "EditClear", Handler(&HTMLViewer::EditClear_Action), kMenuCommand);
  AddMenuHandler(viewer, "EditCopy", Handler(&HTMLViewer::EditCopy_Action), kMenuCommand);
  AddMenuHandler(viewer, "EditCut", Handler(&HTMLViewer::EditCut_Action), kMenuCommand);
  AddMenuHandler(viewer, "EditPaste", Handler(&HTMLViewer::EditPaste_Action), kMenuCommand);
  AddMenuHandler(viewer, "EditSelectAll", Handler(&HTMLViewer::EditSelectAll_Action), kMenuCommand);
}

}  // namespace

// The map is built on the first call and kept for the life of the process, so the returned
// reference stays valid. A name not in the map raises OutOfBoundsException rather than returning
// an empty string.
const String& ControlProperties(std::string_view name) {
  static const std::map<std::string_view, String> table = {
      {"HTMLViewer1", ViewerProperties("HTMLViewer1", 0, 35, 789, 560, true)},
      {"TextField1", TextFieldProperties()},
      {"PushButton5", PushButtonProperties()},
      {"HTMLViewer2", ViewerProperties("HTMLViewer2", 974, 35, 36, 19, false)},
      {"buttonfront", PlainProperties("buttonfront", 35, 6, 27, 23, 7, false, false, "Show the next page")},
      {"buttonhome", PlainProperties("buttonhome", 68, 6, 28, 23, 8, false, false, "Go to the home page")},
      {"buttonback", PlainProperties("buttonback", 9, 6, 27, 23, 15, false, false, "Show the previous page")},
      {"Separator1", PlainProperties("Separator1", 0, 33, 221, 3, 16, true, true, "")},
  };
  auto found = table.find(name);
  if (found == table.end()) throw OutOfBoundsException("the main window has no control named " + String(name));
  return found->second;
}

// Controls are made in a fixed order: main viewer, text field, button, hidden viewer, three image
// wells, separator. Each one must be added by create before control or FindControl can find it by
// name.
void Window1::CreateControls0() {
  // Each control is registered first, then found again by its name for its
  // settings, its stored properties and its bindings.
  auto control = [this](const char* name) -> Control& { return Deref(GetControl(name), name); };
  // Each control's Constructor runs before the control is added under its name.
  auto create = [this](const char* name, std::shared_ptr<Control> made) {
    made->Constructor();
    AddControl(name, made);
  };

  create("HTMLViewer1", New<HTMLViewer>());
  SetProperties(control("HTMLViewer1"), ControlProperties("HTMLViewer1"));
  BindEditCommands(control("HTMLViewer1"));
  // The NewWindow handler returns HTMLViewer2, so a page that asks for a new window gets the
  // hidden viewer.
  InstallInstanceEventHandler(control("HTMLViewer1"), "NewWindow", Handler(&HTMLViewer1_NewWindow), "(  ) as HTMLViewer");
  InstallInstanceEventHandler(control("HTMLViewer1"), "DocumentComplete", Handler(&HTMLViewer1_DocumentComplete), "( String )");

  create("TextField1", New<TextField>());
  // The control is looked up as a TextField, and its text unit is set before the stored properties
  // are applied; PushButton5 uses the same order.
  FindControl<TextField>("TextField1")->SetTextUnit(FontUnits::Default);
  SetProperties(control("TextField1"), ControlProperties("TextField1"));

  create("PushButton5", New<PushButton>());
  FindControl<PushButton>("PushButton5")->SetTextUnit(FontUnits::Default);
  SetProperties(control("PushButton5"), ControlProperties("PushButton5"));
  InstallInstanceEventHandler(control("PushButton5"), "Action", Handler(&PushButton5_Action), kNoArguments);

  create("HTMLViewer2", New<HTMLViewer>());
  SetProperties(control("HTMLViewer2"), ControlProperties("HTMLViewer2"));
  BindEditCommands(control("HTMLViewer2"));
  // The CancelLoad handler passes each URL to ShowURL and returns true.
  InstallInstanceEventHandler(control("HTMLViewer2"), "CancelLoad", Handler(&HTMLViewer2_CancelLoad), "( String ) as Boolean");

  create("buttonfront", New<ImageWell>());
  // The picture comes from the bundle's Resources and is null when it could not be read; it is set
  // before the stored properties are applied.
  FindControl<ImageWell>("buttonfront")->SetImage(NavForwardButton2());
  SetProperties(control("buttonfront"), ControlProperties("buttonfront"));
  InstallInstanceEventHandler(control("buttonfront"), "MouseUp", Handler(&buttonfront_MouseUp), kMouseUp);
  InstallInstanceEventHandler(control("buttonfront"), "MouseDown", Handler(&buttonfront_MouseDown), kMouseDown);

  create("buttonhome", New<ImageWell>());
  FindControl<ImageWell>("buttonhome")->SetImage(ToolbarHomepageButton());
  SetProperties(control("buttonhome"), ControlProperties("buttonhome"));
  InstallInstanceEventHandler(control("buttonhome"), "MouseUp", Handler(&buttonhome_MouseUp), kMouseUp);
  InstallInstanceEventHandler(control("buttonhome"), "MouseDown", Handler(&buttonhome_MouseDown), kMouseDown);

  create("buttonback", New<ImageWell>());
  FindControl<ImageWell>("buttonback")->SetImage(NavBackButton());
  SetProperties(control("buttonback"), ControlProperties("buttonback"));
  InstallInstanceEventHandler(control("buttonback"), "MouseDown", Handler(&buttonback_MouseDown), kMouseDown);
  InstallInstanceEventHandler(control("buttonback"), "MouseUp", Handler(&buttonback_MouseUp), kMouseUp);

  create("Separator1", New<Separator>());
  // The separator gets only its stored properties: no image and no handlers.
  SetProperties(control("Separator1"), ControlProperties("Separator1"));
}

}  // namespace tesmora
