// Files for tests: a scratch folder per test, a file's bytes read and written whole, and a
// limit on the size of the files the test writes (so that a write fails part-way without a
// small disk).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

namespace orvane::support {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes (folders a test made read-only included).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder);

// The permission bits of the file a path names (a link followed); fails the test without one.
mode_t ModeOf(const std::string& path);
// Whether the path is a symbolic link.
bool IsLink(const std::string& path);

// A message without the bidirectional isolates (U+2068, U+2069) that set the file names in it
// apart, for tests of its wording.
inline std::string Unisolated(std::string text) {
  for (const std::string mark : {"\u2068", "\u2069"}) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.erase(at, mark.size());
    }
  }
  return text;
}
inline std::vector<std::string> Unisolated(std::vector<std::string> texts) {
  for (std::string& t : texts) t = Unisolated(std::move(t));
  return texts;
}

// A file's bytes ("" for a file that cannot be read).
std::string ReadBytes(const std::string& path);
// Creates or truncates a file with these bytes.
void WriteBytes(const std::string& path, const std::string& bytes);

// While it lives, no file of this process grows beyond `bytes`: a write past it fails with
// EFBIG ("File too large") instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit saved_ = {};
  void (*saved_handler_)(int) = nullptr;
};

}  // namespace orvane::support
