// What the GTK backend's files share: the guard around every callback that
// calls into the framework, the window and control peers, pictures.
#pragma once

#include <gtk/gtk.h>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Backend.h"
#include "platform/Controls.h"
#include "platform/Window.h"
#include "platform/gtk/GObjectRef.h"

namespace platform::gtk {

// --- Callbacks -----------------------------------------------------------------
// No exception may unwind through GTK's C frames: a callback keeps the first
// one, ends the event loop, and RunEventLoop rethrows it once the loop has
// returned.
void KeepCallbackException(std::exception_ptr exception) noexcept;

// Runs f on behalf of a GTK callback; false when it raised (the exception is
// kept).
template <typename F>
bool Guarded(F&& f) noexcept {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    KeepCallbackException(std::current_exception());
    return false;
  }
}

// Destroys a widget that its owner has let go of. While a main loop runs, the
// web engine may still have work queued for a view (full screen leaves some)
// that it would do on a destroyed one when the loop turns again; so the
// widget is only hidden then, and destroyed once the event loop has returned
// and no loop runs.
void Dispose(GObjectRef<GtkWidget> widget);

// Handler ids connected on one object, disconnected together: a peer that
// goes away must not be called by the widget it leaves behind.
class SignalConnections {
 public:
  SignalConnections() = default;
  SignalConnections(const SignalConnections&) = delete;
  SignalConnections& operator=(const SignalConnections&) = delete;
  ~SignalConnections() { DisconnectAll(); }

  void Connect(gpointer instance, const char* signal, GCallback callback, gpointer data);
  // Runs after the signal's own handler, that is, only if it left the signal unhandled.
  void ConnectAfter(gpointer instance, const char* signal, GCallback callback, gpointer data);
  void DisconnectAll();

 private:
  std::vector<std::pair<GObjectRef<GObject>, gulong>> handlers_;
};

// --- Pictures ------------------------------------------------------------------
class GtkPicture : public Picture {
 public:
  explicit GtkPicture(GObjectRef<GdkPixbuf> pixbuf);
  GdkPixbuf* Pixbuf() const { return pixbuf_.get(); }

 private:
  GObjectRef<GdkPixbuf> pixbuf_;
};

// --- Windows -------------------------------------------------------------------
// A top-level window whose controls sit at their pixel positions in a
// GtkLayout: unlike a GtkFixed, the layout asks for no size of its own, so
// large controls never stop the window from shrinking.
//
// Full screen belongs to the page that asked for it, not to the window: while
// the window is full screen the framework keeps the window's own place and
// size, and the control that has the focus (the viewer whose page asked)
// covers the window alone.
class GtkWindowPeer : public WindowPeer {
 public:
  explicit GtkWindowPeer(Window& window);
  ~GtkWindowPeer() override;

  void SetTitle(const String& title) override;
  void Move(int32_t left, int32_t top) override;
  void Resize(int32_t width, int32_t height) override;
  void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) override;
  void SetResizeable(bool resizeable) override;
  void Show() override;

  Window& FrameworkWindow() const { return window_; }
  GtkLayout* Layout() const { return layout_; }

 private:
  struct Bounds {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool SameSize(const Bounds& other) const { return width == other.width && height == other.height; }
  };

  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer data);
  static gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
  void ApplyGeometryHints();
  Bounds CurrentBounds() const;
  void Report(Bounds bounds);
  void EnterFullscreen();
  void LeaveFullscreen();
  void CoverWithFullscreenControl(const Bounds& window);

  Window& window_;
  GObjectRef<GtkWidget> widget_;
  GtkLayout* layout_ = nullptr;  // owned by the window
  SignalConnections signals_;
  int32_t width_ = 1, height_ = 1;
  int32_t minWidth_ = 1, minHeight_ = 1, maxWidth_ = 32000, maxHeight_ = 32000;
  bool resizeable_ = true;
  // What the framework was last told, and before that at another size.
  Bounds reported_, reportedBefore_;
  bool sizeReportedSinceStateChange_ = false;
  bool fullscreen_ = false;
  // The control's widget that covers the window while it is full screen
  // (cleared by GLib if it goes), with the place and size it had.
  GtkWidget* fullscreenControl_ = nullptr;
  Bounds controlBefore_;
};

// --- Controls ------------------------------------------------------------------
// What every control's peer does: it places its widget in the window's layout
// and applies bounds, visibility, enabling and the help tag. A peer may make
// its widget late (the HTML viewer, the text field); until then it only keeps
// the values, and MakeWidget is called once the control is visible in a
// window on screen. Every control starts out visible until its stored
// properties say otherwise, so one that is visible while its window is not
// yet shown waits for the window: a control that stays hidden costs nothing.
class GtkControlPeer : public ControlPeer {
 public:
  explicit GtkControlPeer(GtkWindowPeer& window);
  ~GtkControlPeer() override;

  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void SetHelpTag(const String& text) override;
  void Refresh(bool eraseBackground) override;

 protected:
  // Puts the widget (a new, floating one) in the window with the kept state.
  void Attach(GtkWidget* widget);
  GtkWidget* Widget() const { return widget_.get(); }
  // For a peer that makes its widget late: makes it (and Attaches it).
  virtual void MakeWidget() {}
  // Connections on the widget or its children, undone before it is destroyed.
  SignalConnections& Signals() { return signals_; }

 private:
  void StopWaitingForWindow();
  static void OnWindowMapped(GtkWidget* layout, gpointer data);

  GtkLayout* layout_;  // cleared by GLib when the window's layout goes away
  // Not one of signals_: those hold their object, and the layout's going
  // away is what tells this peer that the window is gone.
  gulong windowMapHandler_ = 0;
  GObjectRef<GtkWidget> widget_;
  SignalConnections signals_;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = false, enabled_ = true;
  String helpTag_;
};

// Whether the widget is a control's. The window's layout may also hold a
// view that is no control: the one that takes a page's new window.
bool IsControlWidget(GtkWidget* widget);

class WebEngine;
// The web engine the HTML viewers share, made when the first view needs it.
std::shared_ptr<WebEngine> MakeWebEngine();
// Cancels the downloads still running, for a process that ends without its
// shut-down: each reports its failure and leaves nothing in Downloads.
void CutShortDownloads(WebEngine& engine);

// A peer for the control, by its kind.
std::unique_ptr<ControlPeer> MakeControlPeer(Control& control, GtkWindowPeer& window,
                                             const std::shared_ptr<WebEngine>& engine);
std::unique_ptr<ControlPeer> MakeHTMLViewerPeer(HTMLViewer& viewer, GtkWindowPeer& window,
                                                const std::shared_ptr<WebEngine>& engine);

}  // namespace platform::gtk
