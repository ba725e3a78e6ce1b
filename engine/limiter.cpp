#include "engine/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane::engine {

namespace {

// A gain this close to one has recovered: it is set to one, so the limiter goes back to passing
// frames unchanged (the last step, 1e-4 of the level, is spread over a block).
constexpr float kRecovered = 1.0f - 1e-4f;

// Scales n frames by a gain that starts at `g` and grows by `step` per frame, and clips them.
template <int kChannels>
void Ramp(const float* src, float* dst, int n, int channels, float g, float step) {
  const int width = kChannels > 0 ? kChannels : channels;
  for (int i = 0; i < n; ++i) {
    const float gain = g + step * static_cast<float>(i);
    for (int c = 0; c < width; ++c) {
      dst[i * width + c] = std::clamp(src[i * width + c] * gain, -1.0f, 1.0f);
    }
  }
}

}  // namespace

Limiter::Limiter(int channels, double release, int max_frames)
    : channels_(channels),
      recovery_(static_cast<float>(1.0 - std::exp(-kBlock / release))),
      ring_((kDelay + max_frames) / kBlock + kRampBlocks + 8),
      line_(static_cast<size_t>(kDelay + max_frames) * channels, 0.0f),
      need_(ring_, 1.0f),
      start_(ring_, 1.0f) {}

float Limiter::Gain(int64_t block) const {
  return block < 0 ? 1.0f : start_[static_cast<size_t>(block % ring_)];
}

// Block q's starting gain s(q) must not exceed u(q) = min(need(q - 1), need(q)); a block j
// blocks ahead with u below one allows at most u + (1 - u) j / (kRampBlocks + 1), which draws
// the ramp down to it. Block `completed` completes u for itself, so the starting gain of block
// completed - kRampBlocks can now be decided.
void Limiter::BlockDone(int64_t completed, const float* samples) {
  float peak = 0.0f;
  for (int i = 0; i < kBlock * channels_; ++i) peak = std::max(peak, std::fabs(samples[i]));
  need_[static_cast<size_t>(completed % ring_)] = peak > 1.0f ? 1.0f / peak : 1.0f;

  const int64_t q = completed - kRampBlocks;
  if (q < 0) return;
  auto need = [&](int64_t b) { return b < 0 ? 1.0f : need_[static_cast<size_t>(b % ring_)]; };
  float s = std::min(1.0f, last_ + (1.0f - last_) * recovery_);
  for (int j = 0; j <= kRampBlocks; ++j) {
    const float u = std::min(need(q + j - 1), need(q + j));
    s = std::min(s, u + (1.0f - u) * static_cast<float>(j) / (kRampBlocks + 1));
  }
  if (s >= kRecovered) s = 1.0f;
  start_[static_cast<size_t>(q % ring_)] = s;
  last_ = s;
  decided_ = q;
}

void Limiter::Process(const float* in, float* out, int frames) {
  const size_t width = static_cast<size_t>(channels_);
  // line_ holds frames taken_ - kDelay .. taken_ - 1; the new ones follow.
  std::memcpy(line_.data() + kDelay * width, in, sizeof(float) * frames * width);
  const int64_t first_open = taken_ / kBlock;
  taken_ += frames;
  for (int64_t b = first_open; b < taken_ / kBlock; ++b) {
    const int64_t offset = b * kBlock - (taken_ - frames - kDelay);
    BlockDone(b, line_.data() + offset * width);
  }
  Emit(out, frames);
  std::memmove(line_.data(), line_.data() + frames * width, sizeof(float) * kDelay * width);
}

// Writes the first `frames` frames of the line, frames taken_ - frames - kDelay onwards, each
// scaled by its block's gain ramp. The delay guarantees that the gains of their blocks and of
// the block after each are decided.
void Limiter::Emit(float* out, int frames) {
  const size_t width = static_cast<size_t>(channels_);
  const int64_t first = taken_ - frames - kDelay;
  int done = 0;
  while (done < frames) {
    const int64_t t = first + done;
    const int64_t block = t >= 0 ? t / kBlock : -((-t + kBlock - 1) / kBlock);
    const int within = static_cast<int>(t - block * kBlock);
    const int n = std::min(frames - done, kBlock - within);
    const float g0 = Gain(block);
    const float g1 = Gain(block + 1);
    const float* src = line_.data() + done * width;
    float* dst = out + done * width;
    if (g0 == 1.0f && g1 == 1.0f) {
      std::memcpy(dst, src, sizeof(float) * n * width);
    } else {
      const float step = (g1 - g0) / kBlock;
      const float g = g0 + step * static_cast<float>(within);
      if (channels_ == 1) {
        Ramp<1>(src, dst, n, 1, g, step);
      } else if (channels_ == 2) {
        Ramp<2>(src, dst, n, 2, g, step);
      } else {
        Ramp<0>(src, dst, n, channels_, g, step);
      }
    }
    done += n;
  }
}

}  // namespace orvane::engine
