// Runs that must fail cleanly, and runs that meet: a bad input never touches an earlier output,
// and no run leaves a torn file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/file_error.h"
#include "files/descriptor.h"
#include "files/waiting_files.h"
#include "test_support.h"

namespace orvane::engine {
namespace {

using enginetest::LastLine;
using enginetest::Outcome;
using enginetest::ReadBytes;
using enginetest::ReadSound;
using enginetest::RunVocoder;
using enginetest::Sound;
using enginetest::TempDir;
using enginetest::WriteBytes;
using enginetest::WriteSound;

// The bytes of a valid WAV file, cut to `keep` bytes.
std::string WavBytes(const TempDir& dir, const Sound& s, size_t keep = std::string::npos) {
  WriteSound(dir / "whole.wav", s);
  std::string bytes = ReadBytes(dir / "whole.wav");
  std::remove((dir / "whole.wav").c_str());
  return bytes.substr(0, keep);
}

struct Bad {
  const char* what;
  std::vector<std::string> args;  // "@" stands for the folder, "#" for the output folder
  int exit_code;
  std::string names;  // a piece of standard error: the file or the argument at fault
  bool unprivileged = false;
};

std::string Expand(const std::string& a, const TempDir& dir) {
  std::string r;
  for (char ch : a) {
    if (ch == '@') {
      r += dir.path();
    } else if (ch == '#') {
      r += dir.path() + "/out";
    } else {
      r += ch;
    }
  }
  return r;
}

TEST(Failures, BadInputIsReportedAndTheEarlierOutputStaysAsItWas) {
  const std::string good = "@/good.wav";
  const Bad cases[] = {
      {"missing file", {"@/missing.wav", good, "1024", "124", "32", "#/out.wav"}, 1, "missing.wav"},
      {"a directory", {good, "@/folder", "1024", "124", "32", "#/out.wav"}, 1, "folder"},
      {"a text file named .wav",
       {"@/text.wav", good, "1024", "124", "32", "#/out.wav"},
       1,
       "text.wav"},
      {"an empty file", {good, "@/empty.wav", "1024", "124", "32", "#/out.wav"}, 1, "empty.wav"},
      {"a WAV cut off inside its header",
       {"@/cut.wav", good, "1024", "124", "32", "#/out.wav"},
       1,
       "cut.wav"},
      {"a WAV with no frames",
       {good, "@/none.wav", "1024", "124", "32", "#/out.wav"},
       1,
       "none.wav: holds no audio frames"},
      {"a modulator with no frames",
       {"@/none.wav", good, "1024", "124", "32", "#/out.wav"},
       1,
       "none.wav: holds no audio frames"},
      {"an unwritable output folder",
       {good, good, "1024", "124", "32", "#/out.wav"},
       1,
       "out.wav",
       true},
      {"too few arguments", {good, good, "1024", "124", "32"}, 2, "expected 6 arguments"},
      {"too many arguments",
       {good, good, "1024", "124", "32", "#/out.wav", "x"},
       2,
       "expected 6 arguments"},
      {"abc", {good, good, "abc", "124", "32", "#/out.wav"}, 2, "CHUNK_LENGTH"},
      {"0", {good, good, "1024", "124", "0", "#/out.wav"}, 2, "BAND_COUNT"},
      {"-5", {good, good, "1024", "-5", "32", "#/out.wav"}, 2, "CHUNK_OVERLAP"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteSound(dir / "good.wav", enginetest::Music(8000, 1));
    mkdir((dir / "folder").c_str(), 0755);
    WriteBytes(dir / "text.wav", "This is not a sound file, whatever its name says.\n");
    WriteBytes(dir / "empty.wav", "");
    WriteBytes(dir / "cut.wav", WavBytes(dir, enginetest::Music(100, 1), 30));
    WriteSound(dir / "none.wav", enginetest::Silence(0, 1));
    mkdir((dir / "out").c_str(), 0755);
    const std::string earlier = "an earlier render, to be left alone";
    WriteBytes(dir / "out/out.wav", earlier);
    if (c.unprivileged) {
      // Readable by everyone, the output folder writable by nobody.
      chmod(dir.path().c_str(), 0755);
      chmod((dir / "good.wav").c_str(), 0644);
      chmod((dir / "out").c_str(), 0555);
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(Expand(a, dir));

    const Outcome r = RunVocoder(args, c.unprivileged);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err.rfind("vocoder: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dir / "out/out.wav"), earlier);
    EXPECT_EQ(enginetest::Names(dir / "out"), std::vector<std::string>{"out.wav"});
    chmod((dir / "out").c_str(), 0755);
  }
}

TEST(Failures, TheReasonIsTheLastLineAndAUsageLineOnlyHelpsWithTheShape) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "@" stands for the folder
    int exit_code;
    std::string last;  // the whole last line, "@" for the folder
    bool usage;        // the usage line comes before it
  };
  const Case cases[] = {
      {"a bad number",
       {"@/x.wav", "@/x.wav", "-5", "124", "32", "@/o.wav"},
       2,
       "vocoder: CHUNK_LENGTH: must be from 16 to 65536, not -5",
       false},
      {"five arguments",
       {"@/x.wav", "@/x.wav", "1024", "124", "32"},
       2,
       "vocoder: expected 6 arguments, got 5",
       true},
      {"help beside a file",
       {"--help", "@/x.wav"},
       2,
       "vocoder: --help: an option only on its own",
       true},
      {"a note, then a missing carrier",
       {"@/x.wav", "@/missing.wav", "256", "512", "128", "@/o.wav"},
       1,
       "vocoder: @/missing.wav cannot be found",
       false},
      // The panel passes whatever path was picked: a modulator called --help is a file.
      {"a modulator called --help",
       {"--help", "@/x.wav", "1024", "124", "32", "@/o.wav"},
       1,
       "vocoder: --help cannot be found",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteSound(dir / "x.wav", enginetest::Music(4000, 1));
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(Expand(a, dir));
    const Outcome r = RunVocoder(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(LastLine(r.err), Expand(c.last, dir)) << r.err;
    EXPECT_EQ(r.err.find("usage: vocoder") != std::string::npos, c.usage) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "o.wav"));
  }
}

// A source the engine cannot take is said in plain words naming it, never in libsndfile's
// ("System error : No such file or directory"); a damaged sound keeps libsndfile's detail after
// the plain words.
TEST(Failures, ASourceThatCannotBeTakenIsSaidInPlainWords) {
  TempDir dir;
  WriteSound(dir / "x.wav", enginetest::Music(4000, 1));
  // The other source is read by every run, the unprivileged one's too.
  chmod(dir.path().c_str(), 0755);
  chmod((dir / "x.wav").c_str(), 0644);
  WriteBytes(dir / "notes.txt", "not a sound at all, only words\n");
  WriteBytes(dir / "cut.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  WriteBytes(dir / "closed.wav", ReadBytes(dir / "x.wav"));
  chmod((dir / "closed.wav").c_str(), 0);
  mkdir((dir / "folder.wav").c_str(), 0755);
  struct Case {
    std::string source;
    std::string said;  // after the source's path
    bool unprivileged = false;
  };
  const Case cases[] = {
      {"gone.wav", " cannot be found"},
      {"no-folder/gone.wav", " cannot be found"},
      {"x.wav/inside.wav", " cannot be found"},  // a file taken for a folder
      {"notes.txt", " is not a sound file the engine can read"},
      {"cut.wav", " is not a sound file the engine can read: "},
      {"folder.wav", " is a folder, not a sound file"},
      {"closed.wav", " cannot be read: you have no permission to read it", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string source = dir / c.source;
    for (const bool asModulator : {true, false}) {
      const std::string other = dir / "x.wav";
      const Outcome r = RunVocoder({asModulator ? source : other, asModulator ? other : source,
                                    "1024", "124", "32", dir / "o.wav"},
                                   c.unprivileged);
      EXPECT_EQ(r.exit_code, 1) << r.err;
      const std::string last = LastLine(r.err);
      EXPECT_EQ(last.rfind("vocoder: " + source + c.said, 0), 0u) << r.err;
      if (c.said.back() != ' ') {
        EXPECT_EQ(last, "vocoder: " + source + c.said);
      }
      EXPECT_EQ(r.err.find("System error"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(dir / "o.wav"));
    }
  }
}

TEST(Failures, NoThreadToSpareIsReportedAndTheEarlierOutputStaysAsItWas) {
  // The run's user (nobody, when the tests run as root, whom the limit does not bind) may have
  // one process and no thread more, so every thread the engine starts fails: the run must end
  // with a message that names the output, not abort.
  TempDir dir;
  WriteSound(dir / "x.wav", enginetest::Music(8000, 1));
  chmod(dir.path().c_str(), 0755);
  chmod((dir / "x.wav").c_str(), 0644);
  mkdir((dir / "out").c_str(), 0777);
  chmod((dir / "out").c_str(), 0777);
  const std::string earlier = "an earlier render, to be left alone";
  WriteBytes(dir / "out/out.wav", earlier);
  // The run's user's own file, which it may replace.
  if (getuid() == 0) {
    ASSERT_EQ(chown((dir / "out/out.wav").c_str(), 65534, 65534), 0);
  }
  const Outcome r =
      RunVocoder({dir / "x.wav", dir / "x.wav", "1024", "124", "32", dir / "out/out.wav"}, true,
                 {.threads = 1});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err.rfind("vocoder: " + dir / "out/out.wav" + ": could not start a thread", 0), 0u)
      << r.err;
  EXPECT_EQ(ReadBytes(dir / "out/out.wav"), earlier);
  EXPECT_EQ(enginetest::Names(dir / "out"), std::vector<std::string>{"out.wav"});
}

// A valid WAV holding `frames` frames of the given shape.
void ExpectCompleteWav(const std::string& path, long frames, int channels) {
  SF_INFO info = {};
  const Sound s = ReadSound(path, &info);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(s.frames(), frames);
  EXPECT_EQ(s.channels, channels);
  // The data chunk's size agrees with the file's: nothing is missing or left over.
  EXPECT_EQ(ReadBytes(path).size(), 44u + static_cast<size_t>(frames) * channels * 2);
}

TEST(Failures, TwoRunsAtOnceOnOneOutputBothFinishAndLeaveOneCompleteFile) {
  TempDir dir;
  WriteSound(dir / "a.wav", enginetest::Music(60000, 1, 44100, 1));
  WriteSound(dir / "b.wav", enginetest::Noise(60000, 2, 0.5));
  WriteSound(dir / "c.wav", enginetest::Music(30000, 1, 44100, 2));
  mkdir((dir / "out").c_str(), 0755);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Different lengths, so a torn mixture of the two would show.
    const int first = enginetest::StartVocoder(
        {dir / "a.wav", dir / "b.wav", "1024", "124", "32", dir / "out/vocoder.tmp"}, dir / "err1");
    const int second = enginetest::StartVocoder(
        {dir / "c.wav", dir / "b.wav", "256", "0", "16", dir / "out/vocoder.tmp"}, dir / "err2");
    const Outcome r1 = enginetest::WaitVocoder(first, dir / "err1");
    const Outcome r2 = enginetest::WaitVocoder(second, dir / "err2");
    EXPECT_EQ(r1.exit_code, 0) << r1.err;
    EXPECT_EQ(r2.exit_code, 0) << r2.err;
    SF_INFO info = {};
    const Sound out = ReadSound(dir / "out/vocoder.tmp", &info);
    ASSERT_TRUE(out.frames() == 60000 || out.frames() == 30000) << out.frames();
    ExpectCompleteWav(dir / "out/vocoder.tmp", out.frames(), 2);
    EXPECT_EQ(enginetest::Names(dir / "out"), std::vector<std::string>{"vocoder.tmp"});
  }
}

// Whether run `pid` has its new output open in `folder`: an unnamed file shows among its
// descriptors as "<folder>/#<number> (deleted)"; a named one as a second name in the folder.
bool OutputUnderWay(int pid, const std::string& folder) {
  std::error_code ec;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string to = std::filesystem::read_symlink(fd.path(), ec).string();
    if (to.rfind(folder + "/", 0) == 0 && to.find(" (deleted)") != std::string::npos) return true;
  }
  return enginetest::Names(folder).size() == 2;
}

TEST(Failures, ARunEndedByAnySignalLeavesTheEarlierOutputAndNothingElse) {
  // The modulator comes through a pipe that this test holds open, so the run is certainly
  // still going, its output half-written, when the signal comes.
  TempDir dir;
  WriteSound(dir / "car.wav", enginetest::Noise(5000, 2, 0.5));
  const std::string bytes = WavBytes(dir, enginetest::Music(200000, 1), std::string::npos);
  mkdir((dir / "out").c_str(), 0755);
  const std::string earlier = "an earlier render";
  WriteBytes(dir / "out/out.wav", earlier);
  ASSERT_EQ(mkfifo((dir / "mod.fifo").c_str(), 0600), 0);

  for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGUSR1,
                  SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF}) {
    SCOPED_TRACE(strsignal(sig));
    const int pid = enginetest::StartVocoder(
        {dir / "mod.fifo", dir / "car.wav", "1024", "124", "32", dir / "out/out.wav"}, dir / "err");
    const int fifo = open((dir / "mod.fifo").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    // The header and the first part of the samples; the rest never comes.
    ASSERT_EQ(write(fifo, bytes.data(), 65536), 65536);
    bool started = false;
    for (int i = 0; i < 5000 && !started; ++i) {
      started = OutputUnderWay(pid, dir / "out");
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(started) << "the new output is open in the output's folder";
    kill(pid, sig);
    const Outcome r = enginetest::WaitVocoder(pid, dir / "err");
    close(fifo);
#ifdef __SANITIZE_ADDRESS__
    EXPECT_NE(r.signal, 0) << r.err;  // the sanitizer reports a SIGSEGV or SIGBUS, and aborts
#else
    EXPECT_EQ(r.signal, sig) << r.err;
#endif
    EXPECT_EQ(ReadBytes(dir / "out/out.wav"), earlier);
    EXPECT_EQ(enginetest::Names(dir / "out"), std::vector<std::string>{"out.wav"});
  }
}

TEST(Failures, RunsKilledAtAnyMomentLeaveTheEarlierOutputOrACompleteOne) {
  TempDir dir;
  WriteSound(dir / "mod.wav", enginetest::Music(60000, 1));
  WriteSound(dir / "car.wav", enginetest::Noise(3000, 2, 0.5));
  mkdir((dir / "out").c_str(), 0755);
  const std::string earlier = "an earlier render";
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    WriteBytes(dir / "out/out.wav", earlier);
    const int pid = enginetest::StartVocoder(
        {dir / "mod.wav", dir / "car.wav", "1024", "124", "32", dir / "out/out.wav"}, dir / "err");
    // From before the program has started to after it has ended.
    std::this_thread::sleep_for(std::chrono::microseconds(500 * round));
    kill(pid, round % 2 == 0 ? SIGKILL : SIGTERM);
    const Outcome r = enginetest::WaitVocoder(pid, dir / "err");
    EXPECT_TRUE(r.exit_code == 0 || r.signal != 0) << r.err;
    // Only a SIGKILL between linking the finished file under a passing name and renaming it
    // over the earlier one can leave that name (the next run into the folder removes it).
    std::vector<std::string> names = enginetest::Names(dir / "out");
    std::erase_if(names, [&](const std::string& name) {
      return round % 2 == 0 && name.starts_with(".vocoder-" + std::to_string(pid) + "-");
    });
    EXPECT_EQ(names, std::vector<std::string>{"out.wav"});
    // A run killed after its output took the earlier one's place leaves it complete.
    if (ReadBytes(dir / "out/out.wav") != earlier) ExpectCompleteWav(dir / "out/out.wav", 60000, 2);
  }
  const Outcome last = enginetest::WaitVocoder(
      enginetest::StartVocoder(
          {dir / "mod.wav", dir / "car.wav", "1024", "124", "32", dir / "out/out.wav"},
          dir / "err"),
      dir / "err");
  EXPECT_EQ(last.exit_code, 0) << last.err;
  // A killed run's passing name is known for one only by its mark, an extended attribute: where
  // the file system keeps none, such a name stays (and no file of a like name is ever removed).
  std::vector<std::string> left = enginetest::Names(dir / "out");
  const std::string probe = dir / "out/.probe";
  WriteBytes(probe, "");
  const bool marks = setxattr(probe.c_str(), "user.orvane.probe", "1", 1, 0) == 0;
  unlink(probe.c_str());
  if (!marks) {
    std::erase_if(left, [](const std::string& name) { return name.starts_with(".vocoder-"); });
  }
  EXPECT_EQ(left, std::vector<std::string>{"out.wav"});
}

TEST(Failures, ARunRemovesWhatAKilledRunLeftAndNothingElse) {
  TempDir dir;
  WriteSound(dir / "x.wav", enginetest::Music(8000, 1));
  mkdir((dir / "out").c_str(), 0755);
  // What a run killed at the wrong moment leaves: a file under the engine's passing name that
  // carries the mark of a file waiting to take its target's place, and that nobody holds.
  const std::string left = dir / "out/.vocoder-4194999-abcdef";
  WriteBytes(left, "left by a killed run");
  const std::optional<files::PendingMark> mark =
      files::MarkFor(files::Descriptor(open(left.c_str(), O_RDONLY | O_CLOEXEC)).get());
  ASSERT_TRUE(mark);
  const std::string text = files::MarkText(*mark);
  if (setxattr(left.c_str(), "user.orvane.pending", text.data(), text.size(), 0) != 0) {
    GTEST_SKIP() << dir.path() << " keeps no extended attributes";
  }
  // Names that only look like the engine's, and one just like it without the mark: the user's.
  const std::string mine = std::to_string(getpid());
  const std::vector<std::string> kept = {".vocoder-" + mine + "-abcdef", ".vocoder-notes",
                                         ".vocoder-99999999-abcdef.txt", "vocoder-4194999-abcdef",
                                         ".vocoder-4194999-ghijkl"};
  for (const std::string& name : kept) WriteBytes(dir / ("out/" + name), "kept");
  const Outcome r =
      RunVocoder({dir / "x.wav", dir / "x.wav", "1024", "124", "32", dir / "out/o.wav"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> expected = kept;
  expected.push_back("o.wav");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(enginetest::Names(dir / "out"), expected);
}

// A source whose data ends before its header says (a copy cut off, a download not finished) is
// never passed over in silence: the run renders what it holds and says so last, naming the file
// and both lengths; or it is refused, naming the file.
TEST(Failures, ASourceCutShortIsSaid) {
  TempDir dir;
  // `path` cut `bytes` into its sound data (after the chunk named `chunk` and its `skip` bytes).
  const auto cut = [](const std::string& path, const std::string& chunk, size_t skip,
                      size_t bytes) {
    std::string data = ReadBytes(path);
    const size_t at = data.find(chunk);
    ASSERT_NE(at, std::string::npos) << path;
    data.resize(at + 8 + skip + bytes);
    WriteBytes(path, data);
  };
  const Sound voice = enginetest::Music(2 * 44100, 1);
  const Sound carrier = enginetest::Noise(5 * 44100, 2, 0.3);
  WriteSound(dir / "mod.wav", voice);
  WriteSound(dir / "car.wav", carrier);
  WriteSound(dir / "cut.wav", carrier);
  cut(dir / "cut.wav", "data", 0, 16);  // four frames of a 5 s header
  WriteSound(dir / "cut.aiff", carrier, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  cut(dir / "cut.aiff", "SSND", 8, 16);
  WriteSound(dir / "mod-cut.wav", voice);
  cut(dir / "mod-cut.wav", "data", 0, 956);  // 478 frames of 2 s
  WriteSound(dir / "cut.flac", carrier, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  {
    std::string flac = ReadBytes(dir / "cut.flac");
    flac.resize(flac.size() / 3);
    WriteBytes(dir / "cut.flac", flac);
  }
  struct Case {
    const char* modulator;
    const char* carrier;
    const char* named;  // the file the last line names, or null for no such line
    std::string said;   // its words after the file's path
    long frames;        // the output's
  };
  const std::string ends = " ends after 0.00 s of the 5.00 s its header gives";
  const Case cases[] = {
      {"mod.wav", "cut.wav", "cut.wav", ends, 2 * 44100},
      {"mod.wav", "cut.aiff", "cut.aiff", ends, 2 * 44100},
      {"mod-cut.wav", "car.wav", "mod-cut.wav", " ends after 0.01 s of the 2.00 s its header gives",
       478},
      {"mod.wav", "car.wav", nullptr, "", 2 * 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.modulator) + " over " + c.carrier);
    const Outcome r =
        RunVocoder({dir / c.modulator, dir / c.carrier, "1024", "124", "32", dir / "o.wav"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (c.named == nullptr) {
      EXPECT_EQ(r.err.find("ends after"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(LastLine(r.err), "vocoder: " + dir / c.named + c.said);
    }
    EXPECT_EQ(ReadSound(dir / "o.wav").frames(), c.frames);
  }
  // A compressed file cut short: the decoder finds it; rendered and said, or refused, naming it.
  const Outcome r = RunVocoder({dir / "mod.wav", dir / "cut.flac", "1024", "124", "32", dir / "o.wav"});
  if (r.exit_code == 0) {
    EXPECT_NE(LastLine(r.err).find(dir / "cut.flac" + " ends after "), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(LastLine(r.err).rfind("vocoder: " + dir / "cut.flac" + ": ", 0), 0u) << r.err;
  }
}

TEST(Failures, AFileSizeLimitFailsTheRunWithAReasonAndLeavesNothing) {
  TempDir dir;
  WriteSound(dir / "x.wav", enginetest::Music(100000, 1));
  mkdir((dir / "out").c_str(), 0755);
  const std::string earlier = "an earlier render";
  WriteBytes(dir / "out/out.wav", earlier);
  const Outcome r =
      RunVocoder({dir / "x.wav", dir / "x.wav", "1024", "124", "32", dir / "out/out.wav"}, false,
                 {.file_bytes = 64 * 1024});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(LastLine(r.err), "vocoder: " + dir / "out/out.wav" +
                                 ": could not be written: " + "System error : File too large");
  EXPECT_EQ(ReadBytes(dir / "out/out.wav"), earlier);
  EXPECT_EQ(enginetest::Names(dir / "out"), std::vector<std::string>{"out.wav"});
}

TEST(Failures, LibsndfilesFailedAllocationIsReadAsOutOfMemoryAndNothingElseIs) {
  // The number is libsndfile's, outside its public header: held against its own words.
  int out_of_memory = 0;
  for (int error = 0; error < 200; ++error) {
    const std::string words = sf_error_number(error);
    SCOPED_TRACE(std::to_string(error) + ": " + words);
    if (words.find("malloc") != std::string::npos) {
      EXPECT_THROW(ThrowIfSndfileOutOfMemory(error), std::bad_alloc);
      ++out_of_memory;
    } else {
      EXPECT_NO_THROW(ThrowIfSndfileOutOfMemory(error));
    }
  }
  EXPECT_EQ(out_of_memory, 1);
}

TEST(Failures, AFailureWhileWritingLeavesTheEarlierOutput) {
  // The output's place is taken by a folder, which no file may replace.
  TempDir dir;
  WriteSound(dir / "x.wav", enginetest::Music(8000, 1));
  mkdir((dir / "out").c_str(), 0755);
  mkdir((dir / "out/o.wav").c_str(), 0755);
  WriteBytes(dir / "out/o.wav/inside", "kept");
  const Outcome r =
      RunVocoder({dir / "x.wav", dir / "x.wav", "1024", "124", "32", dir / "out/o.wav"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("o.wav"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir / "out/o.wav/inside"), "kept");
  EXPECT_EQ(enginetest::Names(dir / "out"), std::vector<std::string>{"o.wav"});
}

}  // namespace
}  // namespace orvane::engine
