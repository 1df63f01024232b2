// The GTK backend: display, event loop, pictures, screens, the default
// browser and the error report.
#include "platform/gtk/GtkBackend.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <ranges>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Runtime.h"
#include "platform/gtk/GtkPeers.h"

namespace platform::gtk {

namespace {

struct LoopState {
  GMainLoop* loop = nullptr;  // the running event loop, if any
  bool quitRequested = false;
  std::exception_ptr pending;
  guint overdue = 0;  // ends the process if the loop is not left in time
  // Widgets let go of while a loop ran, hidden until no loop runs.
  std::vector<GObjectRef<GtkWidget>> disposed;
  WebEngine* engine = nullptr;  // the backend's, while it lives
};

LoopState& Loop() {
  static LoopState state;
  return state;
}

String Describe(std::exception_ptr exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception of unknown class";
  }
}

// How long the loop may take to return once asked to stop.
constexpr guint kQuitGraceMilliseconds = 500;

// A modal dialog's nested loop (GTK's gtk_dialog_run, say) keeps the event
// loop from returning until the dialog is answered, even once the loop has
// been told to stop. Every dialog is answered as if its window had been
// closed, which ends such a loop and lets its owner let go of it; a loop that
// still holds the program after a short grace ends the process. By then the
// windows have closed and saved what they keep, and the downloads still
// running are cut short here, as the shut-down would have done.
gboolean OnQuitOverdue(gpointer) {
  auto& state = Loop();
  std::cerr << "tesmora: a dialog held the program after it was asked to quit; it ends without waiting." << std::endl;
  if (state.pending) std::cerr << "tesmora: an exception was not handled: " << Describe(state.pending) << std::endl;
  if (state.engine) CutShortDownloads(*state.engine);
  _exit(state.pending ? 1 : ExitValue());
}

void StopOverdue() {
  if (auto& overdue = Loop().overdue) g_source_remove(std::exchange(overdue, 0));
}

// Also when the event loop has ended and only a dialog's loop runs, as the
// report of an unhandled exception's does.
void LeaveLoop() {
  auto& state = Loop();
  state.quitRequested = true;
  if (state.loop) g_main_loop_quit(state.loop);
  if (g_main_depth() == 0 || state.overdue) return;  // no loop to leave, or already leaving
  // Held, since answering one dialog may destroy another.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) g_object_ref(item->data);
  for (GList* item = toplevels; item; item = item->next)
    if (GTK_IS_DIALOG(item->data)) gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_DELETE_EVENT);
  g_list_free_full(toplevels, g_object_unref);
  state.overdue = g_timeout_add(kQuitGraceMilliseconds, OnQuitOverdue, nullptr);
}

// In the reverse order they were let go of: a window before its controls,
// which GTK destroys with it. A view destroyed before its window leaves a
// list node of the window's behind for each pop-up the engine showed on it
// (a form's validation bubble, say).
void DestroyDisposed() {
  auto disposed = std::move(Loop().disposed);
  for (auto& widget : disposed | std::views::reverse) gtk_widget_destroy(widget.get());
}

// SIGTERM, SIGINT and SIGHUP ask the open windows to close as the window
// manager's close button does, so that the program ends through its own Close
// handler. GLib turns each into a source of the main loop: nothing runs in the
// signal handler itself, and a signal that comes before the loop runs waits
// for it. One that finds no window to close ends the process as the signal
// would have. Once the program is on its way out (a quit asked for, an
// unhandled exception, or the event loop over, with the exception's report
// perhaps up), no window takes an event any more: a signal then only ends the
// dialogs that hold the program.
constexpr std::array<int, 3> kCloseSignals = {SIGTERM, SIGINT, SIGHUP};

gboolean OnCloseSignal(gpointer data) {
  auto& state = Loop();
  if (!state.loop || state.pending || state.quitRequested) {
    LeaveLoop();
    return G_SOURCE_CONTINUE;
  }
  bool anyOpen = false;
  Guarded([&] {
    auto windows = Windows();  // a copy: a window that closes leaves the list
    for (const auto& window : windows) {
      if (!window->IsOpen()) continue;
      anyOpen = true;
      window->DeliverClose();
    }
  });
  if (!anyOpen) {
    const int signal = GPOINTER_TO_INT(data);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return G_SOURCE_CONTINUE;
}

class Backend final : public platform::Backend {
 public:
  // The close signals stay caught until the process ends: removing GLib's
  // sources would give them back their default action, and a second SIGTERM
  // or Ctrl+C during the shut-down would then kill the program before it has
  // cut its downloads short. No loop runs by then, so they wait unheard.
  Backend() : engine_(MakeWebEngine()) {
    for (int signal : kCloseSignals) g_unix_signal_add(signal, OnCloseSignal, GINT_TO_POINTER(signal));
    Loop().engine = engine_.get();
  }
  ~Backend() override {
    StopOverdue();
    DestroyDisposed();
    Loop().engine = nullptr;
  }

  std::filesystem::path ExecutablePath() override {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) std::cerr << "tesmora: cannot find the running program: " << error.message() << std::endl;
    return path;
  }

  std::unique_ptr<WindowPeer> CreateWindowPeer(Window& window) override {
    return std::make_unique<GtkWindowPeer>(window);
  }

  std::unique_ptr<ControlPeer> CreateControlPeer(Control& control, WindowPeer& window) override {
    return MakeControlPeer(control, dynamic_cast<GtkWindowPeer&>(window), engine_);
  }

  std::shared_ptr<Picture> LoadPicture(const std::filesystem::path& file) override {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (error) g_error_free(error);
    if (!pixbuf) return nullptr;
    return std::make_shared<GtkPicture>(GObjectRef<GdkPixbuf>::Adopt(pixbuf));
  }

  void ScreenSize(int index, int32_t& width, int32_t& height) override {
    width = height = 0;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkMonitor* monitor = gdk_display_get_monitor(display, index);
    if (!monitor) return;
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    width = geometry.width;
    height = geometry.height;
  }

  void LaunchDefaultBrowser(const String& url) override {
    GObjectRef<GdkAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default())
      context = GObjectRef<GdkAppLaunchContext>::Adopt(gdk_display_get_app_launch_context(display));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), &error)) {
      std::cerr << "tesmora: cannot hand " << url << " to the default browser: "
                << (error ? error->message : "unknown error") << std::endl;
    }
    if (error) g_error_free(error);
  }

  void RunEventLoop() override {
    auto& state = Loop();
    if (!state.quitRequested && !state.pending) {
      GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
      GMainLoop* outer = std::exchange(state.loop, loop);
      g_main_loop_run(loop);
      state.loop = outer;
      g_main_loop_unref(loop);
      if (g_main_depth() == 0) {
        StopOverdue();
        DestroyDisposed();
      }
    }
    state.quitRequested = false;
    if (state.pending) std::rethrow_exception(std::exchange(state.pending, nullptr));
  }

  void QuitEventLoop() override { LeaveLoop(); }

  void ShowErrorMessage(const String& message) override {
    if (!gdk_display_get_default()) return;
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    StopOverdue();  // a close signal may have answered it
  }

 private:
  std::shared_ptr<WebEngine> engine_;
};

}  // namespace

void KeepCallbackException(std::exception_ptr exception) noexcept {
  auto& state = Loop();
  if (state.pending) {
    // Only the first one is reported by the framework; the others would be lost.
    std::cerr << "tesmora: a further exception while leaving the event loop: " << Describe(exception) << std::endl;
  } else {
    state.pending = exception;
  }
  LeaveLoop();
}

void Dispose(GObjectRef<GtkWidget> widget) {
  if (!widget) return;
  if (g_main_depth() == 0) {
    gtk_widget_destroy(widget.get());
    return;
  }
  gtk_widget_hide(widget.get());
  Loop().disposed.push_back(std::move(widget));
}

void SignalConnections::Connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
  gulong id = g_signal_connect(instance, signal, callback, data);
  handlers_.emplace_back(GObjectRef<GObject>::Ref(G_OBJECT(instance)), id);
}

void SignalConnections::ConnectAfter(gpointer instance, const char* signal, GCallback callback, gpointer data) {
  gulong id = g_signal_connect_after(instance, signal, callback, data);
  handlers_.emplace_back(GObjectRef<GObject>::Ref(G_OBJECT(instance)), id);
}

void SignalConnections::DisconnectAll() {
  for (auto& [object, id] : handlers_)
    if (g_signal_handler_is_connected(object.get(), id)) g_signal_handler_disconnect(object.get(), id);
  handlers_.clear();
}

GtkPicture::GtkPicture(GObjectRef<GdkPixbuf> pixbuf)
    : Picture(gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get())), pixbuf_(std::move(pixbuf)) {}

std::unique_ptr<platform::Backend> MakeBackend(int& argc, char**& argv) {
  // The window placement the framework asks for needs X11: Wayland lets no
  // program place its own windows.
  gdk_set_allowed_backends("x11,*");
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    String reason;
    if (display && *display)
      reason = String("the X display \"") + display + "\" does not answer";
    else if (wayland && *wayland)
      reason = String("the Wayland display \"") + wayland + "\" does not answer";
    else
      reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    throw UnsupportedOperationException("cannot open a display: " + reason);
  }
  return std::make_unique<Backend>();
}

}  // namespace platform::gtk
