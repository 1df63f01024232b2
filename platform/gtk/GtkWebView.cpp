// HTML viewers on WebKitGTK: the shared web engine, the viewer's peer, and the
// carriers that find where a page's new window was going.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <list>
#include <string_view>
#include <utility>

#include "platform/Runtime.h"

#include "platform/gtk/GtkDownloads.h"
#include "platform/gtk/GtkPeers.h"

namespace platform::gtk {

namespace {

// How long a new window's carrier waits for the page to give it an address.
constexpr guint kCarrierLifetimeSeconds = 10;

String Subfolder(const gchar* base) { return String(base) + "/tesmora"; }

// Whether a new window's request names where it goes.
bool IsAddress(const String& url) { return !url.empty() && url != "about:blank"; }

// What the engine draws for a page outside it, as pop-ups of its own placed
// by the page's view: a form's validation bubble, a field's suggestions, the
// pickers of date and time fields.
constexpr auto kPopUpFeatures = std::to_array<std::string_view>(
    {"InteractiveFormValidation", "DataListElement", "InputTypeDate", "InputTypeDateTimeLocal", "InputTypeTime",
     "InputTypeMonth", "InputTypeWeek"});

// Settings with the choices every view shares: no GPU here, and compositing
// in hardware costs some 90 MB; pop-ups stay blocked as the engine has them
// by default.
GObjectRef<WebKitSettings> NewSettings() {
  auto settings = GObjectRef<WebKitSettings>::Adopt(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

void DisablePopUpFeatures(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::ranges::find(kPopUpFeatures, webkit_feature_get_identifier(feature)) != kPopUpFeatures.end())
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

}  // namespace

// A page's request for a new window gets a view of its own, the carrier: WebKit
// tells the address only when that view starts its first navigation. The
// carrier is never shown; that navigation goes to the viewer NewWindow named.
// Its page may still script it (window.open('') gives the page the new
// window), so the carrier answers everything else its page asks at once and
// puts nothing on screen.
struct Carrier {
  WebEngine* engine;
  GObjectRef<GtkWidget> view;
  std::weak_ptr<HTMLViewer> target;
  String opener;  // the address of the page that asked for it
  SignalConnections signals;
  guint timeout = 0;
  guint idle = 0;
  bool finished = false;
  bool printReported = false;

  ~Carrier() {
    if (timeout) g_source_remove(timeout);
    if (idle) g_source_remove(idle);
    signals.DisconnectAll();
    gtk_widget_destroy(view.get());
  }
};

// The web context and settings every viewer shares, so that the site's
// cookies and storage outlive the run, and the carriers in flight.
class WebEngine {
 public:
  ~WebEngine() { carriers_.clear(); }

  void CutShortDownloads() {
    if (downloads_) downloads_->CutShortAll();
  }

  GtkWidget* NewView() {
    return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Context(), "settings", Settings(), nullptr));
  }

  // The view to hand back from "create": made inside the handler and related
  // to the requesting view, as WebKit demands.
  // The request usually names the address already (WebKit would not even let
  // the carrier navigate to some, such as local files), and it goes on at
  // once; window.open('') names none, and the carrier waits for the script's.
  WebKitWebView* NewCarrier(WebKitWebView* related, std::weak_ptr<HTMLViewer> target, const String& url) {
    auto& carrier = carriers_.emplace_back(std::make_unique<Carrier>());
    carrier->engine = this;
    carrier->view = GObjectRef<GtkWidget>::Sink(
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", CarrierSettings(), nullptr)));
    carrier->target = std::move(target);
    const gchar* opener = webkit_web_view_get_uri(related);
    carrier->opener = opener ? opener : "a page";
    carrier->signals.Connect(carrier->view.get(), "decide-policy", G_CALLBACK(OnCarrierPolicy), carrier.get());
    carrier->signals.Connect(carrier->view.get(), "close", G_CALLBACK(OnCarrierClose), carrier.get());
    MakeInert(carrier.get());
    PutOutOfSight(carrier.get(), related);
    carrier->timeout = g_timeout_add_seconds(kCarrierLifetimeSeconds, OnCarrierTimeout, carrier.get());
    auto* view = WEBKIT_WEB_VIEW(carrier->view.get());
    if (IsAddress(url)) Route(carrier.get(), url);
    return view;
  }

 private:
  WebKitWebContext* Context() {
    if (!context_) {
      auto manager = GObjectRef<WebKitWebsiteDataManager>::Adopt(webkit_website_data_manager_new(
          "base-data-directory", Subfolder(g_get_user_data_dir()).c_str(), "base-cache-directory",
          Subfolder(g_get_user_cache_dir()).c_str(), nullptr));
      context_ = GObjectRef<WebKitWebContext>::Adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
      String cookies = Subfolder(g_get_user_data_dir()) + "/cookies.sqlite";
      webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                   cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
      downloads_ = std::make_unique<DownloadHandler>(context_.get());
    }
    return context_.get();
  }

  WebKitSettings* Settings() {
    if (!settings_) settings_ = NewSettings();
    return settings_.get();
  }

  // The carriers' own, without the engine's pop-ups: a carrier's would show
  // at the corner of the window it is mapped in, and its page can have them
  // drawn from script (a field's suggestions and pickers within the click
  // that opened it). Its forms then go unchecked, so that a submission goes
  // the way of any navigation of the carrier, as form.submit() always did;
  // its date and time fields are plain text.
  WebKitSettings* CarrierSettings() {
    if (!carrierSettings_) {
      carrierSettings_ = NewSettings();
      DisablePopUpFeatures(carrierSettings_.get());
    }
    return carrierSettings_.get();
  }

  // Sends the new window's address to the viewer NewWindow named, as a load
  // of that viewer: CancelLoad first, and the load itself when not cancelled.
  void Route(Carrier* carrier, const String& url) {
    auto target = carrier->target.lock();
    Retire(carrier);
    if (target)
      Guarded([&] {
        if (!target->DeliverCancelLoad(url)) target->LoadURL(url);
      });
  }

  // Destroys the carrier once the signal that finished it has returned.
  void Retire(Carrier* carrier) {
    carrier->finished = true;
    if (carrier->idle) return;
    carrier->idle = g_idle_add(OnCarrierIdle, carrier);
  }

  static gboolean OnCarrierPolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
    auto* carrier = static_cast<Carrier*>(data);
    if (carrier->finished) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    String url = uri ? uri : "";
    // window.open('') loads a blank page first; its script sets the address later.
    if (!IsAddress(url)) return FALSE;
    webkit_policy_decision_ignore(decision);
    carrier->engine->Route(carrier, url);
    return TRUE;
  }

  // What a view left to the engine would show (a print or file chooser
  // dialog, a script dialog drawn in a view no one sees, a notification...)
  // or make its page wait for.
  static void MakeInert(Carrier* carrier) {
    auto& signals = carrier->signals;
    gpointer view = carrier->view.get();
    signals.Connect(view, "print", G_CALLBACK(OnCarrierPrint), carrier);
    // Not kept: the dialog is answered as dismissed once the signal returns
    // (alert ends, confirm and beforeunload give false, prompt null).
    signals.Connect(view, "script-dialog", G_CALLBACK(gtk_true), nullptr);
    Answer<WebKitFileChooserRequest, webkit_file_chooser_request_cancel>(signals, view, "run-file-chooser");
    Answer<WebKitColorChooserRequest, webkit_color_chooser_request_cancel>(signals, view, "run-color-chooser");
    Answer<WebKitPermissionRequest, webkit_permission_request_deny>(signals, view, "permission-request");
    Answer<WebKitAuthenticationRequest, webkit_authentication_request_cancel>(signals, view, "authenticate");
    Answer<WebKitOptionMenu, webkit_option_menu_close>(signals, view, "show-option-menu");
    for (const char* signal : {"show-notification", "context-menu", "enter-fullscreen"})
      signals.Connect(view, signal, G_CALLBACK(gtk_true), nullptr);
  }

  // The engine holds a page's request for its location until the page is
  // visible, and one for a camera or microphone until it is in a window on
  // screen; only then does the carrier hear of it, to refuse it. So the
  // carrier is mapped in the window of the view it was made for, one pixel
  // left of and above its contents, where nothing of it shows: a window of
  // its own would be on screen, and the engine counts no offscreen window as
  // one. It never takes the keys, though its page may focus it, and plays no
  // sound; as no control, it stays mapped while a page is full screen.
  static void PutOutOfSight(Carrier* carrier, WebKitWebView* related) {
    GtkWidget* view = carrier->view.get();
    gtk_widget_set_can_focus(view, FALSE);
    webkit_web_view_set_is_muted(WEBKIT_WEB_VIEW(view), TRUE);
    GtkWidget* layout = gtk_widget_get_parent(GTK_WIDGET(related));
    if (!GTK_IS_LAYOUT(layout)) return;
    gtk_widget_set_size_request(view, 1, 1);
    gtk_layout_put(GTK_LAYOUT(layout), view, -1, -1);
    gtk_widget_show(view);
  }

  // Claims the signal's request, answering it with answer.
  template <typename Request, void (*answer)(Request*)>
  static void Answer(SignalConnections& signals, gpointer view, const char* signal) {
    signals.Connect(view, signal, G_CALLBACK(+[](WebKitWebView*, Request* request) -> gboolean {
                      answer(request);
                      return TRUE;
                    }), nullptr);
  }

  static gboolean OnCarrierPrint(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
    auto* carrier = static_cast<Carrier*>(data);
    if (!std::exchange(carrier->printReported, true))
      g_printerr("tesmora: a new window of %s asked to print; printing is not offered.\n", carrier->opener.c_str());
    return TRUE;
  }

  static void OnCarrierClose(WebKitWebView*, gpointer data) {
    auto* carrier = static_cast<Carrier*>(data);
    carrier->engine->Retire(carrier);
  }

  static gboolean OnCarrierTimeout(gpointer data) {
    auto* carrier = static_cast<Carrier*>(data);
    carrier->timeout = 0;
    carrier->engine->Retire(carrier);
    return G_SOURCE_REMOVE;
  }

  static gboolean OnCarrierIdle(gpointer data) {
    auto* carrier = static_cast<Carrier*>(data);
    carrier->idle = 0;
    carrier->engine->carriers_.remove_if([carrier](const auto& c) { return c.get() == carrier; });
    return G_SOURCE_REMOVE;
  }

  GObjectRef<WebKitWebContext> context_;
  GObjectRef<WebKitSettings> settings_;
  GObjectRef<WebKitSettings> carrierSettings_;
  std::list<std::unique_ptr<Carrier>> carriers_;
  // Last, so that it goes before the context: it stops the downloads still
  // running as the program quits.
  std::unique_ptr<DownloadHandler> downloads_;
};

std::shared_ptr<WebEngine> MakeWebEngine() { return std::make_shared<WebEngine>(); }

void CutShortDownloads(WebEngine& engine) { engine.CutShortDownloads(); }

namespace {

// The Edit command a key stands for in a viewer, if any.
const char* EditCommandForKey(const GdkEventKey* event) {
  const guint modifiers = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK |
                                          GDK_HYPER_MASK | GDK_META_MASK);
  const guint key = gdk_keyval_to_lower(event->keyval);
  if (modifiers == GDK_CONTROL_MASK) {
    switch (key) {
      case GDK_KEY_c: return "EditCopy";
      case GDK_KEY_x: return "EditCut";
      case GDK_KEY_v: return "EditPaste";
      case GDK_KEY_a: return "EditSelectAll";
      default: return nullptr;
    }
  }
  if (modifiers == 0 && (key == GDK_KEY_Delete || key == GDK_KEY_KP_Delete)) return "EditClear";
  return nullptr;
}

// The viewer's own editing command for an Edit command.
const char* EngineCommand(const String& command) {
  if (command == "EditCopy") return WEBKIT_EDITING_COMMAND_COPY;
  if (command == "EditCut") return WEBKIT_EDITING_COMMAND_CUT;
  if (command == "EditPaste") return WEBKIT_EDITING_COMMAND_PASTE;
  if (command == "EditSelectAll") return WEBKIT_EDITING_COMMAND_SELECT_ALL;
  // What the Delete key does: the selection, or else the character after the
  // caret ("Delete" would take the one before it).
  if (command == "EditClear") return "ForwardDelete";
  return nullptr;
}

// Whether the engine shows pages of the address's scheme itself: the web's,
// local files and those it makes pages of, among them its own viewer of PDF
// documents. A scheme registered with the web context belongs here too.
bool EngineShows(const gchar* url) {
  const char* scheme = g_uri_peek_scheme(url);
  if (!scheme) return true;  // not an address of any scheme: the engine's to refuse
  for (std::string_view shown : {"http", "https", "file", "data", "about", "blob", "resource", "webkit-pdfjs-viewer"})
    if (shown == scheme) return true;
  return false;
}

// The web view is made when the viewer is asked to load or is visible in a
// window on screen: a viewer that does neither (one that only takes
// new-window requests) has no view and starts no web process. The viewer's
// own navigations raise no CancelLoad: WebKit's policy decisions do not tell
// the page's loads from those of its frames.
class HTMLViewerPeer final : public GtkControlPeer {
 public:
  HTMLViewerPeer(HTMLViewer& viewer, GtkWindowPeer& window, std::shared_ptr<WebEngine> engine)
      : GtkControlPeer(window), viewer_(viewer), engine_(std::move(engine)) {}

  void LoadURL(const String& url) override {
    webkit_web_view_load_uri(View(), url.c_str());
  }

  void GoBack() override {
    if (auto* view = ExistingView(); view && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
  }

  void GoForward() override {
    if (auto* view = ExistingView(); view && webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
  }

  void PerformEditCommand(const String& command) override {
    auto* view = ExistingView();
    const char* engineCommand = EngineCommand(command);
    if (view && engineCommand) webkit_web_view_execute_editing_command(view, engineCommand);
  }

 private:
  WebKitWebView* ExistingView() const { return Widget() ? WEBKIT_WEB_VIEW(Widget()) : nullptr; }

  void MakeWidget() override { View(); }

  WebKitWebView* View() {
    if (!Widget()) {
      GtkWidget* view = engine_->NewView();
      Signals().Connect(view, "create", G_CALLBACK(OnCreate), this);
      Signals().Connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
      Signals().Connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
      Signals().Connect(view, "print", G_CALLBACK(OnPrint), this);
      Signals().Connect(view, "button-press-event", G_CALLBACK(OnUserInput), this);
      Signals().Connect(view, "key-press-event", G_CALLBACK(OnUserInput), this);
      Signals().ConnectAfter(view, "key-press-event", G_CALLBACK(OnUnhandledKeyPress), this);
      Signals().Connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
      Attach(view);
    }
    return ExistingView();
  }

  // One user action hands at most one address out of the viewer (a new
  // window or an address the engine cannot show): the engine lets one click
  // open any number of windows. A refusal is reported once per action.
  bool TakeUserAction(const gchar* what) {
    if (std::exchange(userAction_, false)) return true;
    if (!std::exchange(refusalReported_, true))
      g_printerr("tesmora: not handing on %s: the page has already handed on an address for this click or key, "
                 "or the user did nothing.\n", what);
    return false;
  }

  // A press of a button or key on the view is a user action. A key that the
  // page and the engine leave unhandled passes here twice (the engine sends it
  // on to the window): the second time it is no new action.
  static gboolean OnUserInput(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<HTMLViewerPeer*>(data);
    if (event->type == GDK_KEY_PRESS) {
      const auto key = std::make_pair(event->key.time, event->key.hardware_keycode);
      if (std::exchange(self->lastKey_, key) == key) return FALSE;
    } else if (event->type != GDK_BUTTON_PRESS) {
      return FALSE;
    }
    self->userAction_ = true;
    self->refusalReported_ = false;
    return FALSE;
  }

  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<HTMLViewerPeer*>(data);
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    String url = uri ? uri : "";
    if (!self->TakeUserAction(IsAddress(url) ? url.c_str() : "a new window")) return nullptr;
    // A view made for an address that goes nowhere would still run it
    // (javascript: does, in its opener's origin): the page gets no window,
    // and the request goes its usual way to be refused there.
    if (IsAddress(url) && !IsSafeForDefaultBrowser(url)) {
      Guarded([&] { self->viewer_.DeliverNewWindowRequest(url); });
      return nullptr;
    }
    auto engine = self->engine_;  // NewWindow may close the window and this peer
    std::shared_ptr<HTMLViewer> target;
    Guarded([&] { target = self->viewer_.DeliverNewWindow(); });
    if (!target) return nullptr;
    return GTK_WIDGET(engine->NewCarrier(view, target, url));
  }

  // A link opened with the middle button asks for a new window, as in any
  // browser. An address the engine cannot show at all (mailto:, say) would
  // replace the page with an error; it goes to the default browser's
  // allow-list instead. Either way the page stays.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool newWindow =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        webkit_navigation_action_get_mouse_button(action) == GDK_BUTTON_MIDDLE;
    if (!uri || (!newWindow && EngineShows(uri))) return FALSE;
    String url = uri;  // the decision goes with the navigation
    webkit_policy_decision_ignore(decision);
    auto* self = static_cast<HTMLViewerPeer*>(data);
    if (!self->TakeUserAction(url.c_str())) return TRUE;
    // NewWindow may close the window and this peer.
    Guarded([&] { newWindow ? self->viewer_.DeliverNewWindowRequest(url) : ShowURL(url); });
    return TRUE;
  }

  // A print dialog is modal: one after another, a page could keep the window
  // from ever closing. Printing is not offered; said once per page.
  static gboolean OnPrint(WebKitWebView* view, WebKitPrintOperation*, gpointer data) {
    auto* self = static_cast<HTMLViewerPeer*>(data);
    if (!std::exchange(self->printReported_, true)) {
      const gchar* uri = webkit_web_view_get_uri(view);
      g_printerr("tesmora: %s asked to print; printing is not offered.\n", uri ? uri : "the page");
    }
    return TRUE;
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<HTMLViewerPeer*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) self->printReported_ = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    String url = uri ? uri : "";
    Guarded([&] { self->viewer_.DeliverDocumentComplete(url); });
  }

  // The page goes blank when its process ends; say why rather than nothing.
  static void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    const gchar* uri = webkit_web_view_get_uri(view);
    g_printerr("The web process showing %s ended: %s.\n", uri ? uri : "the page",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used more memory than allowed" : "it crashed");
  }

  // Every key goes to the page first, and the engine does its own editing
  // for the keys the page leaves alone. A key that both leave unhandled comes
  // back from the engine to the window and reaches this handler: an Edit
  // key then becomes an Edit command of the viewer.
  static gboolean OnUnhandledKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    const char* command = EditCommandForKey(event);
    if (!command) return FALSE;
    auto* self = static_cast<HTMLViewerPeer*>(data);
    Guarded([&] { self->viewer_.DeliverEditCommand(command); });
    return TRUE;
  }

  HTMLViewer& viewer_;
  std::shared_ptr<WebEngine> engine_;
  bool userAction_ = false;       // a press on the view since the last address handed on
  bool refusalReported_ = false;  // since that press
  bool printReported_ = false;    // for the page shown
  std::pair<guint32, guint16> lastKey_{};  // time and key of the last key press
};

}  // namespace

std::unique_ptr<ControlPeer> MakeHTMLViewerPeer(HTMLViewer& viewer, GtkWindowPeer& window,
                                                const std::shared_ptr<WebEngine>& engine) {
  return std::make_unique<HTMLViewerPeer>(viewer, window, engine);
}

}  // namespace platform::gtk
