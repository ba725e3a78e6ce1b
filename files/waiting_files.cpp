#include "files/waiting_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <random>

#include "files/descriptor.h"

namespace orvane::files {

namespace {

constexpr char kUniqueChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

}  // namespace

// `pattern` with its XXXXXX made into the process's number, a dash and six random characters.
std::string UniqueLeaf(const std::string& pattern) {
  thread_local std::minstd_rand gen{std::random_device{}()};
  const size_t x = pattern.rfind("XXXXXX");
  if (x == std::string::npos) return pattern;
  std::string unique = std::to_string(getpid()) + "-";
  for (int i = 0; i < 6; ++i) unique += kUniqueChars[gen() % (sizeof kUniqueChars - 1)];
  return pattern.substr(0, x) + unique + pattern.substr(x + 6);
}

// The number of the process that made `leaf` after `pattern` (by UniqueLeaf), or 0 when `leaf`
// is no such name.
pid_t MakerOf(const std::string& leaf, const std::string& pattern) {
  const size_t x = pattern.rfind("XXXXXX");
  if (x == std::string::npos) return 0;
  const std::string head = pattern.substr(0, x);
  const std::string tail = pattern.substr(x + 6);
  if (leaf.size() < head.size() + tail.size() + 8 || leaf.compare(0, head.size(), head) != 0 ||
      leaf.compare(leaf.size() - tail.size(), tail.size(), tail) != 0) {
    return 0;
  }
  const std::string unique = leaf.substr(head.size(), leaf.size() - head.size() - tail.size());
  const size_t dash = unique.find('-');
  if (dash == 0 || dash == std::string::npos || unique.size() - dash - 1 != 6 ||
      unique.find_first_not_of("0123456789") != dash ||
      unique.find_first_not_of(kUniqueChars, dash + 1) != std::string::npos || dash > 9) {
    return 0;
  }
  return static_cast<pid_t>(std::stol(unique.substr(0, dash)));
}

namespace {

// The mark a new file carries while it waits to take its target's place (an extended attribute,
// where the file system keeps them): with the lock its maker holds on it meanwhile, it tells a
// file left by a run that has ended from a live run's and from a user's own file of a like name.
constexpr char kPendingMark[] = "user.orvane.pending";

}  // namespace

// Marks the new file open as `fd` and locks it for as long as the maker keeps it open. Where the
// file system keeps no extended attributes the file stays unmarked, and is never taken for a
// leftover.
void MarkPending(int fd) {
  flock(fd, LOCK_EX | LOCK_NB);
  fsetxattr(fd, kPendingMark, "1", 1, 0);
}

void UnmarkPending(int fd) { fremovexattr(fd, kPendingMark); }

// Removes from `dir` the files named after `pattern` that a run which has ended left there: a
// run killed outright (SIGKILL cannot be held off) between linking its finished file under a
// passing name and renaming it over the target, or one that had to write under a name from the
// start. Only a file of this user's that carries the mark and that no process holds locked is
// one: a live run's (in another PID namespace too) is locked, a user's own file is unmarked.
void RemoveLeftovers(const std::string& dir, const std::string& pattern) {
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    if (MakerOf(entry->d_name, pattern) <= 0) continue;
    const Descriptor fd(openat(dirfd(folder), entry->d_name,
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid() || flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
        fgetxattr(fd.get(), kPendingMark, nullptr, 0) < 0) {
      continue;
    }
    // Still the same file under that name.
    struct stat named;
    if (fstatat(dirfd(folder), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == st.st_dev && named.st_ino == st.st_ino) {
      unlinkat(dirfd(folder), entry->d_name, 0);
    }
  }
  closedir(folder);
}

}  // namespace orvane::files
