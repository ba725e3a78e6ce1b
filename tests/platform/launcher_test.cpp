// The real launcher, with small /bin/sh scripts standing in for the engine. Each script is
// written by the test into a temporary folder of its own.
#include "platform/launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "core/runs.h"
#include "core/texts.h"
#include "platform/qt_platform.h"
#include "tests/support/scratch.h"

namespace orvane {
namespace {

// Hang guard for runs that end within milliseconds; generous for loaded sanitizer runs.
constexpr int kWaitMs = 60'000;

using support::ReadBytes;

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  support::WriteBytes(path, text);
  chmod(path.c_str(), mode);
}

// An engine: a /bin/sh script with the given body.
std::string Script(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body + "\n", 0755);
  return path;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> SplitOnNul(const std::string& text) {
  std::vector<std::string> parts;
  size_t begin = 0;
  for (size_t nul; (nul = text.find('\0', begin)) != std::string::npos; begin = nul + 1) {
    parts.push_back(text.substr(begin, nul - begin));
  }
  return parts;
}

// The Qt platform with its message box replaced by a list, and every run's end counted, so that
// Record can be driven through the real launcher without a modal dialog.
class RecordingPlatform : public QtPlatform {
 public:
  std::vector<std::string> messages;
  std::vector<RunEnd> ends;
  void MessageBox(const std::string& text) override { messages.push_back(text); }
  Result<int> Launch(const std::vector<std::string>& argv,
                     std::function<void(const RunEnd&)> onEnd) override {
    return QtPlatform::Launch(argv, [this, onEnd](const RunEnd& end) {
      ends.push_back(end);
      onEnd(end);
    });
  }
};

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* t = std::getenv("TMPDIR")) savedTmpdir_ = t;
    ASSERT_TRUE(tmp_.isValid());
    dir_ = tmp_.path().toStdString();
    // A temporary folder of this test's own, to be checked empty later: nothing of an engine's
    // error output is kept in a file.
    logs_ = dir_ + "/logs";
    ASSERT_EQ(mkdir(logs_.c_str(), 0700), 0);
    setenv("TMPDIR", logs_.c_str(), 1);
    SetPanelDefaults(panel_);
    panel_.previewPath = dir_ + "/vocoder.tmp";
  }
  void TearDown() override {
    if (savedTmpdir_) {
      setenv("TMPDIR", savedTmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    EXPECT_TRUE(QDir(QString::fromStdString(logs_)).isEmpty()) << "a file was left behind";
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  QTemporaryDir tmp_;
  std::string dir_, logs_;
  std::optional<std::string> savedTmpdir_;
  PanelState panel_;
  SetupState setup_;
  RecordingPlatform platform_;
};

TEST_F(LauncherTest, ArgumentsArriveAsTheyAreAndNoShellRuns) {
  ASSERT_EQ(mkdir(Path("my engines").c_str(), 0755), 0);
  const std::string got = Path("arguments");
  setup_.enginePath = Script(Path("my engines/vo coder"), "printf '%s\\0' \"$@\" > '" + got + "'");
  // Paths that a shell would split, expand or run.
  panel_.modulatorPath = Path("mod \"; touch ") + Path("PWNED") + "; \".wav";
  panel_.carrierPath = Path("car $(touch ") + Path("PWNED2") + ") `touch " + Path("PWNED3") +
                       "` 'q' \\ ; & | > <\n$HOME *.wav";
  panel_.previewPath = Path("out put;$(id).tmp");

  ASSERT_TRUE(Record(panel_, setup_, platform_));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.ends.empty(); }, kWaitMs));

  EXPECT_EQ(SplitOnNul(ReadBytes(got)),
            (std::vector<std::string>{panel_.modulatorPath, panel_.carrierPath, "1024", "124", "32",
                                      panel_.previewPath}));
  EXPECT_FALSE(platform_.ends[0].failed());
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_TRUE(panel_.recorded);
  for (const char* name : {"PWNED", "PWNED2", "PWNED3"}) {
    EXPECT_FALSE(Exists(Path(name))) << name;
    EXPECT_FALSE(Exists(name)) << name << " in the current directory";
  }
}

TEST_F(LauncherTest, AnEngineThatCannotBeStartedIsReported) {
  WriteFile(Path("not-executable"), "#!/bin/sh\nexit 0\n", 0644);
  // Executable, but no #! line: a shell would run it; execve refuses it.
  WriteFile(Path("no-interpreter"), "touch " + Path("PWNED") + "\n", 0755);
  ASSERT_EQ(mkdir(Path("a folder").c_str(), 0755), 0);
  struct Row {
    std::string engine;
    int err;
  };
  const Row rows[] = {
      {Path("missing/vocoder"), ENOENT},
      {Path("not-executable"), EACCES},
      {Path("no-interpreter"), ENOEXEC},
      {Path("a folder"), EACCES},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.engine);
    platform_.messages.clear();
    setup_.enginePath = r.engine;
    panel_.modulatorPath = Path("m.wav");
    panel_.carrierPath = Path("c.wav");
    panel_.recorded = true;
    EXPECT_FALSE(Record(panel_, setup_, platform_));
    const std::string reason = r.engine + ": " + std::strerror(r.err);
    EXPECT_EQ(platform_.messages, std::vector<std::string>{texts::kEngineNotStarted + reason});
    EXPECT_FALSE(panel_.recorded);
  }
  QTest::qWait(50);
  EXPECT_TRUE(platform_.ends.empty());
  EXPECT_FALSE(Exists(Path("PWNED")));
}

TEST_F(LauncherTest, AFailingEngineIsNoticed) {
  setup_.enginePath = Script(Path("vocoder"),
                             "echo 'reading the modulator' >&2\n"
                             "echo 'vocoder: /m.wav: not a sound file' >&2\n"
                             "printf '\\n  \\n' >&2\n"
                             "exit 3");
  panel_.modulatorPath = Path("m.wav");
  panel_.carrierPath = Path("c.wav");
  ASSERT_TRUE(Record(panel_, setup_, platform_));
  EXPECT_TRUE(panel_.recorded);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.ends.empty(); }, kWaitMs));
  EXPECT_EQ(platform_.messages, std::vector<std::string>{std::string(texts::kEngineFailed) +
                                                         "vocoder: /m.wav: not a sound file"});
  EXPECT_FALSE(panel_.recorded);
  EXPECT_FALSE(Play(panel_, platform_));
  EXPECT_EQ(platform_.messages.back(), texts::kNotRecorded);
}

// Quick repeated Records with an engine whose earlier runs take longer: each run writes its
// number (the Band Count) into the preview when it ends, the first after 1.2 s, the last at once.
// The preview is the last Record's, also long after the earlier runs would have ended.
TEST_F(LauncherTest, QuickRepeatedRecordsLeaveTheLastOnesPreview) {
  setup_.enginePath = Script(Path("vocoder"),
                             "sleep \"$(( (20 - $5) * 3 ))e-1\"\n"
                             "printf '%s' \"$5\" > \"$6.$$\" && mv \"$6.$$\" \"$6\"");
  panel_.modulatorPath = Path("m.wav");
  panel_.carrierPath = Path("c.wav");
  for (Int16 bands = 16; bands <= 20; ++bands) {
    panel_.knobs[2].value = bands;
    ASSERT_TRUE(Record(panel_, setup_, platform_));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.ends.empty(); }, kWaitMs));
  QTest::qWait(1500);  // past the moment the first run would have written
  EXPECT_EQ(ReadBytes(panel_.previewPath), "20");
  EXPECT_EQ(platform_.ends.size(), 1u) << "a stopped run was reported";
  EXPECT_TRUE(platform_.messages.empty());
  EXPECT_EQ(QDir(QString::fromStdString(dir_)).entryList(QDir::Files),
            QStringList({"vocoder", "vocoder.tmp"}))
      << "a stopped run left a file";
}

// The bundled engine refusing what only a preset file can give: the failure message names the
// reason, not the usage line.
TEST_F(LauncherTest, TheBundledEnginesReasonReachesTheMessage) {
  struct Row {
    Int16 length, overlap, bands;
    std::string reason;
  };
  const Row rows[] = {
      {-5, 124, 32, "vocoder: CHUNK_LENGTH: must be from 16 to 65536, not -5"},
      {1024, 124, 0, "vocoder: BAND_COUNT: must be 1 or more, not 0"},
  };
  setup_.enginePath = ORVANE_VOCODER_PATH;
  panel_.modulatorPath = Path("m.wav");
  panel_.carrierPath = Path("c.wav");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    platform_.messages.clear();
    platform_.ends.clear();
    panel_.knobs[0].value = r.length;
    panel_.knobs[1].value = r.overlap;
    panel_.knobs[2].value = r.bands;
    ASSERT_TRUE(Record(panel_, setup_, platform_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.ends.empty(); }, kWaitMs));
    EXPECT_EQ(platform_.messages, std::vector<std::string>{texts::kEngineFailed + r.reason});
  }
}

// The bundled engine's failures a user can mend, said in the user's words: a modulator that
// went away, one that is no sound.
TEST_F(LauncherTest, TheBundledEnginesFailuresTheUserCanMendAreSaidPlainly) {
  setup_.enginePath = ORVANE_VOCODER_PATH;
  support::WriteBytes(Path("notes.txt"), "not a sound");
  const struct {
    std::string modulator, carrier;
    std::string message;
  } cases[] = {
      {Path("gone-voice.ogg"), Path("notes.txt"), "The modulator gone-voice.ogg cannot be found."},
      {Path("notes.txt"), Path("notes.txt"),
       "The modulator notes.txt is not a sound file the engine can read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    platform_.messages.clear();
    platform_.ends.clear();
    panel_.modulatorPath = c.modulator;
    panel_.carrierPath = c.carrier;
    ASSERT_TRUE(Record(panel_, setup_, platform_));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !platform_.ends.empty(); }, kWaitMs));
    EXPECT_EQ(support::Unisolated(platform_.messages), std::vector<std::string>{c.message});
  }
}

// How runs end, all started at once and watched both ways.
TEST_F(LauncherTest, ReportsStatusSignalAndLastErrorLine) {
  struct Row {
    const char* name;
    std::string body;
    bool exited;
    int status;
    std::string lastLine;
  };
  const Row rows[] = {
      {"success", "echo working >&2\nexit 0", true, 0, "working"},
      {"exit status and trailing blank lines",
       "echo 'first' >&2\necho 'vocoder: bad' >&2\n"
       "printf '\\n \\t\\n\\n' >&2\nexit 3",
       true, 3, "vocoder: bad"},
      {"CRLF line ends", "printf 'one\\r\\ntwo words\\r\\n\\r\\n' >&2\nexit 1", true, 1,
       "two words"},
      {"no line end at the very end", "printf 'a\\nlast' >&2\nexit 5", true, 5, "last"},
      {"standard output is not error output", "echo 'to stdout'\nexit 2", true, 2, ""},
      {"no error output", "exit 7", true, 7, ""},
      {"killed by a signal", "echo 'about to die' >&2\nkill -TERM $$\nsleep 5", false, SIGTERM,
       "about to die"},
      {"a long error output",
       "i=0\nwhile [ $i -lt 2500 ]; do\n"
       "  echo \"progress line $i of a long and chatty engine\" >&2\n"
       "  i=$((i+1))\ndone\necho 'the end' >&2\nexit 4",
       true, 4, "the end"},
      {"a usage hint after the reason",
       "echo 'vocoder: CHUNK_LENGTH: must be from 16 to 65536, not -5' >&2\n"
       "echo 'vocoder: usage: vocoder MODULATOR CARRIER (see --help)' >&2\nexit 2",
       true, 2, "vocoder: CHUNK_LENGTH: must be from 16 to 65536, not -5"},
      {"a 2 MB spew, then the reason",
       "head -c 2000000 /dev/zero | tr '\\0' x >&2\necho >&2\n"
       "echo 'vocoder: the reason' >&2\nexit 1",
       true, 1, "vocoder: the reason"},
      {"the reason, then more blank lines than what is kept",
       "echo 'vocoder: the reason' >&2\nhead -c 100000 /dev/zero | tr '\\0' '\\n' >&2\n"
       "exit 1",
       true, 1, "vocoder: the reason"},
      {"one line longer than what is kept",
       "printf 'HEAD' >&2\nhead -c 100000 /dev/zero | tr '\\0' y >&2\nexit 1", true, 1,
       std::string(kReasonChars, 'y') + texts::kCutMark},
  };
  for (Launcher::Watch watch : {Launcher::Watch::kPidfdOrPoll, Launcher::Watch::kPoll}) {
    SCOPED_TRACE(watch == Launcher::Watch::kPoll ? "polled" : "pidfd");
    Launcher launcher(watch);
    std::map<std::string, RunEnd> ends;
    int i = 0;
    for (const Row& r : rows) {
      const std::string engine = Script(Path("engine" + std::to_string(i++)), r.body);
      const Result<int> started =
          launcher.Launch({engine}, [&ends, name = r.name](const RunEnd& e) { ends[name] = e; });
      ASSERT_TRUE(started.ok()) << started.reason();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() == std::size(rows); }, kWaitMs));
    EXPECT_EQ(launcher.Running(), 0u);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      const RunEnd& e = ends[r.name];
      EXPECT_EQ(e.exited, r.exited);
      EXPECT_EQ(e.status, r.status);
      EXPECT_EQ(e.lastErrorLine, r.lastLine);
    }
  }
}

// A program started with SIGCHLD ignored (a parent may leave it so) still sees its runs end.
TEST_F(LauncherTest, RunsEndAlthoughSigchldWasIgnoredAtTheStart) {
  struct sigaction saved {};
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &ignored, &saved), 0);
  {
    Launcher launcher;
    std::optional<RunEnd> end;
    const std::string engine = Script(Path("engine"), "echo 'vocoder: done' >&2\nexit 3");
    ASSERT_TRUE(launcher.Launch({engine}, [&](const RunEnd& e) { end = e; }).ok());
    EXPECT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, kWaitMs));
    if (end) {
      EXPECT_EQ(end->status, 3);
      EXPECT_EQ(end->lastErrorLine, "vocoder: done");
    }
  }
  sigaction(SIGCHLD, &saved, nullptr);
}

TEST_F(LauncherTest, LaunchDoesNotWaitForTheEngine) {
  const std::string go = Path("go");
  const std::string engine =
      Script(Path("vocoder"), "while [ ! -e '" + go + "' ]; do sleep 0.05; done\nexit 0");
  Launcher launcher;
  std::optional<RunEnd> end;
  ASSERT_TRUE(launcher.Launch({engine}, [&](const RunEnd& e) { end = e; }).ok());
  // The engine cannot have ended: it waits for a file that only this test creates.
  QTest::qWait(200);
  EXPECT_FALSE(end.has_value());
  EXPECT_EQ(launcher.Running(), 1u);
  WriteFile(go, "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }, kWaitMs));
  EXPECT_FALSE(end->failed());
}

// Stop returns at once, without waiting for the engine: the engine and what it started are gone
// soon after (one that ignores SIGTERM too), and nothing reports the run.
TEST_F(LauncherTest, StopEndsTheRunAndWhatItStartedUnreportedWithoutWaiting) {
  const std::string late = Path("late");
  struct Row {
    const char* name;
    std::string body;
    bool ignoresTerm;
  };
  const Row rows[] = {
      {"ends on SIGTERM", "sleep 30", false},
      {"ignores SIGTERM", "trap '' TERM\nwhile :; do sleep 0.05; done", true},
      {"started a process of its own", "(sleep 0.3; touch '" + late + "') &\nwait", false},
  };
  int i = 0;  // every run its own files: a ready file left by an earlier run would mislead
  for (Launcher::Watch watch : {Launcher::Watch::kPidfdOrPoll, Launcher::Watch::kPoll}) {
    SCOPED_TRACE(watch == Launcher::Watch::kPoll ? "polled" : "pidfd");
    Launcher launcher(watch);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      const std::string ready = Path("ready" + std::to_string(i));
      const std::string engine = Script(
          Path("engine" + std::to_string(i++)),
          "echo $$ > '" + ready + ".part'\nmv '" + ready + ".part' '" + ready + "'\n" + r.body);
      bool reported = false;
      const Result<int> started =
          launcher.Launch({engine}, [&](const RunEnd&) { reported = true; });
      ASSERT_TRUE(started.ok()) << started.reason();
      ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(ready); }, kWaitMs));
      const pid_t pid = std::stoi(ReadBytes(ready));

      launcher.Stop(*started);
      // Only the event loop gives an engine that ignores SIGTERM its SIGKILL: had Stop waited
      // for the engine to end, it would be gone by now.
      if (r.ignoresTerm) EXPECT_EQ(kill(pid, 0), 0) << "Stop waited for the engine";
      launcher.Stop(*started);  // being stopped already: nothing more happens
      ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.Running() == 0; }, kWaitMs));
      EXPECT_NE(kill(pid, 0), 0) << "the engine is still there";
      QTest::qWait(600);
      EXPECT_FALSE(reported);
      EXPECT_FALSE(Exists(late)) << "a process the engine started went on";
      launcher.Stop(*started);  // ended already: nothing happens
    }
  }
}

// The descriptors of an "ls -l /proc/PID/fd" listing, with what each refers to.
std::map<int, std::string> Descriptors(const std::string& listing) {
  std::map<int, std::string> fds;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const size_t name = line.rfind(' ', arrow - 1) + 1;
    fds[std::stoi(line.substr(name, arrow - name))] = line.substr(arrow + 4);
  }
  return fds;
}

TEST_F(LauncherTest, TheEngineHoldsNoneOfTheProgramsDescriptors) {
  // Open without close-on-exec, as a library might.
  const std::string marker = Path("held-open");
  WriteFile(marker, "x");
  const int held = open(marker.c_str(), O_RDONLY);
  int pipeFds[2];
  ASSERT_GE(held, 0);
  ASSERT_EQ(pipe(pipeFds), 0);

  // The shell has ls list the shell's own descriptors; one of them is the script it reads. In
  // the background, so that the shell's own standard output is not redirected meanwhile.
  const std::string listing = Path("fds");
  const std::string engine =
      Script(Path("list-fds"), "ls -l /proc/$$/fd > '" + listing + "' &\nwait");
  Launcher launcher;
  bool ended = false;
  ASSERT_TRUE(launcher.Launch({engine}, [&](const RunEnd&) { ended = true; }).ok());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kWaitMs));
  close(held);
  close(pipeFds[0]);
  close(pipeFds[1]);

  const std::map<int, std::string> fds = Descriptors(ReadBytes(listing));
  ASSERT_TRUE(fds.count(0) && fds.count(1) && fds.count(2)) << ReadBytes(listing);
  EXPECT_EQ(fds.at(0), "/dev/null");
  EXPECT_EQ(fds.at(1), "/dev/null");
  EXPECT_EQ(fds.at(2).rfind("pipe:", 0), 0u) << fds.at(2);
  for (const auto& [fd, target] : fds) {
    if (fd > 2) {
      EXPECT_EQ(target, engine) << "descriptor " << fd << " leaked into the engine";
    }
  }
}

// Run in a child process of this test: starts an engine through the Qt platform, writes to
// standard output without a line end (kept in stdio's buffer), then ends the program at once.
int LaunchAndEnd(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QtPlatform platform;
  const Result<int> r =
      platform.Launch(std::vector<std::string>(argv + 2, argv + argc), [](const RunEnd&) {});
  std::printf("%s", r.ok() ? "launched" : r.reason().c_str());
  platform.EndProgram();
  return 1;  // not reached
}

TEST_F(LauncherTest, TheEngineOutlivesTheProgram) {
  const std::string go = Path("go"), report = Path("report");
  // Waits until the program is gone, writes to its error output, which nobody reads any more,
  // then says which session it runs in.
  const std::string engine = Script(
      Path("vocoder"), "while [ ! -e '" + go +
                           "' ]; do sleep 0.05; done\n"
                           "i=0; while [ $i -lt 2000 ]; do echo 'still rendering' >&2; "
                           "i=$((i+1)); done\n"
                           "echo \"$$ $(cut -d ')' -f 2 /proc/$$/stat | cut -d ' ' -f 5)\" > '" +
                           report + ".part'\nmv '" + report + ".part' '" + report + "'");
  QProcess program;
  program.start(QCoreApplication::applicationFilePath(),
                {"--launch-and-end", QString::fromStdString(engine)});
  ASSERT_TRUE(program.waitForFinished(kWaitMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(program.readAllStandardOutput().toStdString(), "launched");  // stdio was flushed
  EXPECT_FALSE(Exists(report));

  WriteFile(go, "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(report); }, kWaitMs));
  int pid = 0, session = 0;
  std::istringstream(ReadBytes(report)) >> pid >> session;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(session, pid) << "the engine leads a session of its own";
  EXPECT_NE(session, getsid(0));
}

TEST(ReasonLine, Cases) {
  const std::string cut(kReasonChars, 'x');
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"\n\n \t\n", ""},
      {"only", "only"},
      {"a\nb\n", "b"},
      {"a\nb\n\n  \n", "b"},
      {"a\r\nb c\r\n", "b c"},
      {"  indented last  \n", "  indented last"},
      // A progress counter rewriting its line, then the reason.
      {"rendering 10%\rrendering 90%\rvocoder: out.wav: No space left on device\n",
       "vocoder: out.wav: No space left on device"},
      // Usage hints after the reason, in the styles engines print them.
      {"vocoder: CHUNK_LENGTH: must be from 16 to 65536, not -5\n"
       "vocoder: usage: vocoder MODULATOR CARRIER CHUNK_LENGTH CHUNK_OVERLAP BAND_COUNT OUTPUT "
       "(see --help)\n",
       "vocoder: CHUNK_LENGTH: must be from 16 to 65536, not -5"},
      {"engine: bad band count\nTry 'engine --help' for more information.\n",
       "engine: bad band count"},
      {"error: no carrier\nUsage: engine [options] MOD CAR LEN OVL BANDS OUT\n"
       "  -q    quiet\n  -v    verbose\n\n       engine --help\n",
       "error: no carrier"},
      {"error: no carrier\nusage: engine MOD CAR\n  -h, --help  show this help\n",
       "error: no carrier"},
      // A reason that only speaks of usage, and output that is nothing but a usage hint.
      {"vocoder: the usage of memory is too high\n", "vocoder: the usage of memory is too high"},
      {"usage: engine MOD CAR\n", "usage: engine MOD CAR"},
      // Long lines are cut, on a character's boundary; control characters show as blanks.
      {std::string(100'000, 'x') + "\n", cut + texts::kCutMark},
      {std::string(kReasonChars - 1, 'x') + "\xc3\xa9\xc3\xa9",
       cut.substr(1) + "\xc3\xa9" + texts::kCutMark},
      {"bad \x1b[31mred\x1b[0m\ttab\n", "bad  [31mred [0m tab"},
  };
  for (const auto& [text, line] : rows) EXPECT_EQ(ReasonLine(text), line) << text.substr(0, 200);
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--launch-and-end") == 0) {
    return orvane::LaunchAndEnd(argc, argv);
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
