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
  ApplyGeometryHints();
}

GtkWindowPeer::~GtkWindowPeer() {
  signals_.DisconnectAll();
  gtk_widget_destroy(widget_.get());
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

gboolean GtkWindowPeer::OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<GtkWindowPeer*>(data);
  gint left = 0, top = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &left, &top);
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  // Made fixed later, the window keeps the size it has now.
  self->width_ = std::max(width, 1);
  self->height_ = std::max(height, 1);
  Guarded([&] { self->window_.DeliverBounds(left, top, width, height); });
  return FALSE;  // GTK still has to lay the window out
}

gboolean GtkWindowPeer::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowPeer*>(data);
  // A window that closes releases this peer, which destroys the GtkWindow;
  // GTK itself never does.
  Guarded([&] { self->window_.DeliverClose(); });
  return TRUE;
}

}  // namespace platform::gtk
