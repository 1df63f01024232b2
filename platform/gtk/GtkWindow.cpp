// Top-level windows.
#include <algorithm>

#include "platform/gtk/GtkPeers.h"

namespace platform::gtk {

GtkWindowPeer::GtkWindowPeer(Window& window) : window_(window) {
  widget_ = GObjectRef<GtkWidget>::Sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* gtkWindow = GTK_WINDOW(widget_.get());
  // Left and Top are the content's position, both when the framework moves the
  // window and when the window reports where it is, so that a position read
  // back and set again does not creep by the height of the title bar.
  gtk_window_set_gravity(gtkWindow, GDK_GRAVITY_STATIC);

  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  layout_ = GTK_LAYOUT(layout);
  gtk_container_add(GTK_CONTAINER(gtkWindow), layout);
  gtk_widget_show(layout);

  signals_.Connect(gtkWindow, "configure-event", G_CALLBACK(OnConfigure), this);
  signals_.Connect(gtkWindow, "delete-event", G_CALLBACK(OnDelete), this);
  signals_.Connect(gtkWindow, "window-state-event", G_CALLBACK(OnWindowState), this);
  ApplyGeometryHints();
}

GtkWindowPeer::~GtkWindowPeer() {
  signals_.DisconnectAll();
  if (fullscreenControl_)
    g_object_remove_weak_pointer(G_OBJECT(fullscreenControl_), reinterpret_cast<gpointer*>(&fullscreenControl_));
  Dispose(std::move(widget_));
}

void GtkWindowPeer::SetTitle(const String& title) { gtk_window_set_title(GTK_WINDOW(widget_.get()), title.c_str()); }

// X keeps a window's position in 16 bits: a larger one would wrap around to
// some unrelated place.
void GtkWindowPeer::Move(int32_t left, int32_t top) {
  gtk_window_move(GTK_WINDOW(widget_.get()), std::clamp(left, INT16_MIN, INT16_MAX),
                  std::clamp(top, INT16_MIN, INT16_MAX));
}

void GtkWindowPeer::Resize(int32_t width, int32_t height) {
  // GTK refuses sizes below one pixel.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  if (!resizeable_) ApplyGeometryHints();
  gtk_window_resize(GTK_WINDOW(widget_.get()), width_, height_);
}

void GtkWindowPeer::SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
  minWidth_ = std::max(minWidth, 1);
  minHeight_ = std::max(minHeight, 1);
  maxWidth_ = std::max(maxWidth, minWidth_);
  maxHeight_ = std::max(maxHeight, minHeight_);
  ApplyGeometryHints();
}

void GtkWindowPeer::SetResizeable(bool resizeable) {
  resizeable_ = resizeable;
  ApplyGeometryHints();
}

void GtkWindowPeer::Show() { gtk_window_present(GTK_WINDOW(widget_.get())); }

// A fixed window is held at its size by equal minimum and maximum hints rather
// than by gtk_window_set_resizable(FALSE): GTK would shrink such a window to
// what its content asks for, which for the layout is nothing.
void GtkWindowPeer::ApplyGeometryHints() {
  GdkGeometry hints{};
  if (resizeable_) {
    hints.min_width = minWidth_;
    hints.min_height = minHeight_;
    hints.max_width = maxWidth_;
    hints.max_height = maxHeight_;
  } else {
    hints.min_width = hints.max_width = width_;
    hints.min_height = hints.max_height = height_;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(widget_.get()), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

GtkWindowPeer::Bounds GtkWindowPeer::CurrentBounds() const {
  gint left = 0, top = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(widget_.get()), &left, &top);
  gtk_window_get_size(GTK_WINDOW(widget_.get()), &width, &height);
  return {left, top, width, height};
}

// bounds is a copy: it may be one of the members this sets.
void GtkWindowPeer::Report(Bounds bounds) {
  if (!bounds.SameSize(reported_)) {
    reportedBefore_ = reported_;
    sizeReportedSinceStateChange_ = true;
  }
  reported_ = bounds;
  // Made fixed later, the window keeps the size it has now.
  width_ = std::max(bounds.width, 1);
  height_ = std::max(bounds.height, 1);
  Guarded([&] { window_.DeliverBounds(bounds.left, bounds.top, bounds.width, bounds.height); });
}

gboolean GtkWindowPeer::OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkWindowPeer*>(data);
  if (self->fullscreen_)
    self->CoverWithFullscreenControl(self->CurrentBounds());
  else
    self->Report(self->CurrentBounds());
  return FALSE;  // GTK still has to lay the window out
}

gboolean GtkWindowPeer::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<GtkWindowPeer*>(data);
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    if (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN)
      self->EnterFullscreen();
    else
      self->LeaveFullscreen();
  }
  // Focus comes and goes at any time; every other change of state is a step
  // of its own that the window's size may have taken.
  if (event->changed_mask & ~GDK_WINDOW_STATE_FOCUSED) self->sizeReportedSinceStateChange_ = false;
  return FALSE;
}

void GtkWindowPeer::EnterFullscreen() {
  fullscreen_ = true;
  // The window manager resizes a window before it marks it full screen, so
  // the framework may have been told the full-screen size already: it gets
  // back the bounds the window had before.
  const Bounds now = CurrentBounds();
  if (sizeReportedSinceStateChange_ && reported_.SameSize(now) && !reportedBefore_.SameSize(now) &&
      reportedBefore_.width > 0)
    Report(reportedBefore_);

  // The page's element fills its viewer, which fills the window. The viewer
  // whose page asked has the focus: it was clicked or typed in.
  GtkWidget* control = gtk_window_get_focus(GTK_WINDOW(widget_.get()));
  while (control && gtk_widget_get_parent(control) != GTK_WIDGET(layout_)) control = gtk_widget_get_parent(control);
  if (!control) return;
  gint left = 0, top = 0, width = 0, height = 0;
  gtk_container_child_get(GTK_CONTAINER(layout_), control, "x", &left, "y", &top, nullptr);
  gtk_widget_get_size_request(control, &width, &height);
  controlBefore_ = {left, top, width, height};
  fullscreenControl_ = control;
  g_object_add_weak_pointer(G_OBJECT(control), reinterpret_cast<gpointer*>(&fullscreenControl_));
  GList* children = gtk_container_get_children(GTK_CONTAINER(layout_));
  for (GList* child = children; child; child = child->next)
    if (child->data != control && IsControlWidget(GTK_WIDGET(child->data)))
      gtk_widget_set_child_visible(GTK_WIDGET(child->data), FALSE);
  g_list_free(children);
  CoverWithFullscreenControl(now);
}

void GtkWindowPeer::CoverWithFullscreenControl(const Bounds& window) {
  if (!fullscreenControl_) return;
  gtk_layout_move(layout_, fullscreenControl_, 0, 0);
  gtk_widget_set_size_request(fullscreenControl_, window.width, window.height);
}

void GtkWindowPeer::LeaveFullscreen() {
  fullscreen_ = false;
  if (fullscreenControl_) {
    g_object_remove_weak_pointer(G_OBJECT(fullscreenControl_), reinterpret_cast<gpointer*>(&fullscreenControl_));
    gtk_layout_move(layout_, fullscreenControl_, controlBefore_.left, controlBefore_.top);
    gtk_widget_set_size_request(fullscreenControl_, controlBefore_.width, controlBefore_.height);
    fullscreenControl_ = nullptr;
  }
  GList* children = gtk_container_get_children(GTK_CONTAINER(layout_));
  for (GList* child = children; child; child = child->next)
    if (IsControlWidget(GTK_WIDGET(child->data))) gtk_widget_set_child_visible(GTK_WIDGET(child->data), TRUE);
  g_list_free(children);
  // Where the window manager put the window back, if it did so before it
  // took the mark away.
  Report(CurrentBounds());
}

gboolean GtkWindowPeer::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowPeer*>(data);
  // A window that closes releases this peer, which destroys the GtkWindow;
  // GTK itself never does.
  Guarded([&] { self->window_.DeliverClose(); });
  return TRUE;
}

}  // namespace platform::gtk
