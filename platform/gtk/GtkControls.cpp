// Controls other than the HTML viewer, and what every control's peer shares.
#include <algorithm>

#include "platform/gtk/GtkPeers.h"

namespace platform::gtk {

namespace {

// Marks a control's widget (IsControlWidget).
constexpr char kControlWidget[] = "tesmora-control";

// The framework's controls are laid out to the pixel, often smaller than the
// theme's defaults (a "?" button of 25 x 19, a field of 22 pixels high): let
// them shrink to the size they are given.
GtkCssProvider* CompactStyle() {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "button { padding: 0 2px; min-height: 0; min-width: 0; font-size: 10px; }\n"
                                    "entry { padding: 0 4px; min-height: 0; min-width: 0; }\n",
                                    -1, nullptr);
    return css;
  }();
  return provider;
}

void UseCompactStyle(GtkWidget* widget) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(CompactStyle()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// An image well: a picture that reports presses and releases of the primary
// button. The release goes wherever the pointer is: GTK's implicit grab sends
// it to the widget that had the press.
class ImageWellPeer final : public GtkControlPeer {
 public:
  ImageWellPeer(ImageWell& control, GtkWindowPeer& window) : GtkControlPeer(window), control_(control) {
    GtkWidget* box = gtk_event_box_new();
    // Input only: the picture shows on the window's background.
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    image_ = gtk_image_new();
    gtk_container_add(GTK_CONTAINER(box), image_);
    gtk_widget_show(image_);
    Signals().Connect(box, "button-press-event", G_CALLBACK(OnPress), this);
    Signals().Connect(box, "button-release-event", G_CALLBACK(OnRelease), this);
    Attach(box);
  }

  void SetImage(const std::shared_ptr<Picture>& picture) override {
    auto* gtkPicture = dynamic_cast<GtkPicture*>(picture.get());
    if (gtkPicture)
      gtk_image_set_from_pixbuf(GTK_IMAGE(image_), gtkPicture->Pixbuf());
    else
      gtk_image_clear(GTK_IMAGE(image_));
  }

 private:
  static gboolean OnPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    // A double click also sends GDK_2BUTTON_PRESS after its two presses.
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto& control = static_cast<ImageWellPeer*>(data)->control_;
    auto x = static_cast<int32_t>(event->x), y = static_cast<int32_t>(event->y);
    Guarded([&] {
      if (Window* window = control.ParentWindow()) window->DeliverMouseDown(control, x, y);
    });
    return TRUE;
  }

  static gboolean OnRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto& control = static_cast<ImageWellPeer*>(data)->control_;
    auto x = static_cast<int32_t>(event->x), y = static_cast<int32_t>(event->y);
    Guarded([&] {
      if (Window* window = control.ParentWindow()) window->DeliverMouseUp(x, y);
    });
    return TRUE;
  }

  ImageWell& control_;
  GtkWidget* image_;  // owned by the event box
};

class PushButtonPeer final : public GtkControlPeer {
 public:
  PushButtonPeer(PushButton& control, GtkWindowPeer& window) : GtkControlPeer(window), control_(control) {
    GtkWidget* button = gtk_button_new_with_label(control.Caption().c_str());
    UseCompactStyle(button);
    Signals().Connect(button, "clicked", G_CALLBACK(OnClicked), this);
    Attach(button);
  }

  void SetCaption(const String& caption) override { gtk_button_set_label(GTK_BUTTON(Widget()), caption.c_str()); }

 private:
  static void OnClicked(GtkButton*, gpointer data) {
    auto& control = static_cast<PushButtonPeer*>(data)->control_;
    Guarded([&] { control.DeliverAction(); });
  }

  PushButton& control_;
};

// The main window's field only holds the site name and is never shown: its
// entry is made late, with the text the control has by then.
class TextFieldPeer final : public GtkControlPeer {
 public:
  TextFieldPeer(TextEdit& control, GtkWindowPeer& window) : GtkControlPeer(window), control_(control) {}

  void SetText(const String& text) override {
    if (Widget()) gtk_entry_set_text(GTK_ENTRY(Widget()), text.c_str());
  }

 private:
  void MakeWidget() override {
    GtkWidget* entry = gtk_entry_new();
    // No minimum width from the character count: the field takes its bounds.
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 0);
    gtk_entry_set_text(GTK_ENTRY(entry), control_.Text().c_str());
    UseCompactStyle(entry);
    Attach(entry);
  }

  TextEdit& control_;
};

class SeparatorPeer final : public GtkControlPeer {
 public:
  explicit SeparatorPeer(GtkWindowPeer& window) : GtkControlPeer(window) {
    Attach(gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
  }
};

// A control with nothing to show.
class PlainPeer final : public ControlPeer {
 public:
  void SetBounds(int32_t, int32_t, int32_t, int32_t) override {}
  void SetVisible(bool) override {}
  void SetEnabled(bool) override {}
  void SetHelpTag(const String&) override {}
};

}  // namespace

GtkControlPeer::GtkControlPeer(GtkWindowPeer& window) : layout_(window.Layout()) {
  g_object_add_weak_pointer(G_OBJECT(layout_), reinterpret_cast<gpointer*>(&layout_));
}

GtkControlPeer::~GtkControlPeer() {
  StopWaitingForWindow();
  signals_.DisconnectAll();
  Dispose(std::move(widget_));
  if (layout_) g_object_remove_weak_pointer(G_OBJECT(layout_), reinterpret_cast<gpointer*>(&layout_));
}

bool IsControlWidget(GtkWidget* widget) { return g_object_get_data(G_OBJECT(widget), kControlWidget) != nullptr; }

void GtkControlPeer::Attach(GtkWidget* widget) {
  widget_ = GObjectRef<GtkWidget>::Sink(widget);
  g_object_set_data(G_OBJECT(widget), kControlWidget, this);
  // Shown and hidden only through SetVisible, whatever shows the window.
  gtk_widget_set_no_show_all(widget, TRUE);
  gtk_widget_set_sensitive(widget, enabled_);
  gtk_widget_set_tooltip_text(widget, helpTag_.empty() ? nullptr : helpTag_.c_str());
  if (layout_) gtk_layout_put(layout_, widget, left_, top_);
  gtk_widget_set_size_request(widget, width_, height_);
  gtk_widget_set_visible(widget, visible_);
}

void GtkControlPeer::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  left_ = left, top_ = top;
  // The web engine draws nothing in a view much larger than the largest
  // screens (8K is 7680 wide), and its process crashes near the window's
  // largest size of 32000; a control is never made larger than this.
  constexpr int32_t kLargest = 8192;
  width_ = std::clamp(width, 0, kLargest), height_ = std::clamp(height, 0, kLargest);
  if (!widget_) return;
  if (layout_ && gtk_widget_get_parent(widget_.get()) == GTK_WIDGET(layout_))
    gtk_layout_move(layout_, widget_.get(), left_, top_);
  gtk_widget_set_size_request(widget_.get(), width_, height_);
}

void GtkControlPeer::SetVisible(bool visible) {
  visible_ = visible;
  if (widget_) {
    gtk_widget_set_visible(widget_.get(), visible_);
  } else if (visible_ && layout_) {
    if (gtk_widget_get_mapped(GTK_WIDGET(layout_)))
      MakeWidget();
    else if (!windowMapHandler_)
      windowMapHandler_ = g_signal_connect(layout_, "map", G_CALLBACK(OnWindowMapped), this);
  }
}

void GtkControlPeer::StopWaitingForWindow() {
  if (windowMapHandler_ && layout_) g_signal_handler_disconnect(layout_, windowMapHandler_);
  windowMapHandler_ = 0;
}

void GtkControlPeer::OnWindowMapped(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkControlPeer*>(data);
  self->StopWaitingForWindow();
  if (self->visible_ && !self->widget_) Guarded([&] { self->MakeWidget(); });
}

void GtkControlPeer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (widget_) gtk_widget_set_sensitive(widget_.get(), enabled_);
}

void GtkControlPeer::SetHelpTag(const String& text) {
  helpTag_ = text;
  if (widget_) gtk_widget_set_tooltip_text(widget_.get(), helpTag_.empty() ? nullptr : helpTag_.c_str());
}

void GtkControlPeer::Refresh(bool) {
  if (widget_) gtk_widget_queue_draw(widget_.get());
}

std::unique_ptr<ControlPeer> MakeControlPeer(Control& control, GtkWindowPeer& window,
                                             const std::shared_ptr<WebEngine>& engine) {
  if (control.IsA(HTMLViewer::StaticClass()))
    return MakeHTMLViewerPeer(static_cast<HTMLViewer&>(control), window, engine);
  if (control.IsA(ImageWell::StaticClass()))
    return std::make_unique<ImageWellPeer>(static_cast<ImageWell&>(control), window);
  if (control.IsA(PushButton::StaticClass()))
    return std::make_unique<PushButtonPeer>(static_cast<PushButton&>(control), window);
  if (control.IsA(TextEdit::StaticClass()))
    return std::make_unique<TextFieldPeer>(static_cast<TextEdit&>(control), window);
  if (control.IsA(Separator::StaticClass())) return std::make_unique<SeparatorPeer>(window);
  return std::make_unique<PlainPeer>();
}

}  // namespace platform::gtk
