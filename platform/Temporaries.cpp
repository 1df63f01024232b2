#include "platform/Temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace platform::temporaries {

namespace fs = std::filesystem;

namespace {

// Whether the name in the folder still is the item open at fd: an item
// removed or replaced under that name is no longer anyone's temporary.
bool NameIsItem(int folder, const char* name, int fd) {
  struct stat byName {}, byDescriptor {};
  return fstatat(folder, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &byDescriptor) == 0 &&
         byDescriptor.st_nlink > 0 && byName.st_ino == byDescriptor.st_ino && byName.st_dev == byDescriptor.st_dev;
}

// Whether name is prefix followed by exactly kLetters ASCII letters or digits.
bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kLetters || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace

// Without waiting: a cleaner holds the lock of a new item only to remove it.
bool LockNew(int fd, const fs::path& path) {
  return flock(fd, LOCK_EX | LOCK_NB) == 0 && NameIsItem(AT_FDCWD, path.c_str(), fd);
}

// The name is checked again under the lock, as another cleaner may have
// removed the item and a new writer taken the name meanwhile.
void RemoveStale(const fs::path& folder, std::string_view prefix, Kind kind) {
  DIR* directory = opendir(folder.c_str());
  if (!directory) return;
  const int folderFd = dirfd(directory);
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (kind == Kind::Folder ? O_DIRECTORY : 0);
  while (const dirent* entry = readdir(directory)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    int fd = openat(folderFd, entry->d_name, flags);
    if (fd < 0) continue;
    struct stat status {};
    if (fstat(fd, &status) == 0 && (kind == Kind::Folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode)) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && NameIsItem(folderFd, entry->d_name, fd)) {
      if (kind == Kind::Folder) {
        // remove_all removes a link inside as a link, never what it points to.
        std::error_code ignored;
        fs::remove_all(folder / entry->d_name, ignored);
      } else {
        unlinkat(folderFd, entry->d_name, 0);
      }
    }
    ::close(fd);
  }
  closedir(directory);
}

}  // namespace platform::temporaries
