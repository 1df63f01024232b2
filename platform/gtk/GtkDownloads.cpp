// Each download is written into a private folder made for it inside the
// Downloads folder, then moved beside the files there under the first free
// variant of its name: nothing there is ever replaced, and a download that
// fails, or is still running when the program quits, leaves nothing behind.
// What one killed in the middle leaves, the next download removes.
#include "platform/gtk/GtkDownloads.h"

#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "platform/Downloads.h"
#include "platform/gtk/GtkPeers.h"

namespace platform::gtk {

namespace fs = std::filesystem;

// Lives as long as the engine's download, whose signals it serves.
struct Download {
  Download(WebKitDownload* engineDownload, std::list<Download*>* runningList)
      : engine(engineDownload), running(runningList) {}
  ~Download() { Forget(); }
  // Takes it off the handler's running downloads.
  void Forget() {
    if (running) running->remove(this);
    running = nullptr;
  }

  WebKitDownload* engine;
  std::list<Download*>* running;  // while it runs
  String url;
  String name;                      // what it is to be called in the Downloads folder
  fs::path folder;                  // the Downloads folder
  downloads::ScratchFolder scratch;  // its private folder, once made
  String failure;                   // why it was stopped, when it was stopped here
  bool ended = false;               // its outcome was reported: the engine's later word is ignored
};

namespace {

// What the engine writes, in the download's private folder.
constexpr char kScratchFile[] = "download";

void Report(const Download& download, const String& outcome) {
  std::cerr << "tesmora: download of " << download.url << " " << outcome << std::endl;
}

fs::path ConfiguredDownloadsFolder() {
  const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? fs::path(folder) : fs::path();
}

// Picks the name and makes the private folder; the engine then writes the
// file there, creating it itself (it may not replace an existing one).
gboolean OnDecideDestination(WebKitDownload* webDownload, gchar* suggested, gpointer data) {
  auto* download = static_cast<Download*>(data);
  // Cut short already: it gets no folder, which nothing would remove.
  if (download->ended) {
    webkit_download_cancel(webDownload);
    return TRUE;
  }
  bool decided = false;
  Guarded([&] {
    download->name = downloads::DownloadFileName(suggested ? suggested : "");
    download->folder = downloads::DownloadsFolder(ConfiguredDownloadsFolder(), g_get_home_dir());
    std::error_code error;
    download->scratch = downloads::ScratchFolder::Make(download->folder, error);
    if (error) {
      download->failure = "cannot write in " + download->folder.string() + ": " + error.message();
      return;
    }
    GError* uriError = nullptr;
    gchar* uri = g_filename_to_uri((download->scratch.Path() / kScratchFile).c_str(), nullptr, &uriError);
    if (!uri) {
      download->failure = uriError->message;
      g_error_free(uriError);
      return;
    }
    webkit_download_set_allow_overwrite(webDownload, FALSE);
    webkit_download_set_destination(webDownload, uri);
    g_free(uri);
    decided = true;
  });
  // Handled either way: the engine's own choice would be the Downloads
  // folder (or home) with no care for the files there.
  if (!decided) webkit_download_cancel(webDownload);
  return TRUE;
}

// Also a transfer the server cut short: the engine fails it.
void OnFailed(WebKitDownload*, GError* error, gpointer data) {
  auto* download = static_cast<Download*>(data);
  if (std::exchange(download->ended, true)) return;
  download->Forget();
  Guarded([&] {
    download->scratch.Remove();
    if (download->failure.empty()) download->failure = error ? error->message : "unknown error";
    Report(*download, "failed: " + download->failure);
  });
}

// Also after "failed", which reported it.
void OnFinished(WebKitDownload*, gpointer data) {
  auto* download = static_cast<Download*>(data);
  if (std::exchange(download->ended, true)) return;
  download->Forget();
  Guarded([&] {
    std::error_code error;
    const fs::path saved =
        downloads::MoveToFreeName(download->scratch.Path() / kScratchFile, download->folder, download->name, error);
    download->scratch.Remove();
    if (error)
      Report(*download, "failed: cannot save it in " + download->folder.string() + ": " + error.message());
    else
      Report(*download, "saved as " + saved.string());
  });
}

}  // namespace

void DownloadHandler::OnDownloadStarted(WebKitWebContext*, WebKitDownload* webDownload, gpointer data) {
  auto* handler = static_cast<DownloadHandler*>(data);
  const bool handled = Guarded([&] {
    auto* download = new Download(webDownload, &handler->running_);
    g_object_set_data_full(G_OBJECT(webDownload), "tesmora-download", download,
                           [](gpointer owned) { delete static_cast<Download*>(owned); });
    handler->running_.push_back(download);
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(webDownload));
    download->url = uri ? uri : "";
    g_signal_connect(webDownload, "decide-destination", G_CALLBACK(OnDecideDestination), download);
    g_signal_connect(webDownload, "failed", G_CALLBACK(OnFailed), download);
    g_signal_connect(webDownload, "finished", G_CALLBACK(OnFinished), download);
  });
  // Left alone, the engine would write where it likes.
  if (!handled) webkit_download_cancel(webDownload);
}

DownloadHandler::DownloadHandler(WebKitWebContext* context) : context_(GObjectRef<WebKitWebContext>::Ref(context)) {
  started_ = g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), this);
}

DownloadHandler::~DownloadHandler() {
  g_signal_handler_disconnect(context_.get(), started_);
  CutShortAll();
}

// The engine would report the end of a cancelled download (its "failed")
// through the event loop, which may never turn again: this does that work at
// once, without waiting for the network process to answer. The download's
// handlers stay, as the engine may still emit its signals if the loop does
// turn; ended makes them do nothing.
void DownloadHandler::CutShortAll() noexcept {
  while (!running_.empty()) {
    Download* download = running_.front();
    download->Forget();
    download->ended = true;
    Guarded([&] {
      webkit_download_cancel(download->engine);
      download->scratch.Remove();
      if (download->failure.empty()) download->failure = "the program quit before it was complete";
      Report(*download, "failed: " + download->failure);
    });
  }
}

}  // namespace platform::gtk
