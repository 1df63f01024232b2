#include "platform/Downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/Temporaries.h"

namespace platform::downloads {

namespace fs = std::filesystem;

namespace {

// What one file name may hold on Linux file systems, in bytes.
constexpr std::size_t kNameMax = 255;
// An extension longer than this is part of the name ("a.<300 letters>").
constexpr std::size_t kExtensionMax = 32;
// Taken names tried before the move gives up.
constexpr unsigned kVariantsTried = 10000;
// A scratch folder's name: this and six letters or digits.
constexpr std::string_view kScratchPrefix = ".tesmora-download-";
// How often a scratch folder's removal is tried, and the pause after a
// failed try: a few milliseconds in all, at the worst.
constexpr int kRemovalPasses = 4;
constexpr std::chrono::milliseconds kRemovalPause{1};

// What mkdtemp makes a new scratch folder in folder from.
String ScratchTemplate(const fs::path& folder) {
  return (folder / kScratchPrefix).string() + String(temporaries::kLetters, 'X');
}

// Lexically normal, without a trailing separator, so that "/home/u/" and
// "/home/u" compare equal.
fs::path Normal(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

// The name as stem and extension: its last ".xyz" (with a ".tar" before
// it), as long as that holds no blank and is short.
std::pair<String, String> SplitExtension(const String& name) {
  std::size_t dot = name.rfind('.');
  if (dot == String::npos || dot == 0 || name.size() - dot > kExtensionMax ||
      name.find(' ', dot) != String::npos)
    return {name, ""};
  if (dot > 4 && Equals(std::string_view(name).substr(dot - 4, 4), ".tar")) dot -= 4;
  return {name.substr(0, dot), name.substr(dot)};
}

// stem + insert + extension, the stem shortened (between two UTF-8
// characters) where the whole would not fit in a file name.
String Join(String stem, const String& insert, const String& extension) {
  std::size_t room = kNameMax - insert.size() - extension.size();
  if (stem.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem + insert + extension;
}

}  // namespace

fs::path DownloadsFolder(const fs::path& configured, const fs::path& home) {
  const fs::path normalHome = Normal(home);
  if (configured.is_absolute()) {
    const fs::path normal = Normal(configured);
    std::error_code error;
    if (normal != normalHome && !fs::equivalent(normal, normalHome, error)) return normal;
  }
  return normalHome / "Downloads";
}

String DownloadFileName(const String& suggested) {
  String text;
  for (std::size_t i = 0; i < suggested.size(); ++i) {
    const auto c = static_cast<unsigned char>(suggested[i]);
    if (c < 0x20 || c == 0x7F) continue;
    // The C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < suggested.size() && static_cast<unsigned char>(suggested[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(suggested[i + 1]) >= 0x80) {
      ++i;
      continue;
    }
    text.push_back(static_cast<char>(c));
  }
  // Folder parts in either convention: names from the web often come from
  // other systems.
  const std::size_t separator = text.find_last_of("/\\");
  if (separator != String::npos) text.erase(0, separator + 1);
  const std::size_t begin = text.find_first_not_of(". ");
  if (begin == String::npos) return "download";
  text = text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
  auto [stem, extension] = SplitExtension(text);
  return Join(stem, "", extension);
}

String DownloadNameVariant(const String& name, unsigned n) {
  if (n == 0) return name;
  auto [stem, extension] = SplitExtension(name);
  return Join(stem, " (" + std::to_string(n) + ")", extension);
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ScratchFolder ScratchFolder::Make(const fs::path& folder, std::error_code& error) {
  error.clear();
  fs::create_directories(folder, error);
  if (error) return {};
  RemoveStaleScratchFolders(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    String path = ScratchTemplate(folder);
    // mkdtemp makes it exclusively, readable by the user alone.
    if (!::mkdtemp(path.data())) {
      error.assign(errno, std::generic_category());
      return {};
    }
    // Before the lock, a cleaner may take the new folder for a stale one:
    // then it is gone, or going, and another is made.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      error.assign(errno, std::generic_category());
      ::rmdir(path.c_str());
      return {};
    }
    if (temporaries::LockNew(fd, path)) return ScratchFolder(path, fd);
    ::close(fd);
  }
  error = std::make_error_code(std::errc::resource_unavailable_try_again);
  return {};
}

// The folder's writer may be another process that works by path, as the web
// engine's network process does: told to stop, it deletes its files there at
// its own pace, or may still make one. Under such a writer remove_all gives up
// at an entry that vanished after its listing, and one made after it keeps
// the folder from going. So the folder first moves to a fresh scratch name
// that only this process knows (rename may replace the empty folder made for
// that name): no new entry can reach it then, and only an operation that had
// already found it before it moved can still change it, which one more pass
// of remove_all outlasts. The passes poll, with a short pause between them
// when one fails; the writer is never waited for. Killed meanwhile, this
// process leaves the folder, under either name, to the next cleaner.
void ScratchFolder::Remove() {
  if (fd_ < 0) return;
  fs::path doomed = path_;
  String aside = ScratchTemplate(path_.parent_path());
  if (::mkdtemp(aside.data())) {
    if (::rename(path_.c_str(), aside.c_str()) == 0)
      doomed = aside;
    else
      ::rmdir(aside.c_str());
  }
  for (int pass = 1;; ++pass) {
    std::error_code error;
    fs::remove_all(doomed, error);
    if (!error || pass == kRemovalPasses) break;
    std::this_thread::sleep_for(kRemovalPause);
  }
  // Closed last: the lock keeps cleaners away until the folder is gone.
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

void RemoveStaleScratchFolders(const fs::path& folder) {
  temporaries::RemoveStale(folder, kScratchPrefix, temporaries::Kind::Folder);
}

fs::path MoveToFreeName(const fs::path& file, const fs::path& folder, const String& name, std::error_code& error) {
  error.clear();
  for (unsigned n = 0; n < kVariantsTried; ++n) {
    const fs::path target = folder / DownloadNameVariant(name, n);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    int failure = errno;
    // A file system without RENAME_NOREPLACE: link() too refuses a name
    // that is taken.
    if (failure == EINVAL || failure == ENOSYS) {
      if (::link(file.c_str(), target.c_str()) == 0) {
        ::unlink(file.c_str());
        return target;
      }
      failure = errno;
    }
    if (failure != EEXIST) {
      error.assign(failure, std::generic_category());
      return {};
    }
  }
  error = std::make_error_code(std::errc::file_exists);
  return {};
}

}  // namespace platform::downloads
