// The names a new file has while it waits to take its target's place (PendingFile), and the
// files a run that has ended left waiting under such names. Plain C++ over POSIX.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace orvane::files {

// `pattern` with its XXXXXX made into the process's number, a dash and six random characters.
std::string UniqueLeaf(const std::string& pattern);

// The number of the process that made `leaf` after `pattern` (by UniqueLeaf), or 0 when `leaf`
// is no such name.
pid_t MakerOf(const std::string& leaf, const std::string& pattern);

// What the mark of a waiting file names: the machine's boot and host, and the file as the maker
// sees it (its device, inode and, where the file system gives it, its birth time). A sweep takes
// a file for its own machine's only when it finds the same: a file made through another mount
// (whose locks it may not see), on another host or before a restart, or a copy of a marked file
// (another inode or birth) is not.
struct PendingMark {
  std::string boot;  // the kernel's boot id
  std::string host;
  dev_t device = 0;
  ino_t inode = 0;
  std::string born;  // seconds.nanoseconds, or "" where the file system does not say
};

// The mark this process gives the file open as `fd`; none where the boot or the file is unknown.
std::optional<PendingMark> MarkFor(int fd);

// The mark as the file carries it (an extended attribute's value).
std::string MarkText(const PendingMark& mark);

// Locks the new file open as `fd` for as long as the maker keeps it open, and only once it holds
// the lock marks it as waiting (a sweep may hold the lock for a moment: the maker waits for it,
// a second at most). Returns whether the file is marked; an unmarked file (no lock, no extended
// attributes on its file system) is never taken for a leftover.
bool MarkPending(int fd);

// Takes the mark off the file open as `fd`: it has taken its target's place.
void UnmarkPending(int fd);

// Removes from `dir` the files named after `pattern` that a run which has ended left there
// waiting: of this user's, marked by this machine since its start through the folder as the
// sweep sees it, and locked by no process.
void RemoveLeftovers(const std::string& dir, const std::string& pattern);

}  // namespace orvane::files
