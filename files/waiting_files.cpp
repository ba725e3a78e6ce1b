#include "files/waiting_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// How long a maker waits for a sweep that holds its new file's lock for a moment (a sweep that
// opened the name between the file's creation and the maker's lock): 1000 tries 1 ms apart.
constexpr int kLockTries = 1000;

// This machine's boot and host: "" where the boot is unknown (no /proc), and then nothing is
// marked, so nothing is swept.
struct Machine {
  std::string boot, host;
};

const Machine& ThisMachine() {
  static const Machine machine = [] {
    Machine m;
    const Descriptor fd(open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
    char buf[128];
    const ssize_t n = fd.valid() ? read(fd.get(), buf, sizeof buf) : -1;
    if (n > 0) m.boot.assign(buf, static_cast<size_t>(n));
    while (!m.boot.empty() && (m.boot.back() == '\n' || m.boot.back() == ' ')) m.boot.pop_back();
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) m.host = host;
    return m;
  }();
  return machine;
}

}  // namespace

std::optional<PendingMark> MarkFor(int fd) {
  const Machine& machine = ThisMachine();
  if (machine.boot.empty()) return std::nullopt;
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0 ||
      (sx.stx_mask & STATX_INO) == 0) {
    return std::nullopt;
  }
  PendingMark mark{machine.boot, machine.host, makedev(sx.stx_dev_major, sx.stx_dev_minor),
                   static_cast<ino_t>(sx.stx_ino), ""};
  if ((sx.stx_mask & STATX_BTIME) != 0) {
    char born[48];
    std::snprintf(born, sizeof born, "%lld.%09u", static_cast<long long>(sx.stx_btime.tv_sec),
                  sx.stx_btime.tv_nsec);
    mark.born = born;
  }
  return mark;
}

std::string MarkText(const PendingMark& mark) {
  return "boot=" + mark.boot + " host=" + mark.host + " device=" +
         std::to_string(major(mark.device)) + ":" + std::to_string(minor(mark.device)) +
         " inode=" + std::to_string(mark.inode) + " born=" + mark.born;
}

bool MarkPending(int fd) {
  bool locked = false;
  for (int tries = 0; !locked && tries < kLockTries; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      locked = true;
    } else if (errno == EWOULDBLOCK) {
      usleep(1000);
    } else if (errno != EINTR) {
      break;  // no locks here: a mark without one could be taken for a leftover
    }
  }
  if (!locked) return false;
  const std::optional<PendingMark> mark = MarkFor(fd);
  if (!mark) return false;
  const std::string text = MarkText(*mark);
  return fsetxattr(fd, kPendingMark, text.data(), text.size(), 0) == 0;
}

void UnmarkPending(int fd) { fremovexattr(fd, kPendingMark); }

namespace {

// Whether the file open as `fd` carries the mark this process would have given it: made by a run
// of this machine since its start, through this folder as the caller sees it, and not a copy.
bool MarkedHere(int fd) {
  const std::optional<PendingMark> mark = MarkFor(fd);
  if (!mark) return false;
  const std::string expected = MarkText(*mark);
  std::string found(expected.size() + 1, '\0');
  const ssize_t n = fgetxattr(fd, kPendingMark, found.data(), found.size());
  return n >= 0 && static_cast<size_t>(n) == expected.size() &&
         found.compare(0, expected.size(), expected) == 0;
}

}  // namespace

// Removes from `dir` the files named after `pattern` that a run which has ended left there: a
// run killed outright (SIGKILL cannot be held off) between linking its finished file under a
// passing name and renaming it over the target, or one that had to write under a name from the
// start. Only a file of this user's that carries this machine's mark for it and that no process
// holds locked is one: a live run's (in another PID namespace too) is locked; one made through
// another mount, whose lock may not be seen from here, or on another host or before a restart,
// is marked for another device, host or boot; a user's own file is unmarked, and a copy of a
// marked one (cp -a, rsync -X) marked for another inode or birth.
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
        !MarkedHere(fd.get())) {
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
