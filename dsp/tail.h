// The signal's tail: what follows the vocoder on every path out, to a file or live. Each batch
// the vocoder has processed is joined to the batches before it, matched in level to the
// modulator, blended with the carrier and brought to the output gain (Blend), and limited under
// the output's ceiling, in that order.
#pragma once

#include <optional>
#include <vector>

#include "dsp/level.h"
#include "dsp/limiter.h"
#include "dsp/settings.h"
#include "dsp/vocoder.h"

namespace orvane::dsp {

// The output's level follows the modulator's over about this many seconds (LevelMatch).
inline constexpr double kLevelTimeConstant = 3.0;
// The limiter recovers with this time constant, in seconds.
inline constexpr double kLimiterRelease = 0.1;
// No output sample is louder than this, just under -1 dBFS (-1.02 dB): a vocoded signal has the
// modulator's level, not its peaks, and rounded to 16 bits a sample here stays under -1 dBFS.
// Below it the limiter does nothing.
inline constexpr float kOutputCeiling = 0.889f;

// The tail of one vocoder's output, batch by batch and in order. Everything is allocated by the
// constructor; Finish allocates nothing.
class Tail {
 public:
  // The output lags what comes in by this many frames: the limiter's look-ahead.
  static constexpr int kDelay = Limiter::kDelay;

  // For the batches of `vocoder`, which outlives the tail, at `sample_rate`, with the mix and
  // output gain `blend`. Throws std::bad_alloc.
  Tail(const Vocoder& vocoder, double sample_rate, const Blend& blend = {});

  // Completes `rows`, a batch Vocoder::Process has written (channels rows of span() + latency()
  // samples, the end kept for the next batch), matches its first span() frames in level block by
  // block, given the modulator's energy over each block (Vocoder::Batch::block_energies), blends
  // them with the carrier, and limits them. With `energy` not null it receives the completed
  // frames' energy, all channels, before the level match. `carrier`, the carrier's rows that line
  // up with the completed frames (the batch's input rows, from their start), is what the blend's
  // dry part takes (none: silence). Returns the rows of span() limited frames, kDelay frames
  // late, valid until the next call.
  const float* const* Finish(float* const* rows, const double* block_energies,
                             double* energy = nullptr, const float* const* carrier = nullptr);

  // Takes over the level match's state from `earlier`, a tail of the same channels, so the level
  // goes on from where it was.
  void ContinueLevel(const Tail& earlier) { level_->ContinueFrom(*earlier.level_); }
  // See LevelMatch::Rescale.
  void RescaleLevel(double ratio) { level_->Rescale(ratio); }

 private:
  void Mix(float* const* rows, const float* const* carrier, ptrdiff_t from, int frames) const;

  const Vocoder& vocoder_;
  const Blend blend_;
  const int channels_;
  const int span_;
  std::vector<float*> block_rows_;  // a block of the batch's rows
  std::vector<float> carry_;  // per channel: what the batches before left unfinished
  std::optional<LevelMatch> level_;  // always present; optional so ContinueLevel can replace it
  Limiter limiter_;
};

}  // namespace orvane::dsp
