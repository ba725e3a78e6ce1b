// A look-ahead peak limiter that keeps every sample within [-1, 1] before conversion.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane::engine {

// Lowers the level smoothly ahead of any stretch whose peak exceeds full scale, and lets it come
// back up slowly afterwards. Below full scale it is transparent: every gain is exactly one and
// every sample passes unchanged.
//
// The gain is decided per block of kBlock frames and moves linearly from one block's start to the
// next. Each block's starting gain is at most what this block and the one before it need, so
// every frame of a block gets at most the gain the block needs; ahead of a loud block the gain
// falls in a straight ramp over kRampBlocks + 1 blocks, and afterwards it recovers with the
// release time constant. A final clip catches what rounding leaves. The output lags the input by
// delay() frames.
class Limiter {
 public:
  static constexpr int kBlock = 32;
  static constexpr int kRampBlocks = 2;

  // `release` > 0 is the recovery's time constant in frames; `max_frames` is the most frames
  // one call of Process takes.
  Limiter(int channels, double release, int max_frames);

  int delay() const { return kDelay; }

  // Takes `frames` (at most max_frames) interleaved frames and writes as many, delay() frames
  // late.
  void Process(const float* in, float* out, int frames);

 private:
  static constexpr int kDelay = (kRampBlocks + 2) * kBlock;

  // Decides the gains that block `completed`, just filled, makes known.
  void BlockDone(int64_t completed, const float* samples);
  float Gain(int64_t block) const;  // the starting gain of a block; 1 before the first
  void Emit(float* out, int frames);

  const int channels_;
  const float recovery_;  // per block
  const int ring_;        // blocks kept in the rings below

  std::vector<float> line_;  // the last kDelay frames taken, then the frames of this call
  int64_t taken_ = 0;        // frames taken so far

  std::vector<float> need_;   // ring: per block, the gain that brings its peak to full scale
  std::vector<float> start_;  // ring: per block, its starting gain
  int64_t decided_ = -1;      // the last block whose starting gain is known
  float last_ = 1.0f;         // the starting gain of block decided_
};

}  // namespace orvane::engine
