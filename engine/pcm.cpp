#include "engine/pcm.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::engine {

short ToPcm16(float v) {
  const float s = v == v ? std::clamp(v * 32768.0f, -32768.0f, 32767.0f) : 0.0f;  // NaN: 0
  // Rounded half away from zero, in a form the compiler turns into vector instructions.
  return static_cast<short>(static_cast<int>(s + std::copysign(0.5f, s)));
}

namespace {

// Splits interleaved frames into rows, scaled, for a channel count known at compile time (the
// common ones), so the loops vectorise.
template <int kChannels, typename T>
void Deinterleave(const T* src, int64_t frames, int channels, float scale, float* const* rows) {
  const int width = kChannels > 0 ? kChannels : channels;
  for (int c = 0; c < width; ++c) {
    float* row = rows[c];
    for (int64_t i = 0; i < frames; ++i) row[i] = static_cast<float>(src[i * width + c]) * scale;
  }
}

template <typename T>
void Deinterleave(const T* src, int64_t frames, int channels, float scale, float* const* rows) {
  if (channels == 1) {
    Deinterleave<1>(src, frames, 1, scale, rows);
  } else if (channels == 2) {
    Deinterleave<2>(src, frames, 2, scale, rows);
  } else {
    Deinterleave<0>(src, frames, channels, scale, rows);
  }
}

// Interleaves and converts n frames at once, for a channel count known at compile time (the
// common ones), so the loop vectorises.
template <int kChannels>
void Interleave(const float* const* rows, int64_t from, int64_t n, int channels, short* dst) {
  const int width = kChannels > 0 ? kChannels : channels;
  for (int64_t i = 0; i < n; ++i) {
    for (int c = 0; c < width; ++c) dst[i * width + c] = ToPcm16(rows[c][from + i]);
  }
}

#if defined(__SSE2__)
// ToPcm16 on four samples, step for step.
inline __m128i ToPcm16x4(__m128 v) {
  const __m128 ordered = _mm_cmpord_ps(v, v);
  __m128 s = _mm_mul_ps(v, _mm_set1_ps(32768.0f));
  s = _mm_min_ps(_mm_max_ps(s, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  s = _mm_and_ps(s, ordered);  // NaN: 0
  const __m128 half = _mm_or_ps(_mm_and_ps(s, _mm_set1_ps(-0.0f)), _mm_set1_ps(0.5f));
  return _mm_cvttps_epi32(_mm_add_ps(s, half));
}

// Eight samples of a row, as 16-bit values (already in range, so the saturating pack is exact).
inline __m128i ToPcm16x8(const float* x) {
  return _mm_packs_epi32(ToPcm16x4(_mm_loadu_ps(x)), ToPcm16x4(_mm_loadu_ps(x + 4)));
}

// The compiler's own vectors for these two need a long chain of shuffles for the 16-bit
// interleave; SSE2's pack and unpack do it in three instructions.
template <>
void Interleave<1>(const float* const* rows, int64_t from, int64_t n, int, short* dst) {
  const float* x = rows[0] + from;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), ToPcm16x8(x + i));
  }
  for (; i < n; ++i) dst[i] = ToPcm16(x[i]);
}

template <>
void Interleave<2>(const float* const* rows, int64_t from, int64_t n, int, short* dst) {
  const float* left = rows[0] + from;
  const float* right = rows[1] + from;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i l = ToPcm16x8(left + i);
    const __m128i r = ToPcm16x8(right + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 8), _mm_unpackhi_epi16(l, r));
  }
  for (; i < n; ++i) {
    dst[2 * i] = ToPcm16(left[i]);
    dst[2 * i + 1] = ToPcm16(right[i]);
  }
}
#endif

}  // namespace

void RowsToPcm16(const float* const* rows, int64_t from, int64_t n, int channels, short* dst) {
  if (channels == 1) {
    Interleave<1>(rows, from, n, 1, dst);
  } else if (channels == 2) {
    Interleave<2>(rows, from, n, 2, dst);
  } else {
    Interleave<0>(rows, from, n, channels, dst);
  }
}

void Pcm16ToFloats(const short* src, int64_t n, float* dst) {
  for (int64_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) * kPcm16Scale;
}

void SplitFrames(const short* src, int64_t frames, int channels, float* const* rows) {
  Deinterleave(src, frames, channels, kPcm16Scale, rows);
}

void SplitFrames(const float* src, int64_t frames, int channels, float* const* rows) {
  Deinterleave(src, frames, channels, 1.0f, rows);
}

}  // namespace orvane::engine
