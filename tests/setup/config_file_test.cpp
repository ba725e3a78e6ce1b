// The configuration file orvane.cfg and the setup dialog's rules on enginePath and configPath.
#include "setup/config_file.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "core/texts.h"
#include "files/paths.h"
#include "tests/support/fake_platform.h"
#include "tests/support/scratch.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

using support::ReadBytes;
using support::WriteBytes;
using TempDir = support::ScratchDir;

// An engine beside the program: an executable file named as the platform's engine.
std::string PlaceEngine(const TempDir& programDir, mode_t mode = 0755) {
  // The mode is set by a chmod after the write because chmod ignores the umask, which could trim a
  // mode given when the file is created.
  const std::string path = programDir / texts::kEngineFileName;
  WriteBytes(path, "#!/bin/sh\n");
  chmod(path.c_str(), mode);
  return path;
}

// Engine and NotExecutable put the same file in place and differ only in its mode, 0755 against
// 0644. Folder has the right name but is no file. Only Engine may be taken as the bundled engine.
enum class Beside { Nothing, Engine, NotExecutable, Folder };

struct LoadCase {
  const char* name;
  std::optional<std::string> file;  // the configuration file's bytes; nullopt: no file
  Beside beside;                    // what stands beside the program under the engine's name
  // The bundled path lies in a scratch folder made at run time, so a row cannot spell it out. When
  // this is true, expected is not looked at and the rows leave it empty.
  bool expectBundled;               // enginePath is the bundled engine
  std::string expected;             // else enginePath
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in LoadCase's namespace.
// Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Serves the TEST_P below only. The plain TESTs that also say LoadTest do not use this fixture;
// the rows run under ConfigFile/LoadTest, so the two groups need separate filters.
class LoadTest : public ::testing::TestWithParam<LoadCase> {};

// The current directory and the program's folder are two different scratch folders, so a
// configuration file or an engine looked for in the wrong one is not found and the row fails.
TEST_P(LoadTest, SetsCfgAndVoc) {
  const LoadCase& c = GetParam();
  TempDir cwd, program;
  // A nullopt row writes nothing, while a row with "" leaves a file of no bytes. Both must fall
  // back in the same way, but they reach the loader as different cases.
  if (c.file) WriteBytes(cwd / texts::kConfigFileName, *c.file);
  std::string bundled;
  switch (c.beside) {
    case Beside::Nothing:
      break;
    case Beside::Engine:
      bundled = PlaceEngine(program);
      break;
    case Beside::NotExecutable:
      PlaceEngine(program, 0644);
      break;
    case Beside::Folder:
      fs::create_directory(program / texts::kEngineFileName);
      break;
  }

  SetupState s;
  LoadSetup(s, cwd.path(), program.path());

  // The name is spelled out instead of taken from texts::kConfigFileName, so a change to the
  // constant fails here. The path is expected even in rows without a file, since OK writes to it
  // later.
  EXPECT_EQ(s.configPath, cwd / "orvane.cfg");
  EXPECT_EQ(s.enginePath, c.expectBundled ? bundled : c.expected);
}

// Root ignores file modes, so an unreadable file is made here as a folder of the file's name.
// Whatever stands under the name, start-up goes on at once with the bundled engine: nothing but a
// regular file is read (a named pipe with no writer would hold the open or the read for ever, a
// link to /dev/zero would never end), and no more than kConfigMaxBytes of it.
TEST(LoadTest, UnreadableFileFallsBackToTheBundledEngine) {
  struct Row {
    const char* name;
    std::function<void(const std::string& cfg)> make;
    std::string reason;
  };
  // The last row is a regular file one byte over kConfigMaxBytes, the smallest size past the
  // limit, and so gets the other reason. An ASSERT inside a lambda leaves only that lambda; the
  // loop's own checks still run.
  const Row rows[] = {
      {"a folder", [](const std::string& cfg) { fs::create_directory(cfg); },
       texts::kConfigNotRegular},
      {"a named pipe", [](const std::string& cfg) { ASSERT_EQ(mkfifo(cfg.c_str(), 0600), 0); },
       texts::kConfigNotRegular},
      {"a link to a named pipe",
       [](const std::string& cfg) {
         // The pipe stands under a neighbouring name and only the link bears the configuration
         // file's, so what counts is the kind of thing the link leads to.
         ASSERT_EQ(mkfifo((cfg + ".pipe").c_str(), 0600), 0);
         ASSERT_EQ(symlink((cfg + ".pipe").c_str(), cfg.c_str()), 0);
       },
       texts::kConfigNotRegular},
      {"a link to /dev/zero",
       [](const std::string& cfg) { ASSERT_EQ(symlink("/dev/zero", cfg.c_str()), 0); },
       texts::kConfigNotRegular},
      {"a link to /dev/null",
       [](const std::string& cfg) { ASSERT_EQ(symlink("/dev/null", cfg.c_str()), 0); },
       texts::kConfigNotRegular},
      {"a file of one endless line",
       [](const std::string& cfg) { WriteBytes(cfg, std::string(kConfigMaxBytes + 1, 'x')); },
       texts::kConfigTooLarge},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir cwd, program;
    r.make(cwd / texts::kConfigFileName);
    const std::string bundled = PlaceEngine(program);
    SetupState s;
    LoadSetup(s, cwd.path(), program.path());
    EXPECT_EQ(s.enginePath, bundled);
    // The fallback alone does not tell why the file was passed over, so the same path is read once
    // more directly to get the reason.
    const Result<std::string> read = ReadConfigFile(s.configPath);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.reason(), r.reason);
  }
}

// Installed, the program's folder is <prefix>/bin and the engine is in <prefix>/libexec/orvane;
// one beside the program (the build tree) comes first.
TEST(LoadTest, InstalledEngineIsFoundFromTheProgramsFolder) {
  TempDir prefix;
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "libexec/orvane");
  const std::string installed = prefix / ("libexec/orvane/" + std::string(texts::kEngineFileName));
  WriteBytes(installed, "#!/bin/sh\n");
  chmod(installed.c_str(), 0755);
  char real[PATH_MAX];
  // The expected path is the canonical one: a result that still held "bin/../" or a link within
  // the scratch folder's own path would not match.
  ASSERT_NE(realpath(installed.c_str(), real), nullptr);

  SetupState s;
  LoadSetup(s, prefix.path(), prefix / "bin");
  EXPECT_EQ(s.enginePath, real);

  const std::string beside = prefix / ("bin/" + std::string(texts::kEngineFileName));
  WriteBytes(beside, "#!/bin/sh\n");
  chmod(beside.c_str(), 0755);
  // The installed engine is still in place, so this load shows which of the two wins. The same
  // SetupState is used again, so the path from the first load must be overwritten.
  LoadSetup(s, prefix.path(), prefix / "bin");
  EXPECT_EQ(s.enginePath, beside);
}

TEST(LoadTest, RootFolderIsNotDoubled) {
  SetupState s;
  TempDir program;
  // Simply joining folder, slash and name would give "//orvane.cfg". enginePath is not checked, as
  // what the machine's real root folder holds is not under the test's control.
  LoadSetup(s, "/", program.path());
  EXPECT_EQ(s.configPath, "/orvane.cfg");
}

// Rows worth knowing: an empty first line counts as no entry even if a path follows on the second,
// while a stored "none entered" is kept although an engine stands beside the program. In
// "/v/vocoder\r\r\n" the LF ends the line and one CR goes with it, which leaves "/v/vocoder\r".
// Row names become test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ConfigFile, LoadTest,
    ::testing::Values(
        LoadCase{"Missing", std::nullopt, Beside::Nothing, false, "none entered"},
        LoadCase{"MissingWithBundledEngine", std::nullopt, Beside::Engine, true, ""},
        LoadCase{"MissingWithEngineNotExecutable", std::nullopt, Beside::NotExecutable, false,
                 "none entered"},
        LoadCase{"MissingWithFolderNamedAsEngine", std::nullopt, Beside::Folder, false,
                 "none entered"},
        LoadCase{"Empty", "", Beside::Nothing, false, "none entered"},
        LoadCase{"EmptyWithBundledEngine", "", Beside::Engine, true, ""},
        LoadCase{"EmptyFirstLine", "\r\n/opt/other/vocoder\r\n", Beside::Engine, true, ""},
        LoadCase{"NoneEnteredStaysDespiteBundled", "none entered\r\n", Beside::Engine, false,
                 "none entered"},
        LoadCase{"BlanksAndCommas", "/home/a b/My Tools, v2/vocoder, new\r\n", Beside::Engine,
                 false, "/home/a b/My Tools, v2/vocoder, new"},
        LoadCase{"LeadingAndTrailingBlanksKept", "  /opt/v/vocoder \r\n", Beside::Nothing, false,
                 "  /opt/v/vocoder "},
        LoadCase{"CrLf", "/usr/local/bin/vocoder\r\n", Beside::Nothing, false,
                 "/usr/local/bin/vocoder"},
        LoadCase{"Lf", "/usr/local/bin/vocoder\n", Beside::Nothing, false,
                 "/usr/local/bin/vocoder"},
        LoadCase{"NoLineEnd", "/usr/local/bin/vocoder", Beside::Nothing, false,
                 "/usr/local/bin/vocoder"},
        LoadCase{"MoreThanOneLine", "/first/vocoder\r\n/second/vocoder\r\nthird\r\n",
                 Beside::Engine, false, "/first/vocoder"},
        LoadCase{"OnlyOneCrRemoved", "/v/vocoder\r\r\n", Beside::Nothing, false, "/v/vocoder\r"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST(WriteTest, WritesThePathAndOneCrLfOnly) {
  // Blanks, commas and padding are ordinary characters of a path here: the writer must not quote
  // or trim them, and the reader must give them back.
  for (const std::string path :
       {"/usr/bin/vocoder", "/home/a b/My Tools, v2/vocoder, new", "  padded  "}) {
    TempDir dir;
    const std::string cfg = dir / "orvane.cfg";
    // A longer file is replaced, not overwritten in place.
    WriteBytes(cfg, std::string(500, 'x') + "\r\nsecond line\r\n");
    ASSERT_TRUE(WriteConfigFile(cfg, path).ok());
    EXPECT_EQ(ReadBytes(cfg), path + "\r\n");
    // and it reads back whole.
    const Result<std::string> back = ReadConfigFile(cfg);
    ASSERT_TRUE(back.ok()) << back.reason();
    EXPECT_EQ(*back, path);
  }
}

TEST(WriteTest, ReportsWhyTheFileCannotBeWritten) {
  TempDir dir;
  // The reason is the system's text alone, without the path; the message ConfirmSetup shows puts
  // the path in front of it.
  EXPECT_EQ(WriteConfigFile(dir / "no-such-folder/orvane.cfg", "/v").reason(),
            "No such file or directory");
  fs::create_directory(dir / "orvane.cfg");
  // Writing to a folder gives the system's own text, whereas ReadConfigFile answers
  // texts::kConfigNotRegular for one.
  EXPECT_EQ(WriteConfigFile(dir / "orvane.cfg", "/v").reason(), "Is a directory");
}

// Only a regular file is replaced: a named pipe or a device under the name stays as it is.
TEST(WriteTest, APipeOrADeviceIsNotReplaced) {
  TempDir dir;
  const std::string pipe = dir / "pipe.cfg", link = dir / "null.cfg";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  for (const std::string& cfg : {pipe, link}) {
    SCOPED_TRACE(cfg);
    EXPECT_EQ(WriteConfigFile(cfg, "/v").reason(), texts::kConfigNotRegular);
  }
  struct stat st;
  // lstat looks at the entry itself without opening it; opening a pipe that has no other end could
  // block the test.
  ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(support::IsLink(link));
  // The full listing also shows that no temporary file was left behind.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"null.cfg", "pipe.cfg"}));
}

// The file is replaced whole: a write that fails part-way leaves the earlier file as it was.
TEST(WriteTest, AFailedWriteLeavesTheEarlierFileAndNoOther) {
  TempDir dir;
  const std::string cfg = dir / "orvane.cfg";
  WriteBytes(cfg, "/the/earlier/vocoder\r\n");
  // Declared outside the block so that the result outlasts the size limit, which ends before the
  // checks below run.
  Status written;
  {
    // The new content is 40 bytes, 38 of path plus CR LF, so a limit of 8 stops the write after it
    // has begun.
    const support::FileSizeLimit limit(8);
    written = WriteConfigFile(cfg, "/a/much/longer/path/to/the/new/vocoder");
  }
  EXPECT_EQ(written.reason(), "File too large");
  EXPECT_EQ(ReadBytes(cfg), "/the/earlier/vocoder\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"orvane.cfg"});
}

// A configuration file the user could not open for writing is not replaced: OK says why, naming
// the file, and the file stays as it was. As root, the user is nobody (root may write it).
TEST(OkTest, AWriteProtectedFileIsNotReplaced) {
  TempDir dir;
  // Anyone may create and rename entries in this folder, so a replacement by rename would succeed
  // despite the file's mode. The refusal must therefore come from the file's own permissions.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string cfg = dir / "orvane.cfg";
  WriteBytes(cfg, "/the/earlier/vocoder\r\n");
  ASSERT_EQ(chmod(cfg.c_str(), 0444), 0);
  const bool root = geteuid() == 0;
  // The file is given to the user the child becomes, so its mode 0444 denies writing to its own
  // owner.
  if (root) ASSERT_EQ(chown(cfg.c_str(), 65534, 65534), 0);
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  // Giving up root cannot be undone, so it happens in a child process and the later tests keep
  // their rights. The child's FakePlatform is out of the parent's reach, hence the pipe for its
  // message.
  const pid_t pid = fork();
  if (pid == 0) {
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    FakePlatform p;
    ConfirmSetup(SetupState{"/new/vocoder", cfg}, p, [] {});
    const std::string message = p.messages.empty() ? "" : p.messages.front();
    // _exit skips the exit handlers and buffered output inherited from the parent. Status 2 means
    // that the set-up or the pipe failed, not the code under test.
    _exit(write(said[1], message.data(), message.size()) < 0 ? 2 : 0);
  }
  // The parent's copy of the write end has to be closed, or the read loop would never see the end
  // of the data.
  close(said[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = read(said[0], buf, sizeof buf)) > 0;) message.append(buf, size_t(n));
  close(said[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(message, std::string(texts::kConfigNotWritten) + files::ShownPath(cfg) + ": Permission denied");
  EXPECT_EQ(ReadBytes(cfg), "/the/earlier/vocoder\r\n");
  EXPECT_EQ(support::ModeOf(cfg), 0444u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"orvane.cfg"});
}

TEST(WriteTest, KeepsTheFilesPermissionsAndALinkToIt) {
  TempDir dir;
  const std::string real = dir / "kept.cfg";
  const std::string cfg = dir / "orvane.cfg";
  WriteBytes(real, "/old/vocoder\r\n");
  // 0604 is a mode that a newly created file would hardly get by itself, so finding it afterwards
  // means it was carried over.
  ASSERT_EQ(chmod(real.c_str(), 0604), 0);
  // The target is relative, so it must be resolved from the link's folder and not from the
  // process's current directory. Renaming a new file over the link would leave kept.cfg with the
  // old path.
  ASSERT_EQ(symlink("kept.cfg", cfg.c_str()), 0);
  ASSERT_TRUE(WriteConfigFile(cfg, "/new/vocoder").ok());
  EXPECT_EQ(ReadBytes(real), "/new/vocoder\r\n");
  EXPECT_TRUE(support::IsLink(cfg));
  EXPECT_EQ(support::ModeOf(real), 0604u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"kept.cfg", "orvane.cfg"}));
}

TEST(BrowseTest, ChosenPathReplacesTheTextAndCancelKeepsIt) {
  FakePlatform p;
  SetupState s;
  s.enginePath = "stale";
  // The answers are used up in order, one for each dialog; an empty one stands for Cancel.
  p.dialogAnswers = {"/opt/new place/vocoder", ""};

  std::string text = BrowseForEngine(s, p, "none entered");
  EXPECT_EQ(text, "/opt/new place/vocoder");
  EXPECT_EQ(s.enginePath, text);

  // Cancelled: the text stays, and enginePath follows the text.
  s.enginePath = "stale";
  text = BrowseForEngine(s, p, text);
  EXPECT_EQ(text, "/opt/new place/vocoder");
  EXPECT_EQ(s.enginePath, "/opt/new place/vocoder");

  ASSERT_EQ(p.dialogs.size(), 2u);
  for (const FakePlatform::Dialog& d : p.dialogs) {
    EXPECT_FALSE(d.save);
    EXPECT_EQ(d.filter, texts::kEngineFilter);
  }
  EXPECT_TRUE(p.messages.empty());
}

TEST(OkTest, RefusesWhileNoEngineIsLocated) {
  // Both the empty string and the placeholder text count as no engine, and either must stop OK
  // before the panel opens or a file is written.
  for (const std::string voc : {"", "none entered"}) {
    TempDir dir;
    FakePlatform p;
    SetupState s{voc, dir / "orvane.cfg"};
    int opened = 0;
    EXPECT_FALSE(ConfirmSetup(s, p, [&] { ++opened; }));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(p.messages, std::vector<std::string>{texts::kMustLocateEngine});
    EXPECT_FALSE(fs::exists(s.configPath));
  }
}

TEST(OkTest, OpensThePanelThenWritesTheFile) {
  TempDir dir;
  FakePlatform p;
  SetupState s{"/opt/v, 2/vocoder", dir / "orvane.cfg"};
  // Starts as true so that the check below also fails if the callback never runs.
  bool fileAtOpen = true;
  EXPECT_TRUE(ConfirmSetup(s, p, [&] { fileAtOpen = fs::exists(s.configPath); }));
  EXPECT_FALSE(fileAtOpen);
  EXPECT_EQ(ReadBytes(s.configPath), "/opt/v, 2/vocoder\r\n");
  EXPECT_TRUE(p.messages.empty());
  EXPECT_EQ(p.endCalls, 0);
}

TEST(OkTest, UnwritableFileIsReportedAndThePanelStaysOpen) {
  TempDir dir;
  FakePlatform p;
  SetupState s{"/opt/v/vocoder", dir / "gone/orvane.cfg"};
  int opened = 0;
  // The result is true although the write failed: it tells that the panel was opened, not that the
  // file was saved.
  EXPECT_TRUE(ConfirmSetup(s, p, [&] { ++opened; }));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(p.messages, std::vector<std::string>{std::string(texts::kConfigNotWritten) +
                                                 files::ShownPath(s.configPath) +
                                                 ": No such file or directory"});
  EXPECT_EQ(p.endCalls, 0);
}

}  // namespace
}  // namespace orvane
