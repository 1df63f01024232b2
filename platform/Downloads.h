// Where a download goes and what it is called: a plain file name made from
// the one the server suggests, in the user's Downloads folder, never in place
// of a file that is there already.
#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/Strings.h"

namespace platform::downloads {

// The folder downloads go to: the configured one (the XDG download folder;
// empty when none is), or home's "Downloads" when none is configured or the
// configured one is home itself, which is what xdg-user-dirs writes for a
// folder the user turned off.
std::filesystem::path DownloadsFolder(const std::filesystem::path& configured, const std::filesystem::path& home);

// The suggested name reduced to a plain file name: its last folder part,
// without control characters, leading dots or surrounding blanks, at most
// a file system's 255 bytes; "download" when nothing is left.
String DownloadFileName(const String& suggested);

// The n-th name to try for a download called name: name itself for 0, then
// "notes (1).txt", "notes (2).txt"...; a compressed tar keeps its double
// extension ("archive (1).tar.gz").
String DownloadNameVariant(const String& name, unsigned n);

// A private folder made inside a Downloads folder for one download to be
// written in, on the same file system, so that the finished file moves out
// of it without a copy. It is held locked (flock) as long as this object
// lives, which tells RemoveStaleScratchFolders in any process that its
// owner is alive; removing it (Remove, or destroying the object) takes
// everything left in it, also while another process is still making or
// deleting files there.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ~ScratchFolder() { Remove(); }

  // A new one inside folder, which is made with its parents when missing;
  // the stale scratch folders there are removed first. None, with error set,
  // when it cannot be made.
  static ScratchFolder Make(const std::filesystem::path& folder, std::error_code& error);

  // Empty for none.
  const std::filesystem::path& Path() const { return path_; }
  void Remove();

 private:
  ScratchFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_ = -1;  // open on the folder, holding its lock
};

// Removes the scratch folders in folder, with what they hold, that their
// owner left when it ended before it could remove them (it was killed, or
// the power failed). One that a live process holds is left alone, and so is
// anything else, a link named like one included.
void RemoveStaleScratchFolders(const std::filesystem::path& folder);

// Moves file into folder as name, or as the first of its variants that is
// free, without ever replacing an item that is there (even one that appears
// meanwhile). The path the file got; empty, with error set, when it could
// not be moved.
std::filesystem::path MoveToFreeName(const std::filesystem::path& file, const std::filesystem::path& folder,
                                     const String& name, std::error_code& error);

}  // namespace platform::downloads
