#include "platform/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "platform/Backend.h"
#include "platform/Temporaries.h"

namespace platform {

namespace fs = std::filesystem;

const ClassInfo& FolderItem::StaticClass() {
  static const ClassInfo info{"FolderItem", nullptr, {}, {}};
  return info;
}

const ClassInfo& TextInputStream::StaticClass() {
  static const ClassInfo info{"TextInputStream", nullptr, {}, {}};
  return info;
}

const ClassInfo& TextOutputStream::StaticClass() {
  static const ClassInfo info{"TextOutputStream", nullptr, {}, {}};
  return info;
}

namespace {

// Absolute, without "." or ".." and without a trailing separator, so that
// the last component is the item's own name.
fs::path Normal(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  fs::path normal = absolute.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal;
}

bool IsRoot(const fs::path& normal) { return !normal.has_relative_path(); }

// A temporary file's name: the prefix and six letters or digits.
constexpr std::string_view kTemporaryPrefix = ".tesmora-";

String TemporaryName() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  String name(kTemporaryPrefix);
  for (std::size_t i = 0; i < temporaries::kLetters; ++i) name.push_back(kLetters[pick(random)]);
  return name;
}

void ReportWriteFailure(const fs::path& target, int error) {
  std::fprintf(stderr, "tesmora: could not write %s: %s\n", target.c_str(), std::strerror(error));
}

}  // namespace

String FolderItem::AbsolutePath() const {
  String result;
  for (const fs::path& component : Normal(path_).relative_path()) {
    String name = component.string();
    if (name.empty()) continue;
    std::replace(name.begin(), name.end(), ':', '/');
    result += ':';
    result += name;
  }
  return result.empty() ? String(":") : result;
}

std::shared_ptr<FolderItem> FolderItem::Child(const String& name) const {
  if (name.empty() || name == "." || name == "..") return nullptr;
  String onDisk = name;
  std::replace(onDisk.begin(), onDisk.end(), '/', ':');
  return std::make_shared<FolderItem>(Normal(path_) / onDisk);
}

std::shared_ptr<FolderItem> FolderItem::Parent() const {
  fs::path normal = Normal(path_);
  if (IsRoot(normal)) return nullptr;
  return std::make_shared<FolderItem>(normal.parent_path());
}

bool FolderItem::Exists() const {
  std::error_code error;
  return fs::exists(path_, error);
}

bool FolderItem::IsFolder() const {
  std::error_code error;
  return fs::is_directory(path_, error);
}

std::shared_ptr<TextInputStream> FolderItem::OpenAsTextFile() const {
  // Only a regular file is text to read: a folder opens but cannot be read,
  // and opening a FIFO or a device could wait forever. O_NONBLOCK keeps the
  // open itself from waiting; the test then rules such items out.
  int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<TextInputStream>(file);
}

std::shared_ptr<TextOutputStream> FolderItem::CreateTextFile() const {
  fs::path target = Normal(path_);
  if (IsRoot(target) || IsFolder()) return nullptr;
  fs::path folder = target.parent_path();
  // The temporary files of writers that died while saving.
  temporaries::RemoveStale(folder, kTemporaryPrefix, temporaries::Kind::File);
  // A short temporary name works beside a target whose name is near the
  // file system's limit; O_EXCL keeps it from taking over another file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temporary = folder / TemporaryName();
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return nullptr;
      continue;
    }
    // Else a cleaner took the new file for a dead writer's: try another name.
    if (temporaries::LockNew(fd, temporary))
      return std::make_shared<TextOutputStream>(fd, temporary, target);
    ::close(fd);
  }
  return nullptr;
}

std::shared_ptr<Picture> FolderItem::OpenAsPicture() const {
  std::error_code error;
  if (!fs::is_regular_file(path_, error) || ::access(path_.c_str(), R_OK) != 0) return nullptr;
  return CurrentBackend().LoadPicture(path_);
}

String TextInputStream::ReadAll() {
  String text;
  if (!file_) return text;
  char buffer[65536];
  for (;;) {
    std::size_t count = std::fread(buffer, 1, sizeof buffer, file_);
    text.append(buffer, count);
    if (count < sizeof buffer) break;
  }
  return text;
}

void TextInputStream::Close() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
}

void TextOutputStream::Write(const String& text) {
  if (fd_ < 0 || failed_) return;
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd_, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      // Reported now, while the cause is known; Close then drops the file.
      failed_ = true;
      ReportWriteFailure(target_, errno);
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void TextOutputStream::Close() {
  if (fd_ < 0) return;
  int error = 0;
  if (!failed_ && ::fsync(fd_) != 0) error = errno;
  if (!failed_ && error == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (failed_ || error != 0) ::unlink(temporary_.c_str());
  // Closed last: the descriptor holds the lock that tells cleaners the
  // temporary file is in use. After fsync its close has nothing to report.
  ::close(fd_);
  fd_ = -1;
  if (!failed_ && error != 0) ReportWriteFailure(target_, error);
  if (error != 0) failed_ = true;
}

namespace SpecialFolder {

std::shared_ptr<FolderItem> Preferences() {
  fs::path folder;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && fs::path(config).is_absolute()) {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    fs::path homePath = home ? fs::path(home) : fs::path();
    if (!homePath.is_absolute()) {
      const passwd* entry = getpwuid(getuid());
      homePath = entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path();
    }
    if (!homePath.is_absolute()) return nullptr;
    folder = homePath / ".config";
  }
  std::error_code error;
  fs::create_directories(folder, error);
  auto item = std::make_shared<FolderItem>(Normal(folder));
  return item->IsFolder() ? item : nullptr;
}

}  // namespace SpecialFolder

std::shared_ptr<FolderItem> GetApplicationBundleResources() {
  fs::path executable = CurrentBackend().ExecutablePath();
  if (executable.empty()) return nullptr;
  auto folder = FolderItem(executable).Parent();
  auto contents = folder ? folder->Parent() : nullptr;
  auto resources = contents ? contents->Child("Resources") : nullptr;
  return resources && resources->IsFolder() ? resources : nullptr;
}

}  // namespace platform
