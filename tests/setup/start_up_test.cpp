// orvane's command line, and where a start keeps orvane.cfg and vocoder.tmp.
#include "setup/start_up.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "core/state.h"
#include "core/texts.h"
#include "setup/config_file.h"
#include "tests/support/fake_platform.h"
#include "tests/support/scratch.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

TEST(StartArgs, OptionsAndOnePresetInAnyOrder) {
  struct Row {
    std::vector<std::string> args;
    bool fromMenu;
    std::string preset;
    std::string error;
  };
  const Row rows[] = {
      {{}, false, "", ""},
      {{"--from-menu"}, true, "", ""},
      {{"/home/u/a b.ovp"}, false, "/home/u/a b.ovp", ""},
      // The desktop entry's "--from-menu %f", with and without a file.
      {{"--from-menu", "x.ovp"}, true, "x.ovp", ""},
      {{"--from-menu", ""}, true, "", ""},
      {{"x.ovp", "--from-menu"}, true, "x.ovp", ""},
      {{"--", "--from-menu"}, false, "--from-menu", ""},
      {{"-"}, false, "-", ""},
      {{"--frommenu"}, false, "", "unknown option --frommenu"},
      {{"-x"}, false, "", "unknown option -x"},
      {{"a.ovp", "b.ovp"}, false, "", "more than one preset file named"},
  };
  for (const Row& r : rows) {
    const Result<StartArgs> got = ParseStartArgs(r.args);
    SCOPED_TRACE(testing::PrintToString(r.args));
    EXPECT_EQ(got.reason(), r.error);
    if (!r.error.empty()) continue;
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->fromMenu, r.fromMenu);
    EXPECT_EQ(got->preset, r.preset);
  }
}

// Qt's own options, with their values, are Qt's, with one dash or two; everything else stays for
// ParseStartArgs, in order, and "--" ends the options.
TEST(StartArgs, TheToolkitsOptionsAreLeftToIt) {
  using Args = std::vector<std::string>;
  const std::pair<Args, Args> rows[] = {
      {{"-platform", "offscreen", "a.ovp"}, {"a.ovp"}},
      {{"--platform", "xcb", "--from-menu"}, {"--from-menu"}},
      {{"-style=Fusion", "-reverse", "-qwindowtitle", "Vocoder", "x.ovp"}, {"x.ovp"}},
      {{"-display", ":1", "-geometry", "300x200", "-stylesheet", "s.qss"}, {}},
      {{"--bogus"}, {"--bogus"}},
      {{"-bogus", "-platform"}, {"-bogus"}},  // a value missing at the end
      {{"--", "-platform", "x.ovp"}, {"--", "-platform", "x.ovp"}},
      {{"a.ovp", "-"}, {"a.ovp", "-"}},
  };
  for (const auto& [in, out] : rows) {
    SCOPED_TRACE(testing::PrintToString(in));
    EXPECT_EQ(WithoutToolkitOptions(in), out);
  }
}

// A scratch tree that another user may enter: the current folder and a home of the test's own.
class Start : public testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    chmod(root_.c_str(), 0755);
    fs::create_directory(root_ / "cwd");
    fs::create_directory(root_ / "home");
    chmod((root_ / "home").c_str(), 0777);
    for (const char* name : {"HOME", "XDG_STATE_HOME"})
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    setenv("HOME", Path("home").c_str(), 1);
    unsetenv("XDG_STATE_HOME");
  }
  void TearDown() override {
    unsetenv("HOME");
    unsetenv("XDG_STATE_HOME");
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  // FilesFolder as a user who cannot write in a folder of mode 0555: nobody, when the test runs
  // as root (whom no mode bit stops).
  std::string FilesFolderUnprivileged(const std::string& cwd) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
      close(out[0]);
      if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(125);
      const std::string folder = FilesFolder(cwd, false);
      const bool whole =
          write(out[1], folder.data(), folder.size()) == static_cast<ssize_t>(folder.size());
      _exit(whole ? 0 : 1);
    }
    close(out[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? got : "child failed";
  }

  support::ScratchDir scratch_;
  fs::path root_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(Start, FromAShellInAWritableFolderTheFilesStayThere) {
  EXPECT_EQ(FilesFolder(Path("cwd"), false), Path("cwd"));
  // Nothing was made elsewhere, and the probe left nothing behind.
  EXPECT_FALSE(fs::exists(Path("home/.local")));
  EXPECT_TRUE(fs::is_empty(Path("cwd")));
}

TEST_F(Start, FromTheMenuTheFilesGoToThePrivatePerUserFolder) {
  struct Row {
    std::optional<std::string> stateHome;  // XDG_STATE_HOME; nullopt: unset
    std::string expected;                  // under the scratch tree
  };
  const Row rows[] = {
      {std::nullopt, "home/.local/state/orvane"},
      {"", "home/.local/state/orvane"},
      {"relative/state", "home/.local/state/orvane"},  // not absolute: ignored
      {Path("xdg state"), "xdg state/orvane"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expected);
    if (r.stateHome)
      setenv("XDG_STATE_HOME", r.stateHome->c_str(), 1);
    else
      unsetenv("XDG_STATE_HOME");
    const std::string folder = FilesFolder(Path("cwd"), true);
    EXPECT_EQ(folder, Path(r.expected));
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST_F(Start, InAFolderThatCannotBeWrittenTheFilesGoToThePerUserFolder) {
  chmod(Path("cwd").c_str(), 0555);
  EXPECT_EQ(FilesFolderUnprivileged(Path("cwd")), Path("home/.local/state/orvane"));
  EXPECT_TRUE(fs::is_directory(Path("home/.local/state/orvane")));
  EXPECT_TRUE(fs::is_empty(Path("cwd")));
}

// The whole start as the program makes it: the setup dialog's OK writes orvane.cfg into the
// chosen folder, and the preview goes there too; the current folder is left alone.
TEST_F(Start, AMenuStartWritesTheConfigurationAndPreviewPathIntoThePerUserFolder) {
  const std::string folder = FilesFolder(Path("cwd"), true);
  SetupState setup;
  LoadSetup(setup, folder, "");
  setup.enginePath = "/usr/libexec/orvane/vocoder";
  FakePlatform p;
  ASSERT_TRUE(ConfirmSetup(setup, p, [] {}));
  EXPECT_TRUE(p.messages.empty());
  EXPECT_EQ(support::ReadBytes(Path("home/.local/state/orvane/orvane.cfg")),
            "/usr/libexec/orvane/vocoder\r\n");
  EXPECT_EQ(PreviewPath(folder), Path("home/.local/state/orvane/vocoder.tmp"));
  EXPECT_TRUE(fs::is_empty(Path("cwd")));

  // The next menu start reads it back.
  SetupState again;
  LoadSetup(again, FilesFolder(Path("cwd"), true), "");
  EXPECT_EQ(again.enginePath, "/usr/libexec/orvane/vocoder");
}

// Programs running at once with one folder each take a preview of their own, the first the
// vocoder.tmp users know; one that ends gives its preview back to the next start.
TEST_F(Start, ProgramsRunningAtOnceNeverShareAPreview) {
  const std::string runtime = Path("runtime");
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> kept = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string folder = Path("cwd");
  {
    const PreviewClaim first(folder);
    std::optional<PreviewClaim> second(folder);
    const PreviewClaim other(Path("home"));  // another folder: its own vocoder.tmp
    EXPECT_EQ(first.path(), Path("cwd/vocoder.tmp"));
    EXPECT_EQ(second->path(), Path("cwd/vocoder-2.tmp"));
    EXPECT_EQ(other.path(), Path("home/vocoder.tmp"));
    {
      const PreviewClaim third(folder);
      EXPECT_EQ(third.path(), Path("cwd/vocoder-3.tmp"));
    }
    second.reset();
    EXPECT_EQ(PreviewClaim(folder).path(), Path("cwd/vocoder-2.tmp"));
  }
  EXPECT_EQ(PreviewClaim(folder).path(), Path("cwd/vocoder.tmp"));
  // The user's folder holds nothing of it.
  EXPECT_TRUE(fs::is_empty(folder));
  if (kept) setenv("XDG_RUNTIME_DIR", kept->c_str(), 1);
}

// Wherever the locks can be kept, programs at once on one folder take previews apart: the
// runtime folder, else (unset, empty, a file, another user's) the per-user state folder, else
// beside the preview; a lock name that cannot be opened is passed over; a 65th program has its
// own too, and with no lock to be had at all a program takes a name of its own.
TEST_F(Start, PreviewsStayApartWhereverTheLocksCanBeKept) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> kept = saved ? std::optional<std::string>(saved) : std::nullopt;
  const std::string folder = Path("cwd");
  const std::string state = Path("home/.local/state/orvane");
  support::WriteBytes(Path("a-file"), "");
  ASSERT_EQ(mkdir(Path("runtime").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("theirs").c_str(), 0700), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(Path("theirs").c_str(), 65534, 65534), 0);
  }
  struct Row {
    const char* name;
    std::optional<std::string> runtime;  // XDG_RUNTIME_DIR, or unset
    std::string stateHome;               // XDG_STATE_HOME, or ""
    std::string locks;                   // the folder that holds the locks
  };
  const Row rows[] = {
      {"the runtime folder", Path("runtime"), "", Path("runtime/orvane")},
      {"no runtime folder", std::nullopt, "", state},
      {"an empty one", "", "", state},
      {"a file", Path("a-file"), "", state},
      {"another user's", Path("theirs"), "", root ? state : Path("theirs/orvane")},
      {"nor a state folder", std::nullopt, Path("a-file/state"), folder},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.runtime) {
      setenv("XDG_RUNTIME_DIR", row.runtime->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    if (!row.stateHome.empty()) setenv("XDG_STATE_HOME", row.stateHome.c_str(), 1);
    {
      const PreviewClaim a(folder), b(folder), c(folder);
      EXPECT_EQ(a.path(), Path("cwd/vocoder.tmp"));
      EXPECT_EQ(b.path(), Path("cwd/vocoder-2.tmp"));
      EXPECT_EQ(c.path(), Path("cwd/vocoder-3.tmp"));
      const std::vector<std::string> names = support::Names(row.locks);
      EXPECT_EQ(std::count_if(names.begin(), names.end(),
                              [](const std::string& n) { return n.ends_with(".lock"); }),
                3);
    }
    unsetenv("XDG_STATE_HOME");
    fs::remove_all(state);
    for (const std::string& name : support::Names(folder)) fs::remove(fs::path(folder) / name);
  }

  // Two programs on one folder, one started where the runtime folder is set and one where it
  // is not (a desktop session and a login from elsewhere): apart too.
  {
    setenv("XDG_RUNTIME_DIR", Path("runtime").c_str(), 1);
    const PreviewClaim desktop(folder);
    unsetenv("XDG_RUNTIME_DIR");
    const PreviewClaim elsewhere(folder);
    EXPECT_EQ(desktop.path(), Path("cwd/vocoder.tmp"));
    EXPECT_EQ(elsewhere.path(), Path("cwd/vocoder-2.tmp"));
  }

  setenv("XDG_RUNTIME_DIR", Path("runtime").c_str(), 1);
  struct stat place;
  ASSERT_EQ(stat(folder.c_str(), &place), 0);
  const auto lock = [&](int n) {
    return Path("runtime/orvane/preview-" + std::to_string(place.st_dev) + "-" +
                std::to_string(place.st_ino) + "-" + std::to_string(n) + ".lock");
  };
  // Lock names that are a folder and a link to nothing: passed over.
  fs::remove_all(Path("runtime/orvane"));
  ASSERT_EQ(mkdir(Path("runtime/orvane").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(lock(1).c_str(), 0700), 0);
  ASSERT_EQ(symlink(Path("nowhere").c_str(), lock(2).c_str()), 0);
  {
    const PreviewClaim a(folder), b(folder);
    EXPECT_EQ(a.path(), Path("cwd/vocoder-3.tmp"));
    EXPECT_EQ(b.path(), Path("cwd/vocoder-4.tmp"));
  }
  fs::remove_all(Path("runtime/orvane"));
  // A 65th program, and more.
  {
    std::vector<std::unique_ptr<PreviewClaim>> many;
    std::set<std::string> paths;
    for (int i = 0; i < 70; ++i) {
      many.push_back(std::make_unique<PreviewClaim>(folder));
      paths.insert(many.back()->path());
    }
    EXPECT_EQ(paths.size(), 70u);
    EXPECT_EQ(many.back()->path(), Path("cwd/vocoder-70.tmp"));
  }
  // No lock at all to be had: a name of the program's own.
  fs::remove_all(Path("runtime/orvane"));
  ASSERT_EQ(mkdir(Path("runtime/orvane").c_str(), 0700), 0);
  for (int n = 1; n <= kMostPreviews; ++n) ASSERT_EQ(mkdir(lock(n).c_str(), 0700), 0);
  EXPECT_EQ(PreviewClaim(folder).path(), Path("cwd/vocoder-p" + std::to_string(getpid()) + ".tmp"));
  EXPECT_TRUE(fs::is_empty(folder));

  if (kept) {
    setenv("XDG_RUNTIME_DIR", kept->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace orvane
