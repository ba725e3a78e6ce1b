#include "engine/vocoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "engine/bands.h"
#include "engine/level.h"
#include "engine/windows.h"

namespace orvane::engine {

namespace {

// No band gain exceeds this factor (60 dB), so that a carrier band holding next to nothing is
// not raised into loud noise.
constexpr double kMaxGain = 1000.0;
// A carrier band (or a stretch of kFlatnessBins bins of one) holding less than this fraction
// (-30 dB) of the energy the carrier's mean across its spectrum would put there is dark: the
// carrier has next to nothing to give there, and a band's gain is no more than would bring that
// much to the modulator's level. Where the modulator is noise in a dark stretch (an "s", a "t",
// a breath, a cymbal), its own noise makes up the rest of its energy there, so consonants keep
// their hiss over a dull pad; a tone the carrier lacks stays out.
constexpr double kDarkBand = 1e-3;
// No band's gain is more than this factor (24 dB) above the chunk's overall gain (the
// modulator's energy over the carrier's, across all bands): a carrier band far weaker than the
// carrier's level elsewhere, even if not dark, is not raised into a burst of whatever little it
// holds. Enough for a modulator whose energy is all in one band.
constexpr double kMostAboveOverall = 16.0;
// Noise is told from tone by the flatness of the modulator's power (the geometric mean over the
// mean, about 0.56 for noise) over stretches of kFlatnessBins bins, short enough that the slope
// of a hiss's spectrum across a wide band does not count: kTonal or less is a tone, kNoisy or
// more noise, and in between a part of what is missing is made up.
constexpr int kFlatnessBins = 8;
constexpr double kTonal = 0.25;
constexpr double kNoisy = 0.5;
// A carrier band whose energy is below this fraction of the chunk's full-scale energy holds
// nothing worth scaling, and is silenced.
constexpr double kSilentBand = 1e-24;
// The modulator is measured evenly across chunks up to this long, in seconds, and ever more
// around their middle up to kLongChunk: a long chunk's gains then follow what the modulator does
// at its middle, where the chunk is heard alone, rather than a loud moment at its edge.
constexpr double kShortChunk = 0.02;
constexpr double kLongChunk = 0.07;

int RoundUp(int n, int multiple) { return (n + multiple - 1) / multiple * multiple; }

template <typename T>
FftwBuffer<T> Allocate(size_t count) {
  void* p = fftwf_malloc(sizeof(T) * count);
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, sizeof(T) * count);
  return FftwBuffer<T>(static_cast<T*>(p));
}

// The power spectrum (length / 2 + 1 bins) of a chunk whose spectrum is `x`, seen through the
// raised cosine 1 - depth / 2 - depth / 2 cos(2 pi j / length) (a Hann window at depth 1, no
// window at 0): multiplying by it is, in the frequency domain, (1 - depth / 2) X[k] - depth / 4
// (X[k-1] + X[k+1]), so it costs no transform.
void CentredPower(const fftwf_complex* x, int length, float depth, float* power) {
  const int bins = length / 2 + 1;
  const float centre = 1.0f - 0.5f * depth;
  const float side = 0.25f * depth;
  // The neighbours of bin k beyond the stored half: X[-k] = conj(X[k]), X[n-k] = conj(X[k]).
  auto at_edge = [&](int k) {
    const int lo = k - 1;
    const int hi = k + 1;
    const float lo_re = x[lo < 0 ? -lo : lo][0];
    const float lo_im = lo < 0 ? -x[-lo][1] : x[lo][1];
    const int hi_k = hi < bins ? hi : length - hi;
    const float hi_re = x[hi_k][0];
    const float hi_im = hi < bins ? x[hi_k][1] : -x[hi_k][1];
    const float re = centre * x[k][0] - side * (lo_re + hi_re);
    const float im = centre * x[k][1] - side * (lo_im + hi_im);
    return re * re + im * im;
  };
  const float* v = &x[0][0];
  for (int k = 1; k < bins - 1; ++k) {
    const float re = centre * v[2 * k] - side * (v[2 * k - 2] + v[2 * k + 2]);
    const float im = centre * v[2 * k + 1] - side * (v[2 * k - 1] + v[2 * k + 3]);
    power[k] = re * re + im * im;
  }
  power[0] = at_edge(0);
  power[bins - 1] = at_edge(bins - 1);
}

// The power of each of `bins` bins of a spectrum.
void Power(const fftwf_complex* x, int bins, float* power) {
  const float* v = &x[0][0];
  for (int k = 0; k < bins; ++k) power[k] = v[2 * k] * v[2 * k] + v[2 * k + 1] * v[2 * k + 1];
}

}  // namespace

int FirstMeasured(const std::vector<int>& edges, int band) {
  return band == 0 && edges[1] > 1 ? 1 : edges[band];
}

namespace {

// log2(x) for x > 0, to about 1e-4: the exponent from the bits and a polynomial for the
// mantissa; the flatness needs no more, and it is measured on many bins.
float FastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  const float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 255) - 127);
  bits = (bits & 0x7fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &bits, sizeof(m));
  return exponent - 1.7417939f +
         (2.8212026f + (-1.4699568f + (0.44717955f - 0.056570851f * m) * m) * m) * m;
}

}  // namespace

double Noisiness(const float* power, int first, int end) {
  double flatness = 0.0, weight = 0.0;
  for (int from = first; from + 1 < end; from += kFlatnessBins) {
    const int to = std::min(end, from + kFlatnessBins);
    const int n = to - from;
    if (n < 2) break;
    double sum = 0.0, logs = 0.0;
    for (int k = from; k < to; ++k) {
      sum += power[k];
      logs += FastLog2(power[k] + 1e-30f);
    }
    if (sum <= 0.0) continue;
    flatness += sum * std::exp2(logs / n) / (sum / n);  // weighted by the stretch's energy
    weight += sum;
  }
  if (weight <= 0.0) return 0.0;
  return std::clamp((flatness / weight - kTonal) / (kNoisy - kTonal), 0.0, 1.0);
}

void BandSums(const float* power, const std::vector<int>& edges, double* energy) {
  const int bands = static_cast<int>(edges.size()) - 1;
  for (int b = 0; b < bands; ++b) {
    float sum = 0.0f;
    for (int k = FirstMeasured(edges, b); k < edges[b + 1]; ++k) sum += power[k];
    energy[b] = sum;
  }
}

Vocoder::Workspace::Workspace(const Vocoder& v)
    : stride(v.spectrum_stride_),
      in(Allocate<float>(RoundUp(v.length_, 16))),
      out(Allocate<float>(RoundUp(v.length_, 16))),
      spectra(Allocate<fftwf_complex>(static_cast<size_t>(stride) * (v.channels_ + 1))),
      shaped(Allocate<fftwf_complex>(stride)),
      power(v.bins_),
      mod_power(v.bins_),
      gains(v.bands_),
      fill(v.bins_),
      filled(v.bands_),
      shares(static_cast<size_t>(v.bands_) * v.channels_),
      car_power(v.bins_),
      mod_energy(v.bands_),
      car_energy(v.bands_),
      own_energy(static_cast<size_t>(v.bands_) * v.channels_) {}

Vocoder::Vocoder(int chunk_length, int overlap, int band_count, int channels, double sample_rate,
                 int hops)
    : length_(chunk_length),
      overlap_(overlap),
      hop_(chunk_length - overlap),
      bins_(chunk_length / 2 + 1),
      bands_(band_count),
      channels_(channels),
      hops_(hops),
      spectrum_stride_(RoundUp(chunk_length / 2 + 1, 8)),
      edges_(BandEdges(bins_, band_count, chunk_length, sample_rate)),
      taper_(RootCrossfade(chunk_length, overlap)),
      synthesis_(taper_),
      transforms_(TransformsFor(chunk_length)) {
  for (float& w : synthesis_) w /= static_cast<float>(length_);
  // The modulator's measure leans towards the middle of chunks longer than kShortChunk, fully a
  // Hann window from kLongChunk on, and keeps the energy a flat measure would give.
  const double seconds = length_ / sample_rate;
  centring_ = static_cast<float>(
      std::clamp((seconds - kShortChunk) / (kLongChunk - kShortChunk), 0.0, 1.0));
  double plain = 0.0, through = 0.0;
  for (int j = 0; j < length_; ++j) {
    const double a = taper_[j];
    const double c =
        1.0 - 0.5 * centring_ - 0.5 * centring_ * std::cos(2.0 * std::numbers::pi * j / length_);
    plain += a * a;
    through += a * a * c * c;
  }
  centred_scale_ = static_cast<float>(plain / through);
  double window_sum = 0.0;
  for (float w : synthesis_) window_sum += w;
  synthesis_reciprocal_ = static_cast<float>(1.0 / window_sum);
}

Vocoder::~Vocoder() = default;

Vocoder::Batch Vocoder::Process(const float* const* inputs, float* const* outputs,
                                Workspace& ws) const {
  Batch result;
  // The output lags the input by latency() samples, and the input rows start latency() samples
  // before the batch: the first span() samples of each line up.
  result.modulator_energy = SumOfSquares(inputs[0], span());
  for (int h = 0; h < hops_; ++h) {
    for (int s = 0; s <= channels_; ++s) Analyse(s, h, inputs[s], ws);
    ws.unity = ModulatorIsTheMix(h, inputs);
    result.passed = result.passed || ws.unity;
    if (ws.unity) {
      Unity(ws);
    } else {
      MeasureModulator(ws);
      MeasureCarrier(ws);
      Gains(ws);
    }
    for (int c = 0; c < channels_; ++c) {
      Shape(c, ws);
      Synthesise(h, outputs[c], ws);
    }
  }
  return result;
}

void Vocoder::Join(float* const* outputs, float* carry) const {
  for (int c = 0; c < channels_; ++c) {
    float* out = outputs[c];
    float* kept = carry + static_cast<size_t>(c) * overlap_;
    for (int j = 0; j < overlap_; ++j) out[j] += kept[j];
    std::memcpy(kept, out + span(), sizeof(float) * overlap_);
  }
}

// Tapers and transforms chunk `hop` of one stream, which starts `hop` hops into its input (the
// input begins `overlap` samples before the batch).
void Vocoder::Analyse(int stream, int hop, const float* input, Workspace& ws) const {
  float* in = ws.in.get();
  const float* chunk = input + static_cast<ptrdiff_t>(hop) * hop_;
  for (int j = 0; j < overlap_; ++j) in[j] = chunk[j] * taper_[j];
  std::memcpy(in + overlap_, chunk + overlap_, sizeof(float) * (hop_ - overlap_));
  for (int j = hop_; j < length_; ++j) in[j] = chunk[j] * taper_[j];
  fftwf_execute_dft_r2c(transforms_->forward(), in, ws.Spectrum(stream));
}

// Whether chunk `hop` of the modulator is the carrier's mono mix, sample for sample, mixed as the
// modulator is (summed in channel order, then divided), and not silence.
bool Vocoder::ModulatorIsTheMix(int hop, const float* const* inputs) const {
  const ptrdiff_t start = static_cast<ptrdiff_t>(hop) * hop_;
  const float* mod = inputs[0] + start;
  const float scale = 1.0f / static_cast<float>(channels_);
  bool sounds = false;
  for (int j = 0; j < length_; ++j) {
    float mix;
    if (channels_ == 1) {
      mix = inputs[1][start + j];
    } else {
      float sum = 0.0f;
      for (int c = 1; c <= channels_; ++c) sum += inputs[c][start + j];
      mix = sum * scale;
    }
    if (mix != mod[j]) return false;
    sounds = sounds || mod[j] != 0.0f;
  }
  return sounds;
}

// Every gain one and nothing added: the carrier passes unchanged.
void Vocoder::Unity(Workspace& ws) const {
  std::fill(ws.gains.begin(), ws.gains.end(), 1.0f);
  std::fill(ws.filled.begin(), ws.filled.end(), 0);
}

// The modulator's energy per band.
void Vocoder::MeasureModulator(Workspace& ws) const {
  float* power = ws.mod_power.data();
  CentredPower(ws.Spectrum(0), length_, centring_, power);
  for (int k = 0; k < bins_; ++k) power[k] *= centred_scale_;
  BandSums(power, edges_, ws.mod_energy.data());
}

// Each carrier channel's energy per band, and the carrier's level per band: with two or more
// channels, their energies' sum over the number of channels that sound (see Vocoder).
void Vocoder::MeasureCarrier(Workspace& ws) const {
  float* power = ws.power.data();
  float* level = ws.car_power.data();
  double sum = 0.0, sum_of_squares = 0.0;
  for (int c = 0; c < channels_; ++c) {
    Power(ws.Spectrum(c + 1), bins_, power);
    if (c == 0) {
      std::copy(power, power + bins_, level);
    } else {
      for (int k = 0; k < bins_; ++k) level[k] += power[k];
    }
    double* own = &ws.own_energy[static_cast<size_t>(c) * bands_];
    BandSums(power, edges_, own);
    double total = 0.0;
    for (int b = 0; b < bands_; ++b) total += own[b];
    sum += total;
    sum_of_squares += total * total;
  }
  if (channels_ == 1) {
    std::copy(ws.own_energy.begin(), ws.own_energy.end(), ws.car_energy.begin());
    return;
  }
  // The channels that sound: (sum of their energies)^2 / (sum of their squares), 1 for a
  // carrier on one side, 2 for one whose sides are equally loud.
  const double per_sounding = sum > 0.0 ? sum_of_squares / (sum * sum) : 0.0;
  for (int k = 0; k < bins_; ++k) level[k] = static_cast<float>(level[k] * per_sounding);
  for (int b = 0; b < bands_; ++b) {
    double band = 0.0;
    for (int c = 0; c < channels_; ++c) band += ws.own_energy[c * bands_ + b];
    ws.car_energy[b] = band * per_sounding;
  }
}

// The gain that gives each carrier band the modulator's energy, within bounds, and how much of the
// modulator's own noise makes up what a bounded gain leaves out.
void Vocoder::Gains(Workspace& ws) const {
  const double silent = kSilentBand * static_cast<double>(length_) * length_;
  double mod_total = 0.0, car_total = 0.0;
  for (int b = 0; b < bands_; ++b) {
    mod_total += ws.mod_energy[b];
    car_total += ws.car_energy[b];
  }
  const double overall = car_total > silent ? std::sqrt(mod_total / car_total) : 0.0;
  const double most = std::min(kMaxGain, kMostAboveOverall * overall);
  const double dark = kDarkBand * car_total / (bins_ - FirstMeasured(edges_, 0));  // per bin
  for (int b = 0; b < bands_; ++b) {
    const double carrier = ws.car_energy[b];
    ws.filled[b] = 0;
    if (carrier <= silent) {
      ws.gains[b] = 0.0f;
      continue;
    }
    const double mod = ws.mod_energy[b];
    const int first = FirstMeasured(edges_, b);
    const double floor = dark * (edges_[b + 1] - first);
    const double g = std::min(most, std::sqrt(mod / std::max(carrier, floor)));
    ws.gains[b] = static_cast<float>(g);
    // Stretch by stretch, the part of the modulator's energy that the gain leaves out where the
    // carrier is dark, taken from the modulator's own spectrum where it is noise.
    bool filled = false;
    for (int from = first; from < edges_[b + 1]; from += kFlatnessBins) {
      const int to = std::min(edges_[b + 1], from + kFlatnessBins);
      float* fill = ws.fill.data();
      std::fill(fill + from, fill + to, 0.0f);
      float m = 0.0f, c = 0.0f;
      for (int k = from; k < to; ++k) {
        m += ws.mod_power[k];
        c += ws.car_power[k];
      }
      if (m <= 0.0 || c >= dark * (to - from) || g * g * c >= m) continue;
      const double noisy = Noisiness(ws.mod_power.data(), from, to);
      if (noisy == 0.0) continue;
      std::fill(fill + from, fill + to, static_cast<float>(std::sqrt(noisy * (m - g * g * c) / m)));
      filled = true;
    }
    ws.filled[b] = filled;
    if (!filled) continue;
    // Each channel gets its share by its own energy in the band, so a silent side stays silent.
    for (int ch = 0; ch < channels_; ++ch) {
      ws.shares[ch * bands_ + b] =
          static_cast<float>(std::sqrt(ws.own_energy[ch * bands_ + b] / carrier));
    }
  }
}

// One channel's spectrum, each band scaled by its gain and given its share of the modulator's
// noise, into ws.shaped.
void Vocoder::Shape(int channel, Workspace& ws) const {
  const float* x = &ws.Spectrum(channel + 1)[0][0];
  float* y = &ws.shaped.get()[0][0];
  for (int b = 0; b < bands_; ++b) {
    const float g = ws.gains[b];
    for (int k = 2 * edges_[b]; k < 2 * edges_[b + 1]; ++k) y[k] = x[k] * g;
  }
  const float* m = &ws.Spectrum(0)[0][0];
  for (int b = 0; b < bands_; ++b) {
    if (!ws.filled[b]) continue;
    const float share = ws.shares[static_cast<size_t>(channel) * bands_ + b];
    for (int k = FirstMeasured(edges_, b); k < edges_[b + 1]; ++k) {
      const float f = share * ws.fill[k];
      y[2 * k] += f * m[2 * k];
      y[2 * k + 1] += f * m[2 * k + 1];
    }
  }
}

// Transforms the shaped channel (ws.shaped) of chunk `hop` back and overlap-adds it through the
// synthesis window into the output, where it starts `hop` hops in. Chunks come in order, so the
// chunk's first `overlap` samples add to the end of the chunk before (the first chunk's wait for
// Join) and the rest are new.
void Vocoder::Synthesise(int hop, float* output, Workspace& ws) const {
  float* out = ws.out.get();
  fftwf_execute_dft_c2r(transforms_->inverse(), ws.shaped.get(), out);
  const float* w = synthesis_.data();
  float mean = 0.0f;
  if (!ws.unity) {
    // The chunk's mean through the synthesis window, taken out below: the output gets no DC.
    const float sum = static_cast<float>(Dot(out, w, length_));
    mean = sum * synthesis_reciprocal_;
  }
  float* o = output + static_cast<ptrdiff_t>(hop) * hop_;
  if (hop == 0) {
    for (int j = 0; j < overlap_; ++j) o[j] = (out[j] - mean) * w[j];
  } else {
    for (int j = 0; j < overlap_; ++j) o[j] += (out[j] - mean) * w[j];
  }
  for (int j = overlap_; j < length_; ++j) o[j] = (out[j] - mean) * w[j];
}

}  // namespace orvane::engine
