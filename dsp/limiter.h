// A look-ahead peak limiter that keeps every sample within a ceiling before conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::dsp {

// Lowers the level smoothly ahead of any stretch whose peak exceeds the ceiling, and lets it come
// back up slowly afterwards. Below the ceiling it is transparent: every gain is exactly one and
// every sample passes unchanged.
//
// The gain is decided per block of kBlock frames and moves linearly from one block's start to the
// next. Each block's starting gain is at most what this block and the one before it need, so
// every frame of a block gets at most the gain the block needs; ahead of a loud block the gain
// falls in a straight ramp over kRampBlocks + 1 blocks, and afterwards it recovers with the
// release time constant. A final clip catches what rounding leaves. The output lags the input by
// kDelay frames. Channels are kept apart (planar) and share one gain.
class Limiter {
 public:
  static constexpr int kBlock = 32;
  static constexpr int kRampBlocks = 2;
  static constexpr int kDelay = (kRampBlocks + 2) * kBlock;

  // `ceiling` (0 < ceiling <= 1) is the largest magnitude let out; `release` > 0 is the
  // recovery's time constant in frames; `max_frames` is the most frames one call of Process
  // takes.
  Limiter(int channels, float ceiling, double release, int max_frames);

  // Takes `frames` (at most max_frames) frames, in[c] holding channel c, and returns the rows of
  // as many limited frames, kDelay frames late; they stay valid until the next call.
  const float* const* Process(const float* const* in, int frames);

 private:
  // Decides the gains that block `completed`, just filled, makes known.
  void BlockDone(int64_t completed, int64_t offset);
  float Gain(int64_t block) const;  // the starting gain of a block; 1 before the first
  size_t Ring(int64_t block) const { return static_cast<size_t>(block & ring_mask_); }
  void Emit(int frames);

  const int channels_;
  const float ceiling_;
  const float recovery_;     // per block
  const int64_t ring_mask_;  // the rings below hold a power of two of blocks
  const int stride_;         // floats per channel in line_

  // Per channel: frames not yet handed out (the last kDelay taken), then this call's frames.
  std::vector<float> line_;
  std::vector<float*> rows_;
  int64_t taken_ = 0;  // frames taken so far
  int emitted_ = 0;    // frames handed out by the last call, to be dropped from the line

  std::vector<float> need_;   // ring: per block, the gain that brings its peak to the ceiling
  std::vector<float> start_;  // ring: per block, its starting gain
  float last_ = 1.0f;         // the starting gain of the last block decided
};

}  // namespace orvane::dsp
