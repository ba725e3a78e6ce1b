// Helpers for the engine's tests: a scratch folder per test, WAV files written and read with
// libsndfile, and runs of the real vocoder binary.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace orvane::engine::enginetest {

// Scratch folders and whole files, as every test folder has them.
using TempDir = support::ScratchDir;
using support::Names;
using support::ReadBytes;
using support::WriteBytes;

// A sound: interleaved samples.
struct Sound {
  int channels = 1;
  int rate = 44100;
  std::vector<float> samples;
  long frames() const { return static_cast<long>(samples.size()) / channels; }
  float at(long frame, int channel) const { return samples[frame * channels + channel]; }
};

// Writes a sound in the given libsndfile format (default: 16-bit PCM WAV).
void WriteSound(const std::string& path, const Sound& s,
                int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16);
// Reads a sound; `info` (if given) receives libsndfile's description. Fails the test on error.
Sound ReadSound(const std::string& path, SF_INFO* info = nullptr);

// Test signals, all at `rate`: a sum of sines with slowly moving amplitudes plus a little noise,
// full of structure across the spectrum.
Sound Music(long frames, int channels, int rate = 44100, unsigned seed = 1);
Sound Sine(long frames, double hz, double amplitude, int rate = 44100);
Sound Noise(long frames, int channels, double amplitude, int rate = 44100, unsigned seed = 3);
Sound Silence(long frames, int channels, int rate = 44100);
// The sound rounded to 16 bits, as the engine's output stores it.
Sound Quantised16(const Sound& s);

// The largest difference between two sounds of the same shape, in 16-bit steps.
double MaxDifferenceLsb(const Sound& a, const Sound& b);

// The outcome of one run of the vocoder binary.
struct Outcome {
  int exit_code = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string err;
  std::string out;
};

// Limits on one run of the vocoder (0: none).
struct Limits {
  int threads = 0;        // processes and threads of the run's user at once (with unprivileged)
  long file_bytes = 0;    // the largest file the run may write (ulimit -f)
  long memory_bytes = 0;  // the run's address space (ulimit -v)
};

// Runs the vocoder with `args` (without the program name) and waits for it. With
// `unprivileged`, the run gives up root first (as the user nobody), so that folder permissions
// apply to it; it then runs a copy of the vocoder that any user can reach, wherever the
// checkout is. No run leaves a core dump.
Outcome RunVocoder(const std::vector<std::string>& args, bool unprivileged = false,
                   const Limits& limits = {});

// Runs `program` (a path: the vocoder under another name, a link to it) with `args` and waits.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args);

// Starts the vocoder without waiting; returns its process id. Standard error goes to
// `err_path`.
int StartVocoder(const std::vector<std::string>& args, const std::string& err_path);
// Waits for a process started by StartVocoder.
Outcome WaitVocoder(int pid, const std::string& err_path);

// The vocoder's render of `mod` and `car` at the three settings, with `options` before them,
// through float WAVs in `dir` (so it reads the samples as they are); a failed run fails the test.
Sound RenderWithVocoder(const TempDir& dir, const Sound& mod, const Sound& car, int chunk_length,
                        int chunk_overlap, int band_count,
                        const std::vector<std::string>& options = {});

// The last line of a run's standard error, without its line break.
std::string LastLine(const std::string& err);

// The path of the vocoder binary under test.
std::string VocoderPath();

// A copy of the vocoder binary in a folder every user can reach (removed when the tests end).
std::string ReachableVocoderPath();

}  // namespace orvane::engine::enginetest
