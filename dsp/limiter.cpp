#include "dsp/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::dsp {

namespace {

// A gain this close to one has recovered: it is set to one, so the limiter goes back to passing
// frames unchanged (the last step, 1e-4 of the level, is spread over a block).
constexpr float kRecovered = 1.0f - 1e-4f;

// The largest magnitude in a block; a NaN counts for nothing.
float Peak(const float* x) {
#if defined(__SSE2__)
  // Four running maxima at once: a plain loop is a chain of comparisons that the compiler
  // keeps in order, which costs more than the rest of the limiter together.
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 m = _mm_setzero_ps();
  for (int i = 0; i < Limiter::kBlock; i += 4) {
    m = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitude), m);  // m where x is NaN
  }
  float lanes[4];
  _mm_storeu_ps(lanes, m);
  return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#else
  float peak = 0.0f;
  for (int i = 0; i < Limiter::kBlock; ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
#endif
}

// The smallest power of two not below n.
int64_t PowerOfTwoAtLeast(int64_t n) {
  int64_t p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

Limiter::Limiter(int channels, float ceiling, double release, int max_frames)
    : channels_(channels),
      ceiling_(ceiling),
      recovery_(static_cast<float>(1.0 - std::exp(-kBlock / release))),
      ring_mask_(PowerOfTwoAtLeast((kDelay + max_frames) / kBlock + kRampBlocks + 8) - 1),
      stride_(kDelay + max_frames),
      line_(static_cast<size_t>(stride_) * channels, 0.0f),
      rows_(channels),
      need_(ring_mask_ + 1, 1.0f),
      start_(ring_mask_ + 1, 1.0f) {
  for (int c = 0; c < channels; ++c) rows_[c] = line_.data() + static_cast<size_t>(c) * stride_;
}

float Limiter::Gain(int64_t block) const { return block < 0 ? 1.0f : start_[Ring(block)]; }

// Block q's starting gain s(q) must not exceed u(q) = min(need(q - 1), need(q)); a block j
// blocks ahead with u below one allows at most u + (1 - u) j / (kRampBlocks + 1), which draws
// the ramp down to it. Block `completed` completes u for itself, so the starting gain of block
// completed - kRampBlocks can now be decided. `offset` is where the block starts in the line.
void Limiter::BlockDone(int64_t completed, int64_t offset) {
  float need = 1.0f;
  for (int c = 0; c < channels_; ++c) {
    const float peak = Peak(rows_[c] + offset);
    if (peak > ceiling_) need = std::min(need, ceiling_ / peak);
  }
  need_[Ring(completed)] = need;

  const int64_t q = completed - kRampBlocks;
  if (q < 0) return;
  auto needed = [&](int64_t b) { return b < 0 ? 1.0f : need_[Ring(b)]; };
  float s = std::min(1.0f, last_ + (1.0f - last_) * recovery_);
  if (s >= kRecovered) s = 1.0f;  // the recovery ends; what the blocks need still holds below
  for (int j = 0; j <= kRampBlocks; ++j) {
    const float u = std::min(needed(q + j - 1), needed(q + j));
    s = std::min(s, u + (1.0f - u) * static_cast<float>(j) / (kRampBlocks + 1));
  }
  start_[Ring(q)] = s;
  last_ = s;
}

const float* const* Limiter::Process(const float* const* in, int frames) {
  for (int c = 0; c < channels_; ++c) {
    float* row = rows_[c];
    std::memmove(row, row + emitted_, sizeof(float) * kDelay);
    std::memcpy(row + kDelay, in[c], sizeof(float) * frames);
  }
  // The line now holds frames taken_ - kDelay .. taken_ + frames - 1.
  const int64_t line_start = taken_ - kDelay;
  const int64_t first_open = taken_ / kBlock;
  taken_ += frames;
  for (int64_t b = first_open; b < taken_ / kBlock; ++b) BlockDone(b, b * kBlock - line_start);
  Emit(frames);
  emitted_ = frames;
  return rows_.data();
}

// Scales the first `frames` frames of the line in place, frames taken_ - frames - kDelay
// onwards, each by its block's gain ramp. The delay guarantees that the gains of their blocks
// and of the block after each are decided.
void Limiter::Emit(int frames) {
  const int64_t first = taken_ - frames - kDelay;
  int done = 0;
  while (done < frames) {
    const int64_t t = first + done;
    const int64_t block = t >= 0 ? t / kBlock : -((-t + kBlock - 1) / kBlock);
    const int within = static_cast<int>(t - block * kBlock);
    const int n = std::min(frames - done, kBlock - within);
    const float g0 = Gain(block);
    const float g1 = Gain(block + 1);
    if (g0 != 1.0f || g1 != 1.0f) {
      // The ramp is worked out once for all channels, each frame's gain from its place in the
      // block, so it is the same however the frames were handed in.
      const float step = (g1 - g0) / kBlock;
      float ramp[kBlock];
      for (int i = 0; i < n; ++i) ramp[i] = g0 + step * static_cast<float>(within + i);
      for (int c = 0; c < channels_; ++c) {
        float* x = rows_[c] + done;
        for (int i = 0; i < n; ++i) x[i] = std::clamp(x[i] * ramp[i], -ceiling_, ceiling_);
      }
    }
    done += n;
  }
}

}  // namespace orvane::dsp
