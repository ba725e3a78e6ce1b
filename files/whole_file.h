// Files read whole, and files replaced whole: a new file is written beside the target and
// renamed over it only once it is complete, so a failure at any point leaves the old file as it
// was and no half-written one in its place. Plain C++ over POSIX.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/descriptor.h"
#include "files/status.h"

namespace orvane::files {

// What ReadWholeFile accepts, and how it names what it refuses.
struct ReadRules {
  std::size_t max_bytes = 0;  // a file holding more is refused, with the reason `too_large`
  std::string too_large;
  bool regular_only = false;  // anything but a regular file is refused, with `not_regular`
  std::string not_regular = {};
};

// The file's bytes. The file is opened without blocking (a named pipe with no writer cannot hold
// the caller at the open). Reasons: the system's ("No such file or directory") or the rules'.
Result<std::string> ReadWholeFile(const std::string& path, const ReadRules& rules);

// How a PendingFile takes its target's place.
struct ReplaceRules {
  // A symbolic link at the target is followed (through every link, to a file that may not exist
  // yet): the file it names is replaced, the link kept. Otherwise the link itself is replaced.
  bool follow_links = true;
  // The new file gets the permissions of the regular file it replaces, and its owner and group
  // where the process may give them (root may; a user may keep a group of theirs); otherwise
  // (and for a new target) those of any new file, 0666 less the umask.
  bool keep_permissions = true;
  // The file's data, and then its name in the folder, are flushed to disk with the rename.
  bool sync = true;
  // The new file is made without a name in the target's folder (O_TMPFILE) and gets one only
  // when it takes the target's place, so nothing of it is left whatever ends the program before
  // (a kill included). Where the file system cannot, it has a name from `temp_name` until then.
  bool unnamed = true;
};

// The rules above, and only a regular file is replaced: a named pipe, a device or a socket at
// the target (or where a followed link leads) is refused, with the reason `not_regular`, before
// anything is created.
struct ReplaceRegularRules : ReplaceRules {
  std::string not_regular;
};

// A new file beside a target, taking the target's place on Commit. Until then (and when it is
// dropped without a Commit, or Commit fails) the new file is removed and the target is left as
// it was. Every reason is the system's ("Permission denied", "Is a directory", "File name too
// long"), but the rules' `not_regular`.
class PendingFile {
 public:
  // `temp_name`: the new file's name in the target's folder, ending in XXXXXX, which Create
  // turns into the process's number and a part no other file there has. While it waits, the new
  // file carries a lock its maker holds and, once that is held, a mark (an extended attribute,
  // where the file system keeps them) naming this machine's boot and host and the file itself.
  // Create also removes this user's files of that name that carry the mark this machine gave
  // them through this folder and that no process holds (what a kill at the wrong moment left
  // behind), and nothing else.
  PendingFile(std::string target, std::string temp_name, ReplaceRules rules = {});
  PendingFile(std::string target, std::string temp_name, ReplaceRegularRules rules);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the new file, after checking that it can take the target's place: a folder, a
  // missing folder, a name too long for the folder, (under ReplaceRegularRules) a file that is
  // no regular one, a file the process could not open for writing ("Permission denied") and
  // another user's file in a folder with the sticky bit ("Operation not permitted") are refused
  // before anything is created.
  Status Create();
  // The new file, open for writing; not valid before Create or after Commit and Discard.
  int fd() const { return fd_.get(); }
  // The new file's path while it has a name before Commit: "" before Create, and always for an
  // unnamed file. Once created, the string stays as it is (a signal handler may hold its
  // characters) for the object's life.
  const std::string& temp_path() const { return temp_path_; }
  // The file that Commit replaces or creates (the one a followed link names); known after Create.
  const std::string& target() const { return target_; }

  // Writes all of `data` at the descriptor's position.
  Status Write(std::string_view data);
  // Completes the file and renames it over the target. An unnamed file is linked into the
  // folder straight as the target when there is none yet, else under a passing name that is
  // renamed over it with every signal held, so no signal that can be held leaves that name
  // behind (a SIGKILL in between can; the next Create in the folder removes it).
  Status Commit();
  // Removes the new file now (done by the destructor too, unless committed).
  void Discard();

 private:
  Status Link();

  std::string target_;  // the file replaced (the one a followed link names)
  std::string temp_name_;
  std::string temp_path_;  // "" until created, and for an unnamed file
  ReplaceRules rules_;
  std::optional<std::string> not_regular_;  // set: only a regular file is replaced
  Descriptor fd_;
  bool exists_ = false;  // the new file has a name on disk and is not yet renamed
};

// Replaces (or creates) the file at `path` with `data` through a PendingFile.
Status ReplaceWholeFile(const std::string& path, std::string_view data,
                        const std::string& temp_name, ReplaceRules rules = {});
Status ReplaceWholeFile(const std::string& path, std::string_view data,
                        const std::string& temp_name, ReplaceRegularRules rules);

}  // namespace orvane::files
