// Downloads on WebKitGTK.
#pragma once

#include <webkit2/webkit2.h>

#include <list>

#include "platform/gtk/GObjectRef.h"

namespace platform::gtk {

struct Download;

// Sends every download of the context into the user's Downloads folder under
// a free plain name and reports each one's outcome on stderr.
class DownloadHandler {
 public:
  explicit DownloadHandler(WebKitWebContext* context);
  // Cuts short what still runs (CutShortAll).
  ~DownloadHandler();

  // The program is quitting: the downloads still running are cancelled, and
  // each one's file removed and its failure reported here, as the engine
  // would do neither before the program ends. What the engine says of them
  // later is ignored. It dispatches no event and waits for no other process,
  // so it may run in any callback of the main thread, one just before the
  // process ends included; called again, it cuts short only the downloads
  // started since, and reports nothing twice.
  void CutShortAll() noexcept;
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;

 private:
  static void OnDownloadStarted(WebKitWebContext*, WebKitDownload* webDownload, gpointer data);

  GObjectRef<WebKitWebContext> context_;
  gulong started_ = 0;
  std::list<Download*> running_;  // each leaves the list when it ends or goes
};

}  // namespace platform::gtk
