/*
 * Finishes each batch in the caller's rows: the kept end is added, each block is levelled and
 * blended, and the whole span is limited last. The carry, level match and limiter hold state
 * between calls, so batches must come once each, in order.
 */
#include "dsp/tail.h"

namespace orvane::dsp {

Tail::Tail(const Vocoder& vocoder, double sample_rate, const Blend& blend)
    : vocoder_(vocoder),
      blend_(blend),
      channels_(vocoder.channels()),
      span_(vocoder.span()),
      block_rows_(channels_),
      carry_(static_cast<size_t>(vocoder.latency()) * channels_, 0.0f),
      level_(std::in_place, channels_, kLevelTimeConstant * sample_rate),
      limiter_(channels_, kOutputCeiling, kLimiterRelease * sample_rate, span_) {}

// The blend of `frames` rows with the carrier's frames from `from` on (Blend): nothing at the
// defaults.
void Tail::Mix(float* const* rows, const float* const* carrier, ptrdiff_t from, int frames) const {
  if (blend_.identity()) return;
  for (int c = 0; c < channels_; ++c) {
    float* row = rows[c];
    // With no carrier the wet share still applies: at 25 per cent dry, the row is scaled by 0.75
    // before the gain.
    const float* dry = carrier != nullptr ? carrier[c] + from : nullptr;
    for (int j = 0; j < frames; ++j) {
      const float mixed = blend_.wet * row[j] + (dry != nullptr ? blend_.dry * dry[j] : 0.0f);
      row[j] = blend_.gain * mixed;
    }
  }
}

const float* const* Tail::Finish(float* const* rows, const double* block_energies,
                                 double* energy, const float* const* carrier) {
  // Comes first, since the first latency() samples are incomplete until the kept end is added.
  vocoder_.Join(rows, carry_.data());
  if (energy != nullptr) {
    *energy = 0.0;
    for (int c = 0; c < channels_; ++c) *energy += SumOfSquares(rows[c], span_);
  }
  const int block = vocoder_.block();
  for (int i = 0; i < vocoder_.blocks(); ++i) {
    for (int c = 0; c < channels_; ++c) block_rows_[c] = rows[c] + static_cast<ptrdiff_t>(i) * block;
    level_->Process(block_rows_.data(), block, block_energies[i]);
    // Mixing after the level match keeps the carrier's share out of it.
    Mix(block_rows_.data(), carrier, static_cast<ptrdiff_t>(i) * block, block);
  }
  return limiter_.Process(rows, span_);
}

}  // namespace orvane::dsp
