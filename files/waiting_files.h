// The names a new file has while it waits to take its target's place (PendingFile), and the
// files a run that has ended left waiting under such names. Plain C++ over POSIX.
#pragma once

#include <sys/types.h>

#include <string>

namespace orvane::files {

// `pattern` with its XXXXXX made into the process's number, a dash and six random characters.
std::string UniqueLeaf(const std::string& pattern);

// The number of the process that made `leaf` after `pattern` (by UniqueLeaf), or 0 when `leaf`
// is no such name.
pid_t MakerOf(const std::string& leaf, const std::string& pattern);

// Marks the new file open as `fd` as waiting, and locks it for as long as the maker keeps it
// open. Where the file system keeps no extended attributes the file stays unmarked, and is never
// taken for a leftover.
void MarkPending(int fd);

// Takes the mark off the file open as `fd`: it has taken its target's place.
void UnmarkPending(int fd);

// Removes from `dir` the files named after `pattern` that a run which has ended left there
// waiting: marked, of this user's, and locked by no process.
void RemoveLeftovers(const std::string& dir, const std::string& pattern);

}  // namespace orvane::files
