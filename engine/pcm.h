// Conversions between the files' interleaved frames and the render's rows of float samples,
// one row per channel, 16-bit PCM included.
#pragma once

#include <cstdint>

namespace orvane::engine {

// The same scale as libsndfile's own: full scale is 0x8000.
inline constexpr float kPcm16Scale = 1.0f / 32768.0f;

// Converts one sample in [-1, 1] to 16 bits: rounded to the nearest step, clipped at the ends.
short ToPcm16(float v);

// Converts frames [from, from + n) of the rows to interleaved 16-bit frames at dst.
void RowsToPcm16(const float* const* rows, int64_t from, int64_t n, int channels, short* dst);

// Converts n interleaved 16-bit samples to floats.
void Pcm16ToFloats(const short* src, int64_t n, float* dst);

// Splits interleaved frames into rows: rows[c] receives channel c. 16-bit samples are scaled to
// floats on the way.
void SplitFrames(const short* src, int64_t frames, int channels, float* const* rows);
void SplitFrames(const float* src, int64_t frames, int channels, float* const* rows);

}  // namespace orvane::engine
