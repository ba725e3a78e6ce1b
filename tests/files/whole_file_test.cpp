// The file layer: descriptors, whole reads, and replacing a file only once the new one is
// complete.
#include "files/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "files/waiting_files.h"
#include "tests/support/scratch.h"

namespace orvane::files {
namespace {

using support::ReadBytes;
using support::ScratchDir;
using support::WriteBytes;

using support::IsLink;
using support::ModeOf;
using support::Names;

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Sets the umask for as long as it lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(umask(mask)) {}
  ~Umask() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST(Descriptor, ClosesOnceWhereverItsOwnerGoes) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    Descriptor first(fd);
    Descriptor second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_TRUE(IsOpen(fd));
    Descriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), fd);
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));

  Descriptor closed(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int other = closed.get();
  EXPECT_TRUE(closed.Close().ok());
  EXPECT_FALSE(closed.valid());
  EXPECT_FALSE(IsOpen(other));
  EXPECT_TRUE(closed.Close().ok());  // nothing left to close
}

TEST(ReadWholeFile, GivesTheBytesOrTheReason) {
  ScratchDir dir;
  std::string large(200 * 1024, '\0');  // more than one read's worth, NUL bytes included
  std::mt19937 gen(5);
  for (char& c : large) c = static_cast<char>(gen());
  WriteBytes(dir / "large", large);
  WriteBytes(dir / "empty", "");
  WriteBytes(dir / "at-limit", std::string(1000, 'a'));
  WriteBytes(dir / "over-limit", std::string(1001, 'a'));
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);  // no writer: an open could wait for ever

  struct Row {
    std::string name;
    std::size_t max_bytes;
    bool regular_only;
    std::optional<std::string> bytes;  // or the reason:
    std::string reason;
  };
  const Row rows[] = {
      {"large", 1 << 20, true, large, ""},
      {"empty", 10, true, "", ""},
      {"at-limit", 1000, true, std::string(1000, 'a'), ""},
      {"over-limit", 1000, true, std::nullopt, "too large"},
      {"missing", 1000, true, std::nullopt, "No such file or directory"},
      {"folder", 1000, true, std::nullopt, "not regular"},
      {"folder", 1000, false, std::nullopt, "Is a directory"},
      {"pipe", 1000, true, std::nullopt, "not regular"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name + (r.regular_only ? ", regular files only" : ""));
    const Result<std::string> read = ReadWholeFile(dir / r.name, {.max_bytes = r.max_bytes,
                                                                  .too_large = "too large",
                                                                  .regular_only = r.regular_only,
                                                                  .not_regular = "not regular"});
    ASSERT_EQ(read.ok(), r.bytes.has_value()) << read.reason();
    if (r.bytes) {
      EXPECT_TRUE(read.value() == *r.bytes);
    } else {
      EXPECT_EQ(read.reason(), r.reason);
    }
  }
}

TEST(PendingFile, TakesTheTargetsPlaceOnlyOnCommit) {
  // An unnamed new file shows in the folder only once it is the target; a named one (where the
  // file system has no unnamed files) sits beside it until then.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    ScratchDir dir;
    const std::string target = dir / "target";
    WriteBytes(target, std::string(5000, 'o'));  // longer than what replaces it
    PendingFile file(target, ".new-XXXXXX", {.unnamed = unnamed});
    EXPECT_EQ(file.temp_path(), "");
    ASSERT_TRUE(file.Create().ok());
    const std::string temp = file.temp_path();
    if (unnamed) {
      EXPECT_EQ(temp, "");
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"target"});
    } else {
      // The process's number, a dash and six characters in place of the XXXXXX.
      const std::string made_by_us = dir / (".new-" + std::to_string(getpid()) + "-");
      EXPECT_EQ(temp.rfind(made_by_us, 0), 0u) << temp;
      EXPECT_EQ(temp.size(), made_by_us.size() + 6) << temp;
    }
    ASSERT_TRUE(file.Write("new ").ok());
    ASSERT_TRUE(file.Write("bytes").ok());
    EXPECT_EQ(ReadBytes(target), std::string(5000, 'o'));
    if (!unnamed) {
      EXPECT_EQ(ReadBytes(temp), "new bytes");
    }

    ASSERT_TRUE(file.Commit().ok());
    EXPECT_EQ(file.temp_path(), temp);  // kept for a signal handler that may still hold it
    EXPECT_EQ(ReadBytes(target), "new bytes");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"target"});

    // And where there was no target.
    PendingFile fresh(dir / "fresh", ".new-XXXXXX", {.unnamed = unnamed});
    ASSERT_TRUE(fresh.Create().ok());
    ASSERT_TRUE(fresh.Write("fresh bytes").ok());
    ASSERT_TRUE(fresh.Commit().ok());
    EXPECT_EQ(ReadBytes(dir / "fresh"), "fresh bytes");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fresh", "target"}));
  }
}

// A process killed while its new file is still unnamed leaves nothing in the folder.
TEST(PendingFile, AnUnnamedFileGoesWithAKilledProcess) {
  ScratchDir dir;
  WriteBytes(dir / "keep", "the earlier file");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    PendingFile file(dir / "keep", ".new-XXXXXX");
    const bool made = file.Create().ok() && file.temp_path().empty() && file.Write("half").ok();
    const char c = made ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y') << "an unnamed file in a scratch folder";
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep"});
  EXPECT_EQ(ReadBytes(dir / "keep"), "the earlier file");
}

// Whatever goes wrong before the rename, the earlier file stays as it was and the new one goes.
TEST(PendingFile, WithoutACommitTheEarlierFileStaysAndNothingIsLeft) {
  ScratchDir dir;
  const std::string target = dir / "keep";
  const std::string earlier = "the earlier file";
  enum class Ending { kDropped, kDiscarded, kWriteFails };
  for (const Ending ending : {Ending::kDropped, Ending::kDiscarded, Ending::kWriteFails}) {
    SCOPED_TRACE(static_cast<int>(ending));
    WriteBytes(target, earlier);
    {
      PendingFile file(target, ".new-XXXXXX");
      ASSERT_TRUE(file.Create().ok());
      if (ending == Ending::kWriteFails) {
        const support::FileSizeLimit limit(10);
        const Status written = file.Write(std::string(100, 'n'));
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(written.reason(), "File too large");
      } else {
        ASSERT_TRUE(file.Write("half of it").ok());
      }
      if (ending == Ending::kDiscarded) {
        const int fd = file.fd();
        file.Discard();
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep"});
        EXPECT_FALSE(IsOpen(fd));
      }
    }
    EXPECT_EQ(ReadBytes(target), earlier);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"keep"});
  }
}

TEST(PendingFile, RefusesWhatCannotBeReplacedBeforeCreatingAnything) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  struct Row {
    std::string target;
    std::string reason;
  };
  const Row rows[] = {
      {dir / "folder", "Is a directory"},
      {dir / "no folder/file", "No such file or directory"},
      {dir / "loop", "Too many levels of symbolic links"},
      // Found before the new file is made, not when it would take the name.
      {dir / std::string(256, 'n'), "File name too long"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.target);
    const Status replaced = ReplaceWholeFile(r.target, "x", ".new-XXXXXX");
    EXPECT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.reason(), r.reason);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "loop"}));
    EXPECT_TRUE(support::Names(dir / "folder").empty());
  }
}

// Under ReplaceRegularRules, a named pipe or a device (reached through a link too) is refused and
// left as it is; a regular file or a new name is written as under the plain rules.
TEST(PendingFile, RegularOnlyLeavesPipesAndDevicesAlone) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink((dir / "pipe").c_str(), (dir / "to-pipe").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "to-null").c_str()), 0);
  WriteBytes(dir / "regular", "old");
  struct Row {
    std::string name;
    bool replaced;
  };
  const Row rows[] = {
      {"pipe", false}, {"to-pipe", false}, {"to-null", false}, {"regular", true}, {"new", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Status s = ReplaceWholeFile(dir / r.name, "new", ".new-XXXXXX",
                                      ReplaceRegularRules{{}, "not a regular file"});
    EXPECT_EQ(s.ok(), r.replaced) << s.reason();
    if (r.replaced) {
      EXPECT_EQ(ReadBytes(dir / r.name), "new");
    } else {
      EXPECT_EQ(s.reason(), "not a regular file");
    }
  }
  struct stat st;
  ASSERT_EQ(lstat((dir / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(IsLink(dir / "to-pipe"));
  EXPECT_TRUE(IsLink(dir / "to-null"));
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"new", "pipe", "regular", "to-null", "to-pipe"}));
}

// A link at the target and the permissions of the file replaced, under each of the rules.
// Whether the folder keeps extended attributes (the mark of a file waiting to take a target's
// place).
bool KeepsMarks(const std::string& folder) {
  const std::string probe = folder + "/.probe";
  WriteBytes(probe, "");
  const bool kept = setxattr(probe.c_str(), "user.orvane.probe", "1", 1, 0) == 0;
  unlink(probe.c_str());
  return kept;
}

// A run in a child process that made its new file for `target` under a name (through
// PendingFile) and holds it; killed with it, when asked. Ends the child when it goes.
class HeldFile {
 public:
  HeldFile(const std::string& target, ReplaceRules rules, bool kill_it) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      PendingFile file(target, ".new-XXXXXX", rules);
      if (!file.Create().ok() || !file.Write("half").ok()) _exit(1);
      const std::string path = file.temp_path() + "\n";
      if (write(ready[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char buf[4096];
    const ssize_t n = read(ready[0], buf, sizeof buf);
    close(ready[0]);
    if (n > 1) path_ = std::string(buf, static_cast<size_t>(n) - 1);
    if (kill_it) End();
  }
  ~HeldFile() { End(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // The new file's path ("" when the child could not make it).
  const std::string& path() const { return path_; }
  std::string leaf() const { return path_.substr(path_.rfind('/') + 1); }
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  std::string path_;
};

// A process that made a file under a name and was killed leaves it; the next Create in the
// folder removes it, and only it: a user's own file of a like name and a live run's file (its
// maker's number may name no process here: another PID namespace) stay.
TEST(PendingFile, RemovesOnlyWhatARunThatHasEndedLeft) {
  ScratchDir dir;
  if (!KeepsMarks(dir.path())) GTEST_SKIP() << dir.path() << " keeps no extended attributes";
  const ReplaceRules named = {.unnamed = false};
  HeldFile live(dir / "target", named, false);
  ASSERT_FALSE(live.path().empty());
  const HeldFile dead(dir / "target", named, true);
  ASSERT_FALSE(dead.path().empty());
  // The live run's file as another PID namespace would name it: a number no process here has.
  const std::string elsewhere = dir / ".new-4194999-abcdef";
  ASSERT_EQ(rename(live.path().c_str(), elsewhere.c_str()), 0);
  WriteBytes(dir / ".new-4194998-ghijkl", "the user's own");
  std::vector<std::string> before = {".new-4194998-ghijkl", ".new-4194999-abcdef", dead.leaf()};
  std::sort(before.begin(), before.end());
  ASSERT_EQ(dir.Names(), before);

  ASSERT_TRUE(ReplaceWholeFile(dir / "target", "whole", ".new-XXXXXX", named).ok());
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{".new-4194998-ghijkl", ".new-4194999-abcdef", "target"}));
  EXPECT_EQ(ReadBytes(dir / ".new-4194998-ghijkl"), "the user's own");
  EXPECT_EQ(ReadBytes(elsewhere), "half");
  // The finished file carries no mark of its time as a new file.
  EXPECT_LT(getxattr((dir / "target").c_str(), "user.orvane.pending", nullptr, 0), 0);
}

// A file named like a leftover and unlocked is removed only when its mark says a run of this
// machine made it, since its start, through this folder as the sweep sees it: not a copy of a
// leftover (cp -a, rsync -X carry the mark to another inode), nor a file marked on another host,
// before a restart, or through another mount (whose maker's lock the sweep may not see).
TEST(PendingFile, ASweepRemovesOnlyWhatThisMachineMarkedThroughThisFolder) {
  ScratchDir dir;
  if (!KeepsMarks(dir.path())) GTEST_SKIP() << dir.path() << " keeps no extended attributes";
  const ReplaceRules named = {.unnamed = false};
  const HeldFile dead(dir / "target", named, true);
  ASSERT_FALSE(dead.path().empty());
  const std::string copy = dir / ".new-4194990-cpcopy";
  ASSERT_EQ(std::system(("cp -a '" + dead.path() + "' '" + copy + "'").c_str()), 0);
  ASSERT_GT(getxattr(copy.c_str(), "user.orvane.pending", nullptr, 0), 0) << "cp kept no mark";

  struct Case {
    const char* leaf;
    std::function<void(PendingMark&)> change;  // of this machine's mark for the file
    const char* mark = nullptr;                // or this mark as it stands
    bool removed = false;
  };
  const std::vector<Case> cases = {
      {".new-4194991-asmade", [](PendingMark&) {}, nullptr, true},
      {".new-4194992-ahostB", [](PendingMark& m) { m.host += "-b"; }},
      {".new-4194993-before", [](PendingMark& m) { m.boot[0] = m.boot[0] == '0' ? '1' : '0'; }},
      {".new-4194994-mountB", [](PendingMark& m) { m.device = makedev(major(m.device) + 7, 0); }},
      {".new-4194995-inodeB", [](PendingMark& m) { m.inode += 1; }},
      {".new-4194996-bornly", [](PendingMark& m) { m.born = "1.000000001"; }},
      {".new-4194997-oldone", nullptr, "1"},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / c.leaf, "the user's");
    std::string mark = c.mark ? c.mark : "";
    if (c.change) {
      const Descriptor fd(open((dir / c.leaf).c_str(), O_RDONLY | O_CLOEXEC));
      std::optional<PendingMark> m = MarkFor(fd.get());
      ASSERT_TRUE(m) << "no mark for a file here";
      c.change(*m);
      mark = MarkText(*m);
    }
    ASSERT_EQ(setxattr((dir / c.leaf).c_str(), "user.orvane.pending", mark.data(), mark.size(), 0),
              0);
  }

  ASSERT_TRUE(ReplaceWholeFile(dir / "target", "whole", ".new-XXXXXX", named).ok());
  EXPECT_FALSE(std::filesystem::exists(dead.path())) << "a killed run's leftover stays";
  EXPECT_EQ(ReadBytes(copy), "half") << "the user's copy of a leftover";
  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(dir / c.leaf), !c.removed) << c.leaf;
  }
}

// A sweep that opened and locked a new file's name between its creation and its maker's lock
// (another run's Create in the same folder) holds the lock for a moment only: the maker waits
// for it and marks the file only once it holds it, so no later sweep finds it marked and free.
TEST(PendingFile, AMakerMarksItsFileOnlyOnceItHoldsItsLock) {
  ScratchDir dir;
  if (!KeepsMarks(dir.path())) GTEST_SKIP() << dir.path() << " keeps no extended attributes";
  const std::string path = dir / ".new-4194989-racing";
  const Descriptor maker(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  ASSERT_TRUE(maker.valid());
  Descriptor sweep(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(flock(sweep.get(), LOCK_EX | LOCK_NB), 0);
  std::thread sweep_ends([&sweep] {
    usleep(50'000);
    sweep = Descriptor();
  });
  MarkPending(maker.get());
  sweep_ends.join();
  ASSERT_GT(getxattr(path.c_str(), "user.orvane.pending", nullptr, 0), 0);

  ASSERT_TRUE(ReplaceWholeFile(dir / "target", "whole", ".new-XXXXXX", {.unnamed = false}).ok());
  EXPECT_TRUE(std::filesystem::exists(path)) << "a live run's file was swept";
  const Descriptor other(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_NE(flock(other.get(), LOCK_EX | LOCK_NB), 0) << "the maker holds no lock on its file";
}

// Two mounts of one folder that share no locks (bindfs here; sshfs, SMB and two hosts on one
// share are alike): a run's file made through one is not swept by a run through the other,
// which cannot see its lock; through the first it is, once the run has ended.
TEST(PendingFile, AFileMadeThroughAnotherMountIsLeftToIt) {
  if (std::system("command -v bindfs >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bindfs";
  ScratchDir dir;
  for (const char* sub : {"folder", "mount-a", "mount-b"}) mkdir((dir / sub).c_str(), 0700);
  const std::string a = dir / "mount-a", b = dir / "mount-b";
  // A bindfs mount of the folder at `at`, unmounted when it goes.
  struct Mount {
    std::string at;
    bool ok = false;
    Mount(const std::string& folder, std::string where) : at(std::move(where)) {
      ok = std::system(("bindfs '" + folder + "' '" + at + "' 2>/dev/null").c_str()) == 0;
    }
    ~Mount() {
      if (ok) std::system(("fusermount -u '" + at + "' 2>/dev/null || umount '" + at + "'").c_str());
    }
  };
  const Mount mount_a(dir / "folder", a);
  if (!mount_a.ok) GTEST_SKIP() << "bindfs cannot mount here (no FUSE)";
  const Mount mount_b(dir / "folder", b);
  ASSERT_TRUE(mount_b.ok);
  if (!KeepsMarks(a)) GTEST_SKIP() << a << " keeps no extended attributes";

  HeldFile run(a + "/out.wav", {}, false);  // bindfs makes no unnamed file: it has a name
  ASSERT_FALSE(run.path().empty());
  ASSERT_TRUE(ReplaceWholeFile(b + "/other.wav", "whole", ".new-XXXXXX").ok());
  EXPECT_TRUE(std::filesystem::exists(run.path())) << "swept through the other mount";
  run.End();
  ASSERT_TRUE(ReplaceWholeFile(b + "/other.wav", "whole", ".new-XXXXXX").ok());
  EXPECT_TRUE(std::filesystem::exists(run.path()));  // its lock is not seen from there
  ASSERT_TRUE(ReplaceWholeFile(a + "/other.wav", "whole", ".new-XXXXXX").ok());
  EXPECT_FALSE(std::filesystem::exists(run.path())) << "a leftover of its own mount stays";
}

// Replaces `path` with `data` as the user `uid` (a child process that gives up root).
Status ReplaceAs(uid_t uid, const std::string& path, const std::string& data) {
  int result[2];
  if (pipe(result) != 0) return Fail("no pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    close(result[0]);
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
    const Status s = ReplaceWholeFile(path, data, ".new-XXXXXX");
    const std::string reason = s.ok() ? "" : s.reason();
    if (write(result[1], reason.data(), reason.size()) < 0) _exit(2);
    _exit(s.ok() ? 0 : 1);
  }
  close(result[1]);
  std::string reason;
  char buf[512];
  for (ssize_t n; (n = read(result[0], buf, sizeof buf)) > 0;) reason.append(buf, size_t(n));
  close(result[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return Fail("the child could not run");
  if (WEXITSTATUS(status) == 0) return {};
  return Fail(reason);
}

// A file is replaced only where the user could have opened it for writing and the rename at the
// end will be allowed, and that is known before anything is made; what protected the earlier file
// (its owner, group and mode) protects the new one where the process may give them.
TEST(PendingFile, ReplacesOnlyWhatTheUserCouldWriteAndKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of two users";
  constexpr uid_t kNobody = 65534;
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  struct Row {
    const char* what;
    mode_t folder_mode;  // the folder is root's
    uid_t owner;         // of the earlier file
    mode_t mode;
    uid_t writer;
    std::string reason;  // "" when replaced
  };
  const Row rows[] = {
      {"the user's own file in a folder anyone may write", 0777, kNobody, 0644, kNobody, ""},
      {"the user's own write-protected file", 0777, kNobody, 0444, kNobody, "Permission denied"},
      {"another user's file the user may not open", 0777, 0, 0600, kNobody, "Permission denied"},
      {"another user's file anyone may write, in a sticky folder", 01777, 0, 0666, kNobody,
       "Operation not permitted"},
      {"the user's own file in a sticky folder", 01777, kNobody, 0644, kNobody, ""},
      {"a user's file replaced by root: still theirs", 0755, kNobody, 0600, 0, ""},
      {"a user's write-protected file replaced by root, who may", 0755, kNobody, 0444, 0, ""},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string folder = dir / ("f" + std::to_string(++n));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), r.folder_mode), 0);
    const std::string target = folder + "/file";
    WriteBytes(target, "the earlier file");
    ASSERT_EQ(chown(target.c_str(), r.owner, r.owner), 0);
    ASSERT_EQ(chmod(target.c_str(), r.mode), 0);
    const Status s = ReplaceAs(r.writer, target, "the new file");
    EXPECT_EQ(s.reason(), r.reason);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"file"});
    struct stat st = {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(ReadBytes(target), r.reason.empty() ? "the new file" : "the earlier file");
    EXPECT_EQ(st.st_uid, r.owner);
    EXPECT_EQ(st.st_gid, r.owner);
    EXPECT_EQ(st.st_mode & 07777, r.mode);
  }
}

TEST(ReplaceRules, LinksAreFollowedAndPermissionsKeptOnlyWhenAsked) {
  struct Row {
    bool follow_links;
    bool keep_permissions;
    bool link_kept;   // else the link is replaced by the new file, and real stays as it was
    mode_t new_mode;  // of the file that holds the new bytes (umask 027)
  };
  const Row rows[] = {
      {true, true, true, 0604},
      {true, false, true, 0640},
      {false, true, false, 0640},  // the link is no regular file to take permissions from
      {false, false, false, 0640},
  };
  const Umask mask(027);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "follow " << r.follow_links << ", keep " << r.keep_permissions);
    ScratchDir dir;
    const std::string real = dir / "real";
    const std::string link = dir / "link";
    WriteBytes(real, "old");
    ASSERT_EQ(chmod(real.c_str(), 0604), 0);
    ASSERT_EQ(symlink("real", link.c_str()), 0);
    const ReplaceRules rules = {.follow_links = r.follow_links,
                                .keep_permissions = r.keep_permissions};
    ASSERT_TRUE(ReplaceWholeFile(link, "new", ".new-XXXXXX", rules).ok());
    EXPECT_EQ(IsLink(link), r.link_kept);
    EXPECT_EQ(ReadBytes(real), r.link_kept ? "new" : "old");
    EXPECT_EQ(ReadBytes(link), "new");
    EXPECT_EQ(ModeOf(link), r.new_mode);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link", "real"}));

    // A link to a file that is not there yet: followed, the file made where it points.
    ASSERT_EQ(symlink("later", (dir / "ahead").c_str()), 0);
    ASSERT_TRUE(ReplaceWholeFile(dir / "ahead", "made", ".new-XXXXXX", rules).ok());
    EXPECT_EQ(IsLink(dir / "ahead"), r.follow_links);
    EXPECT_EQ(ReadBytes(dir / "ahead"), "made");
    EXPECT_EQ(std::filesystem::exists(dir / "later"), r.follow_links);
    std::filesystem::remove(dir / "ahead");
    std::filesystem::remove(dir / "later");

    // A new file gets the permissions of any new file.
    ASSERT_TRUE(ReplaceWholeFile(dir / "fresh", "new", ".new-XXXXXX", rules).ok());
    EXPECT_EQ(ModeOf(dir / "fresh"), 0640u);
  }
}

}  // namespace
}  // namespace orvane::files
