// A GTK module the end-to-end tests load into the program (GTK_MODULES): on
// SIGUSR2 it runs a nested main loop, as a modal dialog of GTK's or of the web
// engine's would, and says so on stderr. TESMORA_TEST_NESTED_LOOP chooses
// the loop: "dialog" runs a modal dialog (gtk_dialog_run), "loop" a bare
// main loop that nothing ends.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace {

gboolean RunNestedLoop(gpointer) {
  const char* kind = g_getenv("TESMORA_TEST_NESTED_LOOP");
  g_printerr("nested loop running: %s\n", kind ? kind : "(none)");
  if (g_strcmp0(kind, "dialog") == 0) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Nested", nullptr, GTK_DIALOG_MODAL, "OK", GTK_RESPONSE_OK,
                                                    nullptr);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  } else {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  }
  g_printerr("nested loop ended\n");
  return G_SOURCE_CONTINUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  g_unix_signal_add(SIGUSR2, RunNestedLoop, nullptr);
}
