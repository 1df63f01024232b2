// Files and folders. A FolderItem names an item on disk, existing or not.
// Opening or creating gives a stream (or a picture) or none, never an
// exception. Paths shown to the system use ":" between components, volume
// first; a ":" inside a file name on disk shows as "/" there and back.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Object.h"

namespace platform {

class Picture;
class TextInputStream;
class TextOutputStream;

class FolderItem : public Object {
  PLATFORM_CLASS(FolderItem)
 public:
  explicit FolderItem(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& NativePath() const { return path_; }
  // The root volume has an empty name: "/tmp/a:b" shows as ":tmp:a/b".
  String AbsolutePath() const;
  // The item of that name inside this folder; a "/" in name stands for ":".
  std::shared_ptr<FolderItem> Child(const String& name) const;
  std::shared_ptr<FolderItem> Parent() const;
  bool Exists() const;
  bool IsFolder() const;

  std::shared_ptr<TextInputStream> OpenAsTextFile() const;
  // A new, empty file that replaces any file of that name when the stream is
  // closed: the text goes to a temporary file in the same folder first, so a
  // failed write leaves the old file as it was. Temporary files that writers
  // which have since died left in that folder are removed first.
  std::shared_ptr<TextOutputStream> CreateTextFile() const;
  std::shared_ptr<Picture> OpenAsPicture() const;

 private:
  std::filesystem::path path_;
};

class TextInputStream : public Object {
  PLATFORM_CLASS(TextInputStream)
 public:
  explicit TextInputStream(std::FILE* file) : file_(file) {}
  ~TextInputStream() override { Close(); }
  // The rest of the file; a read error ends the text where it happened.
  String ReadAll();
  void Close();

 private:
  std::FILE* file_;
};

class TextOutputStream : public Object {
  PLATFORM_CLASS(TextOutputStream)
 public:
  // fd: the temporary file, which its creator holds locked (flock) as long
  // as it is in use; Close releases it.
  TextOutputStream(int fd, std::filesystem::path temporary, std::filesystem::path target)
      : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)) {}
  ~TextOutputStream() override { Close(); }
  // Writes the text as it is, with no line end.
  void Write(const String& text);
  // Completes the file: it replaces the old one only when everything was
  // written; otherwise the old file stays and the failure goes to stderr.
  void Close();

 private:
  int fd_;
  bool failed_ = false;
  std::filesystem::path temporary_, target_;
};

namespace SpecialFolder {
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; created when
// missing. None when it cannot be determined.
std::shared_ptr<FolderItem> Preferences();
}  // namespace SpecialFolder

// The child "Resources" of the folder two levels above the running
// executable (Contents/Resources of its bundle), or none.
std::shared_ptr<FolderItem> GetApplicationBundleResources();

}  // namespace platform
