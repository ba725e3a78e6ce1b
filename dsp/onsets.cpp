// The vocoder's hold: where, inside a chunk's heard part, the modulator is quieter against its
// level over the chunk than the carrier is against its own (the floor before a word, the room
// after it), the chunk is held down there to the modulator's level (see Vocoder::Onsets).
#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/level.h"
#include "dsp/vocoder.h"

namespace orvane::dsp {

namespace {

// How far the short measure of the modulator's level reaches before and
// after a block, and the span of the two means that bridge a voice's pitch pulses (long enough
// for a low voice's period), in seconds.
constexpr double kOnsetBefore = 0.001;
constexpr double kOnsetAhead = 0.0003;
constexpr double kOnsetSpan = 0.01;
// Where the modulator's level over its chunk level is under this fraction (-1 dB) of the
// carrier's over its own, the chunk is held: before a word in a recording's floor the output is
// then at most 1 dB louder than the voice.
constexpr double kOnsetDepth = 0.8;
constexpr double kNearSilence = 0.0025;  // -26 dB

int Blocks(double seconds, double sample_rate) {
  return std::max(0, static_cast<int>(std::lround(seconds * sample_rate / Vocoder::kOnsetBlock)));
}

// The sum of squares of each block of x from block `from` to `to` (the last one `tail` samples
// long, if not whole), into sums[from..to).
void BlockEnergies(const float* x, int from, int to, int tail, float* sums) {
  constexpr int n = Vocoder::kOnsetBlock;
  const int whole = tail < n ? to - 1 : to;
  for (int b = from; b < whole; ++b) {
    const float* v = x + static_cast<ptrdiff_t>(b) * n;
#if defined(__SSE2__)
    // Written out: left to itself the compiler works across blocks and, unsure whether sums
    // overlaps x, falls back to one sample at a time.
    __m128 p = _mm_setzero_ps(), q = _mm_setzero_ps();
    for (int k = 0; k < n; k += 8) {
      const __m128 a = _mm_loadu_ps(v + k), c = _mm_loadu_ps(v + k + 4);
      p = _mm_add_ps(p, _mm_mul_ps(a, a));
      q = _mm_add_ps(q, _mm_mul_ps(c, c));
    }
    float lanes[4];
    _mm_storeu_ps(lanes, _mm_add_ps(p, q));
    sums[b] = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
#else
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) sum += v[k] * v[k];
    sums[b] = sum;
#endif
  }
  if (whole < to) {
    const float* v = x + static_cast<ptrdiff_t>(whole) * n;
    float sum = 0.0f;
    for (int k = 0; k < tail; ++k) sum += v[k] * v[k];
    sums[whole] = sum;
  }
}

}  // namespace

void Vocoder::ShapeOnsets(double sample_rate) {
  onset_blocks_ = (length_ + kOnsetBlock - 1) / kOnsetBlock;
  onset_before_ = Blocks(kOnsetBefore, sample_rate);
  onset_ahead_ = Blocks(kOnsetAhead, sample_rate);
  onset_span_ = std::max(1, Blocks(kOnsetSpan, sample_rate));
  // A chunk shorter than two spans cannot bridge a voice's pitch pulses: a pulse in the middle
  // would hold its ends down, and take the level with them. It is held only where the
  // modulator is near silence (kNearSilence under the carrier's level), before a word out of
  // digital silence; it is short enough that a word is not heard ahead of itself by more than
  // its length over a recording's floor.
  // Where the bands follow the modulator slowly (envelope_keep_), as asked, so does the level
  // within a chunk: it is held only before a word out of near-silence.
  onset_depth_ = length_ >= 2 * onset_span_ * kOnsetBlock && envelope_keep_ == 0.0
                     ? kOnsetDepth
                     : kNearSilence;
  synthesis_sums_.assign(length_ + 1, 0.0);
  for (int j = 0; j < length_; ++j) synthesis_sums_[j + 1] = synthesis_sums_[j] + synthesis_[j];
  block_weights_.assign(onset_blocks_, 0.0f);
  for (int i = 0; i < onset_blocks_; ++i) {
    const float w = listening_[std::min(length_ - 1, i * kOnsetBlock + kOnsetBlock / 2)];
    block_weights_[i] = w * w;
  }
}

// The levels are measured in blocks of kOnsetBlock samples (Vocoder::kOnsetBlock): the energy of
// the modulator's and of the carrier's channels in each, summed from the chunk's start, and
// their sums through the modulator's window (the level the gains were made for). The bridged
// level at a block is the smaller of the mean over kOnsetSpan before it and the mean over
// kOnsetSpan after it: within a sound both are up, so the dips between a voice's pitch pulses or
// within a carrier's cycle do not count; before a word or after it one is down. The modulator's
// level is the larger of that and a short measure (from kOnsetBefore before the block to
// kOnsetAhead after it: a word's start is followed at once, and opens the hold no sooner); the
// carrier's is the bridged one alone, which does not follow its waveform. The hold at a block is
// the root of the modulator's level over its chunk level, over kOnsetDepth of the carrier's
// level over its own, where that is under one, and one elsewhere, linear between the blocks'
// middles: where the carrier already dips as the modulator does (a file vocoded with itself),
// nothing is held.
void Vocoder::Onsets(int step, const float* const* inputs, Workspace& ws) const {
  ws.held = false;
  const int blocks = onset_blocks_;
  // The blocks whose middles the heard part reaches, one either side, and those their measures
  // reach (the modulator's window lies within the heard part).
  const int first = std::max(0, heard_first_ / kOnsetBlock - 1);
  const int last = std::min(blocks - 1, (heard_end_ - 1) / kOnsetBlock + 1);
  const int lo = std::max(0, first - std::max(onset_span_, onset_before_));
  const int hi = std::min(blocks, last + std::max(onset_span_, onset_ahead_) + 1);
  double* mod = ws.mod_sums.data();  // mod[i] sums blocks [lo, i)
  double* car = ws.car_sums.data();
  const ptrdiff_t at = static_cast<ptrdiff_t>(step) * step_;
  // The last block holds the chunk's last samples, which may be fewer than a block.
  const int tail = hi == blocks ? length_ - (blocks - 1) * kOnsetBlock : kOnsetBlock;
  float* energy = ws.energy.data();
  float* carrier = ws.car_block.data();
  BlockEnergies(inputs[0] + at, lo, hi, tail, energy);
  for (int s = 1; s <= channels_; ++s) {
    BlockEnergies(inputs[s] + at, lo, hi, tail, s == 1 ? carrier : ws.holds.data());
    if (s > 1) {
      for (int i = lo; i < hi; ++i) carrier[i] += ws.holds[i];
    }
  }
  double mod_chunk = 0.0, car_chunk = 0.0;
  mod[lo] = car[lo] = 0.0;
  for (int i = lo; i < hi; ++i) {
    mod[i + 1] = mod[i] + energy[i];
    car[i + 1] = car[i] + carrier[i];
    mod_chunk += energy[i] * block_weights_[i];
    car_chunk += carrier[i] * block_weights_[i];
  }
  if (mod_chunk <= 0.0 || car_chunk <= 0.0) return;
  auto mean = [&](const double* sums, int from, int to) {
    from = std::max(lo, from);
    to = std::min(hi, to);
    const int samples = std::min(to * kOnsetBlock, length_) - from * kOnsetBlock;
    return samples > 0 ? (sums[to] - sums[from]) / samples : 0.0;
  };
  auto bridged = [&](const double* sums, int i) {
    return std::min(mean(sums, i - onset_span_, i + 1), mean(sums, i, i + onset_span_ + 1));
  };
  // The hold is under one where mod / mod_chunk < onset_depth_ * car / car_chunk.
  const double scale = car_chunk / (onset_depth_ * mod_chunk);
  float* holds = ws.holds.data();
  for (int i = first; i <= last; ++i) {
    const double m =
        std::max(mean(mod, i - onset_before_, i + onset_ahead_ + 1), bridged(mod, i)) * scale;
    const double c = bridged(car, i);
    holds[i] = 1.0f;
    if (m < c) {
      holds[i] = static_cast<float>(std::sqrt(m / c));
      ws.held = true;
    }
  }
  if (!ws.held) return;
  // Linear from each block's middle to the next one's; before the first middle and after the
  // last, the hold of that block. Where both ends hold nothing, the synthesis window as it is.
  float* window = ws.window.data();
  double sum = 0.0;
  const int middle = kOnsetBlock / 2;
  int j = heard_first_;
  for (int i = first; i <= last && j < heard_end_; ++i) {
    const int from = std::min(heard_end_, i * kOnsetBlock + middle);
    const int to = i == last ? heard_end_ : std::min(heard_end_, from + kOnsetBlock);
    const float h = holds[i];
    const float next = i == last ? h : holds[i + 1];
    // A block whose ramp ends before the heard part begins (the part starts past its middle)
    // adds nothing.
    if (to <= j) continue;
    if (j < from) {
      for (int k = j; k < from; ++k) window[k] = synthesis_[k] * h;
      sum += static_cast<double>(h) * (synthesis_sums_[from] - synthesis_sums_[j]);
      j = from;
    }
    if (h == 1.0f && next == 1.0f) {
      std::copy(synthesis_.begin() + j, synthesis_.begin() + to, window + j);
      sum += synthesis_sums_[to] - synthesis_sums_[j];
    } else {
      const float rise = (next - h) / kOnsetBlock;
      float part = 0.0f;
      for (int k = j; k < to; ++k) {
        window[k] = synthesis_[k] * (h + rise * static_cast<float>(k - from));
        part += window[k];
      }
      sum += part;
    }
    j = to;
  }
  ws.window_sum = sum;
}

}  // namespace orvane::dsp
