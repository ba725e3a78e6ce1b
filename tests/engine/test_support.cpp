/*
 * Builds test signals in memory, carries them to and from disk through libsndfile, and runs the
 * vocoder as a child process whose exit, signal and output come back as an Outcome. A render ties
 * these together: two sounds are written to a folder, a child is forked and waited for, and the
 * file it leaves is read back. Samples are interleaved floats throughout, frame by frame. A run
 * started without waiting must later be waited for with the same error path, since its captured
 * text is read at that point.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace orvane::engine::enginetest {

namespace fs = std::filesystem;

void WriteSound(const std::string& path, const Sound& s, int format) {
  SF_INFO info = {};
  info.samplerate = s.rate;
  info.channels = s.channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // A failed assertion leaves just this function: the failure is recorded, but the caller carries
  // on unless it checks for it.
  ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  // Float files keep values beyond full scale; integer ones are clipped by libsndfile.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  ASSERT_EQ(sf_writef_float(f, s.samples.data(), s.frames()), s.frames());
  sf_close(f);
}

// A file that cannot be opened fails the test without stopping it: the caller then gets a default
// Sound, and `info` is left untouched.
Sound ReadSound(const std::string& path, SF_INFO* info) {
  SF_INFO i = {};
  Sound s;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &i);
  EXPECT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if (f == nullptr) return s;
  s.channels = i.channels;
  s.rate = i.samplerate;
  s.samples.resize(static_cast<size_t>(i.frames) * i.channels);
  EXPECT_EQ(sf_readf_float(f, s.samples.data(), i.frames), i.frames);
  sf_close(f);
  if (info != nullptr) *info = i;
  return s;
}

// Twelve partials, spread evenly in octaves from 60 Hz up to 60 * 2^8 = 15360 Hz, over a faint
// noise. The sum stays within 12 * 0.05 + 0.005 = 0.605, so it never reaches full scale. One
// generator serves the partials first and then the noise channel by channel, so changing the order
// of draws changes the signal for a given seed.
Sound Music(long frames, int channels, int rate, unsigned seed) {
  Sound s{channels, rate, std::vector<float>(static_cast<size_t>(frames) * channels)};
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  struct Partial {
    double hz, phase, wobble, depth;
  };
  std::vector<Partial> partials;
  for (int p = 0; p < 12; ++p) {
    partials.push_back({60.0 * std::pow(2.0, uniform(random) * 8.0), uniform(random) * 6.28,
                        0.5 + 3.0 * uniform(random), uniform(random)});
  }
  for (int c = 0; c < channels; ++c) {
    for (long t = 0; t < frames; ++t) {
      const double time = static_cast<double>(t) / rate;
      double v = 0.01 * (uniform(random) - 0.5);
      for (const Partial& p : partials) {
        // The envelope swings between 1 - depth and 1: a depth of 0.25 dips to 0.75, and it never
        // turns negative.
        const double envelope = 1.0 - p.depth * 0.5 * (1.0 + std::sin(6.28 * p.wobble * time));
        // Each further channel is 1 % sharper, so that channels differ in more than their noise.
        v += 0.05 * envelope * std::sin(6.2831853 * p.hz * (1.0 + 0.01 * c) * time + p.phase);
      }
      s.samples[t * channels + c] = static_cast<float>(v);
    }
  }
  return s;
}

Sound Sine(long frames, double hz, double amplitude, int rate) {
  Sound s{1, rate, std::vector<float>(frames)};
  for (long t = 0; t < frames; ++t) {
    s.samples[t] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * t / rate));
  }
  return s;
}

Sound Noise(long frames, int channels, double amplitude, int rate, unsigned seed) {
  Sound s{channels, rate, std::vector<float>(static_cast<size_t>(frames) * channels)};
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
  for (float& v : s.samples) v = static_cast<float>(uniform(random));
  return s;
}

Sound Silence(long frames, int channels, int rate) {
  return Sound{channels, rate, std::vector<float>(static_cast<size_t>(frames) * channels)};
}

Sound Quantised16(const Sound& s) {
  Sound q = s;
  for (float& v : q.samples) {
    // Full scale is lopsided in 16 bits: 1.0 scales to 32768 and is clamped to 32767, while -1.0
    // fits exactly as -32768.
    v = static_cast<float>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L) / 32768.0);
  }
  return q;
}

// One step is 1/32768, so samples 0.5 and 0.50003052 differ by about 1. Sounds of unequal size
// fail the test, and the result then covers just their common start.
double MaxDifferenceLsb(const Sound& a, const Sound& b) {
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.samples.size(), b.samples.size());
  double worst = 0.0;
  const size_t n = std::min(a.samples.size(), b.samples.size());
  for (size_t i = 0; i < n; ++i) {
    worst = std::max(worst, std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]) * 32768);
  }
  return worst;
}

// Trailing newlines go first, so "a\nb\n\n" gives "b"; text without a newline comes back whole.
std::string LastLine(const std::string& err) {
  std::string e = err;
  while (!e.empty() && e.back() == '\n') e.pop_back();
  const size_t start = e.rfind('\n');
  return start == std::string::npos ? e : e.substr(start + 1);
}

std::string VocoderPath() { return ORVANE_VOCODER_PATH; }

std::string ReachableVocoderPath() {
  // The checkout may sit in a folder closed to others (a home, a mktemp -d folder): the user
  // nobody could not run the build's vocoder there.
  static const std::string path = [] {
    std::string folder = (fs::temp_directory_path() / "orvane-vocoder-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return VocoderPath();
    // mkdtemp makes the folder with mode 0700, which would keep the other user out.
    chmod(folder.c_str(), 0755);
    const std::string copy = folder + "/vocoder";
    std::error_code ec;
    fs::copy_file(VocoderPath(), copy, ec);
    chmod(copy.c_str(), 0755);
    // atexit takes a plain function pointer, so the lambda cannot capture the folder and reads
    // this static instead. Being constructed before the handler is registered, it is still alive
    // when the handler runs.
    static const std::string kept = folder;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(kept, ignored);
    });
    return ec ? VocoderPath() : copy;
  }();
  return path;
}

namespace {

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& out_path, const std::string& err_path, bool unprivileged,
            const Limits& limits) {
  // The pointers below refer into these strings, so the list must be complete before they are
  // taken: a later insertion could move them.
  std::vector<std::string> argv_storage = {program};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Opened before the change of user, so an unprivileged run can write its captures wherever the
    // test itself can.
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (unprivileged && getuid() == 0) {
      // The user id goes last: once it is given up, the process may no longer change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    }
    // Zero or less keeps the inherited limit. Soft and hard limits are set alike, so an
    // unprivileged program cannot raise its own.
    const auto limit = [](int resource, long value) {
      const rlimit l = {static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (value > 0 && setrlimit(resource, &l) != 0) _exit(124);
    };
    limit(RLIMIT_NPROC, limits.threads);
    // This also bounds the captured output and error, which are regular files.
    limit(RLIMIT_FSIZE, limits.file_bytes);
    limit(RLIMIT_AS, limits.memory_bytes);
    // What the test itself ignores or blocks, the run gets back as it would from a shell.
    signal(SIGPIPE, SIG_DFL);
    // At its default action this signal kills a run that exceeds the file limit, which then shows
    // as the Outcome's signal.
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv.data());
    // Reached when execv fails. _exit skips the atexit handlers copied by fork, one of which would
    // delete the vocoder copy the parent still uses.
    _exit(127);
  }
  return pid;
}

// The captures are read after the child has ended, so they are complete. An exit sets the code and
// a kill sets the signal; the other field keeps its default.
Outcome Wait(pid_t pid, const std::string& out_path, const std::string& err_path) {
  Outcome r;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.err = ReadBytes(err_path);
  if (!out_path.empty()) r.out = ReadBytes(out_path);
  return r;
}

// Standard output and error of a run go to files outside the folders that tests inspect.
std::string CapturePath(const char* what) {
  // The process id separates test programs running side by side, the counter the captures within
  // one.
  static int counter = 0;
  return (fs::temp_directory_path() /
          ("orvane-engine-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + what))
      .string();
}

}  // namespace

Outcome RunVocoder(const std::vector<std::string>& args, bool unprivileged, const Limits& limits) {
  const std::string out = CapturePath(".out");
  const std::string err = CapturePath(".err");
  const std::string program = unprivileged ? ReachableVocoderPath() : VocoderPath();
  Outcome r = Wait(Spawn(program, args, out, err, unprivileged, limits), out, err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
  const std::string out = CapturePath(".out");
  const std::string err = CapturePath(".err");
  Outcome r = Wait(Spawn(program, args, out, err, false, {}), out, err);
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}

// Returns while the vocoder is still running. Its standard output is discarded, and the error file
// stays for the caller to remove.
int StartVocoder(const std::vector<std::string>& args, const std::string& err_path) {
  return Spawn(VocoderPath(), args, "/dev/null", err_path, false, {});
}

Outcome WaitVocoder(int pid, const std::string& err_path) { return Wait(pid, "", err_path); }

// File names are fixed, so a second render into the same folder replaces the first. Float files
// let a modulator beyond full scale reach the vocoder unclipped.
Sound RenderWithVocoder(const TempDir& dir, const Sound& mod, const Sound& car, int chunk_length,
                        int chunk_overlap, int band_count,
                        const std::vector<std::string>& options) {
  WriteSound(dir / "mod.wav", mod, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  WriteSound(dir / "car.wav", car, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  std::vector<std::string> args = options;
  for (const std::string& a : {dir / "mod.wav", dir / "car.wav", std::to_string(chunk_length),
                               std::to_string(chunk_overlap), std::to_string(band_count),
                               dir / "out.wav"}) {
    args.push_back(a);
  }
  const Outcome r = RunVocoder(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return ReadSound(dir / "out.wav");
}

}  // namespace orvane::engine::enginetest
