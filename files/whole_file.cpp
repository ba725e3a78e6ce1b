#include "files/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "files/paths.h"
#include "files/waiting_files.h"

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

// Tries `make` on paths named after `pattern` in `dir` until one is not taken; `make` returns
// 0, or -1 with errno set. Sets `path` to the last path tried.
template <typename Make>
int WithUniqueName(const std::string& dir, const std::string& pattern, std::string& path,
                   Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = JoinPath(dir, UniqueLeaf(pattern));
    if (make(path) == 0) return 0;
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Creates a new file named after `pattern` (its XXXXXX made unique) in `dir`, with the
// permissions a plain new file would get (0666 less the umask). Returns the descriptor (invalid,
// with errno set, on failure) and sets `path` to the file's path.
Descriptor CreateUnique(const std::string& dir, const std::string& pattern, std::string& path) {
  int fd = -1;
  WithUniqueName(dir, pattern, path, [&fd](const std::string& p) {
    fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0 ? 0 : -1;
  });
  return Descriptor(fd);
}

// A file without a name in `dir` (0666 less the umask), or an invalid descriptor with errno set.
// errno is EOPNOTSUPP (or, on older kernels, EISDIR or EINVAL) where the file system cannot.
Descriptor CreateUnnamed(const std::string& dir) {
#ifdef O_TMPFILE
  return Descriptor(open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
#else
  (void)dir;
  errno = EOPNOTSUPP;
  return Descriptor();
#endif
}

// Gives the unnamed file open as `fd` the name `path`; 0, or -1 with errno set (EEXIST when the
// name is taken).
int LinkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
#ifdef AT_EMPTY_PATH
  // No /proc: the descriptor itself (which needs a privilege ordinary users lack).
  return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
#else
  return -1;
#endif
}

// The file a write to `path` replaces when links are followed: the file at the end of the
// chain of symbolic links from `path` (which may not exist yet), else `path`. Fails with ELOOP
// for a chain that does not end.
Result<std::string> LinkedFile(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), to.data(), to.size());
    if (n < 0) return SystemFailure(errno);
    to.resize(static_cast<size_t>(n));
    path = !to.empty() && to[0] == kPathSeparator ? to : JoinPath(FolderOf(path), to);
  }
  return SystemFailure(ELOOP);
}

// The longest name the folder takes, or 0 when it does not say.
long NameMax(const std::string& dir) {
  errno = 0;
  const long max = pathconf(dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? max : 0;
}

// Holds every signal that can be held, in the calling thread, for as long as it lives.
class AllSignalsHeld {
 public:
  AllSignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~AllSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Whether this process may replace the regular file `old` at `target` in `dir`, as the
// rename at the end would decide, and as opening the file for writing would have: a file it
// could not open for writing (write-protected, another user's) is not replaced, and in a folder
// with the sticky bit (/tmp) only the file's owner, the folder's owner or a privileged process
// may replace another user's file. The reason is the system's ("Permission denied",
// "Operation not permitted").
Status MayReplace(const std::string& target, const std::string& dir, const struct stat& old) {
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return SystemFailure(errno == EROFS ? EROFS : EACCES);
  }
  struct stat folder;
  if (stat(dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0) {
    const uid_t me = geteuid();
    // CAP_FOWNER is what lets root past the sticky bit; a test on it needs no library.
    if (old.st_uid != me && folder.st_uid != me && me != 0) return SystemFailure(EPERM);
  }
  return {};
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
  // What the system finds at the path, every link followed: the only account of a link that
  // names no path (/dev/stdout on a pipe leads to "pipe:[4026]").
  struct stat through;
  const bool there = rules_.follow_links && stat(target_.c_str(), &through) == 0;
  if (rules_.follow_links) {
    Result<std::string> linked = LinkedFile(target_);
    if (!linked.ok()) return linked.status();
    target_ = std::move(linked).value();
  }
  const std::string dir = FolderOf(target_);
  struct stat old;
  bool replaces = lstat(target_.c_str(), &old) == 0;
  if (!replaces && errno == ENOENT && there) {
    // The links lead to a pipe, a socket or a file that has lost its name: nothing a new
    // file could take the place of.
    if (S_ISREG(through.st_mode)) return SystemFailure(ENOENT);
    old = through;
    replaces = true;
  }
  // A folder cannot be replaced by a file; say so plainly rather than what rename() would say
  // of a name ending in a slash.
  if (replaces && S_ISDIR(old.st_mode)) return SystemFailure(EISDIR);
  if (replaces && not_regular_ && !S_ISREG(old.st_mode)) return Fail(*not_regular_);
  if (!replaces) {
    if (errno != ENOENT) return SystemFailure(errno);
    // The name must fit the folder, or the finished file could not take it.
    const long max = NameMax(dir);
    if (max > 0 && static_cast<long>(LastPart(target_).size()) > max) {
      return SystemFailure(ENAMETOOLONG);
    }
  }
  if (replaces && S_ISREG(old.st_mode)) {
    if (const Status may = MayReplace(target_, dir, old); !may.ok()) return may;
  }
  RemoveLeftovers(dir, temp_name_);
  // An unnamed file is given its name through /proc/self/fd (the other way needs a privilege);
  // without /proc, the file has a name from the start.
  if (rules_.unnamed && access("/proc/self/fd", X_OK) == 0) {
    fd_ = CreateUnnamed(dir);
    if (!fd_.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return SystemFailure(errno);
    }
  }
  if (!fd_.valid()) {
    std::string path;
    fd_ = CreateUnique(dir, temp_name_, path);
    if (!fd_.valid()) return SystemFailure(errno);
    temp_path_ = std::move(path);
    exists_ = true;
  }
  MarkPending(fd_.get());
  if (rules_.keep_permissions && replaces && S_ISREG(old.st_mode)) {
    // The owner and group where the process may give them (root may; a user may keep a group
    // of theirs), then the mode, which a change of owner would have cleared of its set-ID bits.
    if (fchown(fd_.get(), old.st_uid, old.st_gid) != 0) fchown(fd_.get(), -1, old.st_gid);
    if (fchmod(fd_.get(), old.st_mode & 07777) != 0) {
      const int error = errno;
      Discard();
      return SystemFailure(error);
    }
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
  if (temp_path_.empty()) {
    if (Status linked = Link(); !linked.ok()) return linked;
  } else {
    // The lock stays on the file through a second descriptor until it has taken the target's
    // place; closing the first says whether the file system completed every write.
    const Descriptor locked(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (const Status closed = fd_.Close(); !closed.ok()) {
      Discard();
      return closed;
    }
    const AllSignalsHeld held;
    if (rename(temp_path_.c_str(), target_.c_str()) != 0) {
      const int error = errno;
      Discard();
      return SystemFailure(error);
    }
    exists_ = false;
    if (locked.valid()) UnmarkPending(locked.get());
  }
  if (rules_.sync) {
    // Makes the rename itself durable; the file is complete either way.
    const Descriptor dir(open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) fsync(dir.get());
  }
  return {};
}

Status PendingFile::Link() {
  // Straight in as the target when there is none; else under a passing name, renamed over the
  // target. Nothing can interrupt the two steps and leave the passing name behind.
  const AllSignalsHeld held;
  std::string passing;
  int error = 0;
  if (LinkUnnamed(fd_.get(), target_) != 0) {
    if (errno != EEXIST ||
        WithUniqueName(FolderOf(target_), temp_name_, passing,
                       [&](const std::string& p) { return LinkUnnamed(fd_.get(), p); }) != 0) {
      error = errno;
    } else if (rename(passing.c_str(), target_.c_str()) != 0) {
      error = errno;
      unlink(passing.c_str());
    }
  }
  if (error != 0) {
    Discard();
    return SystemFailure(error);
  }
  UnmarkPending(fd_.get());
  if (Status closed = fd_.Close(); !closed.ok()) return closed;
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
