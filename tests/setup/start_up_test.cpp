// orvane's command line, and where a start keeps orvane.cfg and vocoder.tmp.
#include "setup/start_up.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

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
  // Without a runtime folder of the user's own: vocoder.tmp, as always.
  unsetenv("XDG_RUNTIME_DIR");
  const PreviewClaim a(folder), b(folder);
  EXPECT_EQ(b.path(), Path("cwd/vocoder.tmp"));
  if (kept) setenv("XDG_RUNTIME_DIR", kept->c_str(), 1);
}

}  // namespace
}  // namespace orvane
