// Where and how the output is written: what its place holds (a link, a FIFO, a device, a folder),
// the format its name asks for, outputs beyond 4 GiB, and runs short of memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/output_format.h"
#include "test_support.h"
#include "tests/support/scratch.h"

namespace orvane::engine {
namespace {

namespace fs = std::filesystem;
using enginetest::LastLine;
using enginetest::Names;
using enginetest::Outcome;
using enginetest::ReadBytes;
using enginetest::ReadSound;
using enginetest::RunVocoder;
using enginetest::Sound;
using enginetest::TempDir;
using enginetest::WriteBytes;
using enginetest::WriteSound;
using support::ModeOf;

bool Exited(int pid) {
  siginfo_t info = {};
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A run whose modulator comes through a FIFO: all of it when `finish`, else all but its end,
// the FIFO held open until the run has ended (or 20 s have passed), so a run that ends has
// ended before it could render. `ended_early` says whether it did.
Outcome RunOnAFifo(const TempDir& dir, const std::string& output, bool finish, bool* ended_early) {
  const std::string fifo = dir / "mod.fifo";
  unlink(fifo.c_str());
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteSound(dir / "whole.wav", enginetest::Music(20000, 1));  // under a pipe's 64 KiB
  const std::string bytes = ReadBytes(dir / "whole.wav");
  const int pid =
      enginetest::StartVocoder({fifo, dir / "car.wav", "1024", "124", "32", output}, dir / "err");
  int fd = -1;
  while (fd < 0 && !Exited(pid)) {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto old = signal(SIGPIPE, SIG_IGN);
  if (fd >= 0) {
    const size_t first = bytes.size() - (finish ? 0 : 4096);
    EXPECT_EQ(write(fd, bytes.data(), first), static_cast<ssize_t>(first));
    if (!finish) {
      for (int i = 0; i < 20000 && !Exited(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  *ended_early = !finish && Exited(pid);
  if (fd >= 0) close(fd);
  const Outcome r = enginetest::WaitVocoder(pid, dir / "err");
  signal(SIGPIPE, old);
  return r;
}

// A complete 16-bit WAV render of the 20000-frame modulator through the stereo carrier.
void ExpectRender(const std::string& path) {
  SF_INFO info = {};
  const Sound s = ReadSound(path, &info);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(s.frames(), 20000);
  EXPECT_EQ(s.channels, 2);
}

TEST(Output, EachKindOfPlaceIsWrittenOrRefusedAndNothingIsReplacedThatIsNoFile) {
  const std::string earlier = "an earlier render";
  struct Kind {
    const char* what;
    std::function<void(const TempDir&)> make;  // in the folder "out"
    std::string output;                        // under the folder
    int exit_code;
    std::string last;                          // the last line of a failure; "@" is the output
    std::function<void(const TempDir&)> left;  // what is there afterwards
    bool root_only = false;
  };
  const std::vector<std::string> only_out = {"out"};
  const Kind kinds[] = {
      {"a FIFO", [](const TempDir& d) { ASSERT_EQ(mkfifo((d / "out/o.wav").c_str(), 0644), 0); },
       "out/o.wav", 1, "vocoder: @: not a regular file",
       [](const TempDir& d) {
         struct stat st = {};
         ASSERT_EQ(lstat((d / "out/o.wav").c_str(), &st), 0);
         EXPECT_TRUE(S_ISFIFO(st.st_mode));
         EXPECT_EQ(Names(d / "out"), std::vector<std::string>{"o.wav"});
       }},
      {"a device (as /dev/null is)",
       [](const TempDir& d) {
         ASSERT_EQ(mknod((d / "out/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
       },
       "out/null", 1, "vocoder: @: not a regular file",
       [](const TempDir& d) {
         struct stat st = {};
         ASSERT_EQ(lstat((d / "out/null").c_str(), &st), 0);
         EXPECT_TRUE(S_ISCHR(st.st_mode));
         EXPECT_EQ(Names(d / "out"), std::vector<std::string>{"null"});
       },
       true},
      {"a link to an earlier render: followed, the link kept",
       [&](const TempDir& d) {
         mkdir((d / "real").c_str(), 0755);
         WriteBytes(d / "real/r.wav", earlier);
         ASSERT_EQ(symlink("../real/r.wav", (d / "out/o.wav").c_str()), 0);
       },
       "out/o.wav", 0, "",
       [](const TempDir& d) {
         EXPECT_TRUE(fs::is_symlink(d / "out/o.wav"));
         EXPECT_EQ(Names(d / "out"), std::vector<std::string>{"o.wav"});
         EXPECT_EQ(Names(d / "real"), std::vector<std::string>{"r.wav"});
         ExpectRender(d / "real/r.wav");
       }},
      {"a link to a file not there yet",
       [](const TempDir& d) {
         mkdir((d / "real").c_str(), 0755);
         ASSERT_EQ(symlink("../real/r.wav", (d / "out/o.wav").c_str()), 0);
       },
       "out/o.wav", 0, "",
       [](const TempDir& d) {
         EXPECT_TRUE(fs::is_symlink(d / "out/o.wav"));
         ExpectRender(d / "real/r.wav");
       }},
      {"a file only its owner may read: it stays so",
       [&](const TempDir& d) {
         WriteBytes(d / "out/o.wav", earlier);
         ASSERT_EQ(chmod((d / "out/o.wav").c_str(), 0600), 0);
       },
       "out/o.wav", 0, "",
       [](const TempDir& d) {
         EXPECT_EQ(ModeOf(d / "out/o.wav"), 0600u);
         EXPECT_EQ(Names(d / "out"), std::vector<std::string>{"o.wav"});
         ExpectRender(d / "out/o.wav");
       }},
      {"a missing folder", [](const TempDir&) {}, "out/missing/o.wav", 1,
       "vocoder: @: No such file or directory",
       [](const TempDir& d) { EXPECT_TRUE(Names(d / "out").empty()); }},
      {"a folder",
       [](const TempDir& d) {
         mkdir((d / "out/o.wav").c_str(), 0755);
         WriteBytes(d / "out/o.wav/inside", "kept");
       },
       "out/o.wav", 1, "vocoder: @: Is a directory",
       [](const TempDir& d) {
         EXPECT_EQ(Names(d / "out/o.wav"), std::vector<std::string>{"inside"});
         EXPECT_EQ(ReadBytes(d / "out/o.wav/inside"), "kept");
       }},
      {"a name too long for the folder", [](const TempDir&) {},
       "out/" + std::string(252, 'n') + ".wav", 1, "vocoder: @: File name too long",
       [](const TempDir& d) { EXPECT_TRUE(Names(d / "out").empty()); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    if (k.root_only && getuid() != 0) continue;  // only root may make a device
    TempDir dir;
    WriteSound(dir / "car.wav", enginetest::Noise(3000, 2, 0.5));
    mkdir((dir / "out").c_str(), 0755);
    k.make(dir);
    const std::string output = dir / k.output;
    bool ended_early = false;
    const Outcome r = RunOnAFifo(dir, output, k.exit_code == 0, &ended_early);
    EXPECT_EQ(r.exit_code, k.exit_code) << r.err;
    if (k.exit_code != 0) {
      std::string last = k.last;
      last.replace(last.find('@'), 1, output);
      EXPECT_EQ(LastLine(r.err), last);
      EXPECT_TRUE(ended_early) << "refused before the modulator was read to its end";
    }
    k.left(dir);
  }
}

TEST(Output, TheNameChoosesTheFormatAndLibsndfileReadsItBack) {
  struct Named {
    const char* name;
    int format;  // as libsndfile reads it back
  };
  const Named names[] = {
      {"out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"vocoder.tmp", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"no-extension", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"out.flac.tmp", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"OUT.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"out.oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"out.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"out.au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
      {"out.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {"out.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
      {"out.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {"out.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16},
      {"out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  TempDir dir;
  WriteSound(dir / "mod.wav", enginetest::Music(8000, 1));
  WriteSound(dir / "car.wav", enginetest::Noise(3000, 2, 0.5));
  for (const Named& n : names) {
    SCOPED_TRACE(n.name);
    const Outcome r =
        RunVocoder({dir / "mod.wav", dir / "car.wav", "1024", "124", "32", dir / n.name});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    SF_INFO info = {};
    const Sound s = ReadSound(dir / n.name, &info);
    EXPECT_EQ(info.format, n.format) << std::hex << info.format;
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.rate, 44100);
    // A lossy encoder may pad its last block.
    EXPECT_GE(s.frames(), 8000);
    EXPECT_LE(s.frames(), 8000 + 2048);
    std::remove((dir / n.name).c_str());
  }
  // A format that cannot hold the carrier is refused before the render, with nothing written.
  WriteSound(dir / "nine.wav", enginetest::Noise(3000, 9, 0.5));
  const Outcome r =
      RunVocoder({dir / "mod.wav", dir / "nine.wav", "1024", "124", "32", dir / "out.flac"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(LastLine(r.err), "vocoder: " + dir / "out.flac" +
                                 ": cannot be written in its format with 9 channels at 44100 Hz");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"car.wav", "mod.wav", "nine.wav"}));
}

TEST(Output, AWavBeyondFourGibibytesIsRf64AndReadsBackWhole) {
  // Many channels make it cheap: 1024 channels of 16 bits are 2 KiB a frame, so 4 GiB is two
  // million frames, five seconds at 384 kHz.
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "two thousand million samples take the unoptimised, sanitized engine minutes";
#endif
  TempDir dir;
  struct statvfs vfs = {};
  ASSERT_EQ(statvfs(dir.path().c_str(), &vfs), 0);
  const unsigned long long free_bytes =
      static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  if (free_bytes < (6ull << 30)) GTEST_SKIP() << "needs 6 GiB free in " << dir.path();
  const long frames = (4l << 30) / 2048 + 5000;
  WriteSound(dir / "mod.wav", enginetest::Noise(frames, 1, 0.5, 384000));
  WriteSound(dir / "car.wav", enginetest::Noise(64, 1024, 0.5, 384000));
  const std::string out = dir / "big.wav";
  const Outcome r = RunVocoder({dir / "mod.wav", dir / "car.wav", "256", "16", "8", out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  SF_INFO info = {};
  SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.frames, frames);
  EXPECT_EQ(info.channels, 1024);
  // The last frames are there, and are no silence.
  std::vector<short> tail(1024 * 100);
  ASSERT_EQ(sf_seek(f, frames - 100, SEEK_SET), frames - 100);
  ASSERT_EQ(sf_readf_short(f, tail.data(), 100), 100);
  sf_close(f);
  long loud = 0;
  for (short v : tail) loud += v != 0;
  EXPECT_GT(loud, 0);
  EXPECT_GT(fs::file_size(out), 4ull << 30);
  std::remove(out.c_str());
}

TEST(Output, AFormatIsRefusedBeforeTheRenderWhenItCannotHoldTheOutput) {
  // 1024 channels of 16 bits at 384 kHz: 2^21 frames are 4 GiB, 5.5 s.
  const int64_t four_gib = (int64_t{4} << 30) / 2048;
  const std::string cannot = "cannot be written in its format with ";
  const std::string too_large =
      "would pass the 4 GiB its format can hold (.w64, .rf64 and .caf hold more)";
  struct Case {
    const char* name;
    int channels;
    int rate;
    int64_t frames;
    std::string refusal;  // "" for none
  };
  const Case cases[] = {
      {"out.aiff", 1024, 384000, four_gib, too_large},
      {"out.aif", 2, 44100, (int64_t{1} << 30) + 1, too_large},
      {"out.au", 1024, 384000, four_gib, too_large},
      {"out.aiff", 1024, 384000, four_gib / 2, ""},
      {"out.w64", 1024, 384000, four_gib, ""},
      {"out.rf64", 1024, 384000, four_gib, ""},
      {"out.caf", 1024, 384000, four_gib, ""},
      {"out.wav", 1024, 384000, four_gib, ""},  // as RF64
      // libsndfile's check passes these; Vorbis's encoder refuses them at its first frame.
      {"out.ogg", 2, 384000, 1000, cannot + "2 channels at 384000 Hz"},
      {"out.ogg", 1024, 44100, 1000, cannot + "1024 channels at 44100 Hz"},
      {"out.ogg", 2, 44100, 1000, ""},
      {"out.flac", 9, 44100, 1000, cannot + "9 channels at 44100 Hz"},
      {"out.opus", 2, 44100, 1000, cannot + "2 channels at 44100 Hz"},
      {"out.opus", 2, 48000, 1000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.channels) + " channels at " +
                 std::to_string(c.rate) + ", " + std::to_string(c.frames) + " frames");
    EXPECT_EQ(FormatRefusal(OutputFormatFor(c.name, c.channels, c.frames), c.channels, c.rate,
                            c.frames),
              c.refusal);
  }

  // End to end: a 4 GiB AIFF is refused before a frame is rendered, and nothing is written.
  TempDir dir;
  WriteSound(dir / "mod.wav", enginetest::Noise(four_gib + 5000, 1, 0.5, 384000));
  WriteSound(dir / "car.wav", enginetest::Noise(64, 1024, 0.5, 384000));
  const Outcome r =
      RunVocoder({dir / "mod.wav", dir / "car.wav", "256", "16", "8", dir / "big.aiff"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(LastLine(r.err), "vocoder: " + dir / "big.aiff" + ": " + too_large);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"car.wav", "mod.wav"}));
}

TEST(Output, TheFormatIsTheWrittenFilesAndASourceOrAPipeIsNeverReplaced) {
  TempDir dir;
  WriteSound(dir / "mod.wav", enginetest::Music(8000, 1));
  WriteSound(dir / "car.wav", enginetest::Noise(3000, 2, 0.5));
  const std::string mod_bytes = ReadBytes(dir / "mod.wav");
  const std::string car_bytes = ReadBytes(dir / "car.wav");

  // A link named like a WAV to a file named like a FLAC: the FLAC is written.
  ASSERT_EQ(symlink("target.flac", (dir / "link.wav").c_str()), 0);
  const Outcome linked =
      RunVocoder({dir / "mod.wav", dir / "car.wav", "1024", "124", "32", dir / "link.wav"});
  ASSERT_EQ(linked.exit_code, 0) << linked.err;
  SF_INFO info = {};
  ReadSound(dir / "target.flac", &info);
  EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << std::hex << info.format;

  // Outputs that lead to a source, or to a pipe, each refused before the render.
  const int mod_fd = open((dir / "mod.wav").c_str(), O_RDONLY);  // inherited by the run
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);  // inherited too
  ASSERT_EQ(link((dir / "car.wav").c_str(), (dir / "hard.wav").c_str()), 0);
  ASSERT_EQ(symlink("mod.wav", (dir / "soft.wav").c_str()), 0);
  const std::string is_mod = "is the modulator, which it would replace";
  const std::string is_car = "is the carrier, which it would replace";
  struct Case {
    std::string output;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "mod.wav", is_mod},
      {dir / "hard.wav", is_car},
      {dir / "soft.wav", is_mod},
      {"/proc/self/fd/" + std::to_string(mod_fd), is_mod},
      {"/proc/self/fd/" + std::to_string(pipe_fds[1]), "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const Outcome r = RunVocoder({dir / "mod.wav", dir / "car.wav", "1024", "124", "32", c.output});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(LastLine(r.err), "vocoder: " + c.output + ": " + c.reason);
    EXPECT_TRUE(ReadBytes(dir / "mod.wav") == mod_bytes) << "the modulator was replaced";
    EXPECT_TRUE(ReadBytes(dir / "car.wav") == car_bytes) << "the carrier was replaced";
  }
  close(mod_fd);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"car.wav", "hard.wav", "link.wav",
                                                         "mod.wav", "soft.wav", "target.flac"}));
}

TEST(Output, ARunShortOfMemoryFailsWithTheReasonAndLeavesNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#endif
  // From limits too small to load the program at all up to ones it renders within: each run
  // renders, or ends with exit status 1 and "out of memory" as its last line, never an abort
  // nor a crash. A modulator at another rate than the carrier's also needs a rate converter,
  // whose allocations fail with their own library's words unless they are read as memory running
  // out. libvorbis's encoder (an .ogg output) and libFLAC's seek (a FLAC carrier that repeats)
  // do not check their allocations: they fault on the null a failed one gave.
  struct Case {
    const char* name;
    int modulator_rate;
    long step_kib;
    int modulator_format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int carrier_format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const char* output = "o.wav";
  };
  const Case cases[] = {
      {"same rate", 44100, 1024},
      {"modulator converted", 22050, 128},
      {"into Ogg Vorbis", 44100, 128, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       SF_FORMAT_WAV | SF_FORMAT_PCM_16, "o.ogg"},
      {"an MP3 modulator, a FLAC carrier", 44100, 128,
       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteSound(dir / "mod", enginetest::Music(200000, 1, c.modulator_rate), c.modulator_format);
    WriteSound(dir / "car", enginetest::Noise(30000, 2, 0.5), c.carrier_format);
    mkdir((dir / "out").c_str(), 0755);
    const std::string output = dir / (std::string("out/") + c.output);
    const std::string earlier = "an earlier render";
    bool refused = false;
    bool rendered = false;
    for (long kib = 4 << 10; kib <= 160 << 10 && !rendered; kib += c.step_kib) {
      SCOPED_TRACE(std::to_string(kib) + " KiB");
      WriteBytes(output, earlier);
      const Outcome r = RunVocoder({dir / "mod", dir / "car", "1024", "124", "32", output}, false,
                                   {.memory_bytes = kib << 10});
      EXPECT_EQ(r.signal, 0) << r.err;
      EXPECT_EQ(enginetest::Names(dir / "out"), std::vector<std::string>{c.output});
      if (r.exit_code == 127) {
        // The system's loader could not map the program's libraries, their thread-local data
        // or its table of their objects: the engine never ran.
        EXPECT_FALSE(refused) << r.err;
        EXPECT_TRUE(r.err.find("error while loading shared libraries") != std::string::npos ||
                    r.err.find("cannot allocate TLS data structures") != std::string::npos ||
                    r.err.find("cannot allocate memory for find-object data") !=
                        std::string::npos)
            << r.err;
      } else if (r.exit_code == 1 && LastLine(r.err).starts_with("libgomp: Out of memory")) {
        // Mapped, but the rate converter's threading library could not set itself up, which
        // it does as the program is loaded: the engine never ran either.
        EXPECT_FALSE(refused) << r.err;
        EXPECT_EQ(ReadBytes(output), earlier);
      } else if (r.exit_code == 1) {
        EXPECT_EQ(LastLine(r.err), "vocoder: out of memory") << r.err;
        EXPECT_EQ(ReadBytes(output), earlier);
        refused = true;
      } else {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        rendered = true;
      }
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(rendered);
  }
}

TEST(Output, ACarrierWithMoreChannelsThanTheMemoryBoundIsRefusedNamingTheBound) {
  TempDir dir;
  WriteSound(dir / "mod.wav", enginetest::Music(4000, 1));
  WriteSound(dir / "car.wav", enginetest::Noise(16, 1024, 0.5));
  // At the panel's settings 1024 channels render; at the longest chunks they would need more.
  const Outcome fits =
      RunVocoder({dir / "mod.wav", dir / "car.wav", "1024", "124", "32", dir / "o.wav"});
  EXPECT_EQ(fits.exit_code, 0) << fits.err;
  std::remove((dir / "o.wav").c_str());
  const Outcome r =
      RunVocoder({dir / "mod.wav", dir / "car.wav", "65536", "4096", "32", dir / "o.wav"});
  EXPECT_EQ(r.exit_code, 1);
  const std::string last = LastLine(r.err);
  EXPECT_EQ(last.rfind("vocoder: " + dir / "car.wav" + ": 1024 channels need ", 0), 0u) << last;
  EXPECT_NE(last.find("MiB at chunk length 65536, more than the engine's limit of 1024 MiB"),
            std::string::npos)
      << last;
  EXPECT_FALSE(fs::exists(dir / "o.wav"));
}

}  // namespace
}  // namespace orvane::engine
