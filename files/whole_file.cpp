#include "files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "files/paths.h"

namespace orvane::files {

namespace {

Failure SystemFailure(int error) { return Fail(SystemReason(error)); }

// Writes all of `data`, riding out interrupted and partial writes.
bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Creates a new file named after `pattern` (its XXXXXX made unique) in `dir`, with the
// permissions a plain new file would get (0666 less the umask). Returns the descriptor (invalid,
// with errno set, on failure) and sets `path` to the file's path.
Descriptor CreateUnique(const std::string& dir, const std::string& pattern, std::string& path) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::minstd_rand gen{std::random_device{}()};
  const size_t x = pattern.rfind("XXXXXX");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf = pattern;
    for (size_t i = 0; x != std::string::npos && i < 6; ++i) {
      leaf[x + i] = kChars[gen() % (sizeof kChars - 1)];
    }
    path = JoinPath(dir, leaf);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return Descriptor(fd);
  }
  errno = EEXIST;
  return Descriptor();
}

// The file a write to `path` replaces when links are followed: the file a symbolic link
// names, else `path`.
std::string LinkedFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      std::string r = real;
      std::free(real);
      return r;
    }
  }
  return path;
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path, const ReadRules& rules) {
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return SystemFailure(errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return SystemFailure(errno);
  if (rules.regular_only && !S_ISREG(st.st_mode)) return Fail(rules.not_regular);
  std::string data;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemFailure(errno);
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > rules.max_bytes) return Fail(rules.too_large);
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

PendingFile::PendingFile(std::string target, std::string temp_name, ReplaceRules rules)
    : target_(std::move(target)), temp_name_(std::move(temp_name)), rules_(rules) {}

PendingFile::PendingFile(std::string target, std::string temp_name, ReplaceRegularRules rules)
    : target_(std::move(target)),
      temp_name_(std::move(temp_name)),
      rules_(rules),
      not_regular_(std::move(rules.not_regular)) {}

PendingFile::~PendingFile() { Discard(); }

Status PendingFile::Create() {
  if (rules_.follow_links) target_ = LinkedFile(target_);
  struct stat old;
  const bool replaces =
      (rules_.follow_links ? stat(target_.c_str(), &old) : lstat(target_.c_str(), &old)) == 0;
  // A folder cannot be replaced by a file; say so plainly rather than what rename() would say
  // of a name ending in a slash.
  if (replaces && S_ISDIR(old.st_mode)) return SystemFailure(EISDIR);
  if (replaces && not_regular_ && !S_ISREG(old.st_mode)) return Fail(*not_regular_);
  std::string path;
  fd_ = CreateUnique(FolderOf(target_), temp_name_, path);
  if (!fd_.valid()) return SystemFailure(errno);
  temp_path_ = std::move(path);
  exists_ = true;
  if (rules_.keep_permissions && replaces && S_ISREG(old.st_mode) &&
      fchmod(fd_.get(), old.st_mode & 07777) != 0) {
    const int error = errno;
    Discard();
    return SystemFailure(error);
  }
  return {};
}

Status PendingFile::Write(std::string_view data) {
  if (!WriteAll(fd_.get(), data)) return SystemFailure(errno);
  return {};
}

Status PendingFile::Commit() {
  if (rules_.sync && fsync(fd_.get()) != 0) {
    const int error = errno;
    Discard();
    return SystemFailure(error);
  }
  if (const Status closed = fd_.Close(); !closed.ok()) {
    Discard();
    return closed;
  }
  if (rename(temp_path_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    return SystemFailure(error);
  }
  exists_ = false;
  if (rules_.sync) {
    // Makes the rename itself durable; the file is complete either way.
    const Descriptor dir(open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) fsync(dir.get());
  }
  return {};
}

void PendingFile::Discard() {
  fd_ = Descriptor();
  if (exists_) unlink(temp_path_.c_str());
  exists_ = false;
}

namespace {

Status WriteAndCommit(PendingFile& file, std::string_view data) {
  if (Status s = file.Create(); !s.ok()) return s;
  if (Status s = file.Write(data); !s.ok()) return s;
  return file.Commit();
}

}  // namespace

Status ReplaceWholeFile(const std::string& path, std::string_view data,
                        const std::string& temp_name, ReplaceRules rules) {
  PendingFile file(path, temp_name, rules);
  return WriteAndCommit(file, data);
}

Status ReplaceWholeFile(const std::string& path, std::string_view data,
                        const std::string& temp_name, ReplaceRegularRules rules) {
  PendingFile file(path, temp_name, std::move(rules));
  return WriteAndCommit(file, data);
}

}  // namespace orvane::files
