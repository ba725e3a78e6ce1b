#include "engine/vocoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "engine/bands.h"
#include "engine/windows.h"

namespace orvane::engine {

namespace {

// No band gain exceeds this factor (60 dB), so that a carrier band holding next to nothing is
// not raised into loud noise.
constexpr double kMaxGain = 1000.0;
// A band's gain is at most this factor above the chunk's overall gain (the modulator's energy
// over the carrier's, across all bands): the carrier is then too dark (or too bright) in that
// band to give the modulator's shape there by itself, and noise makes up the rest of the
// modulator's energy, shaped by it like the carrier. It sets in only where the carrier's share
// of its energy in a band is 18 dB or more under the modulator's share, which keeps the "s" and
// "t" of speech over a dull pad without turning an ordinary carrier into whispering.
constexpr double kMostAboveOverall = 8.0;
// A carrier band whose energy is below this fraction of the chunk's full-scale energy holds
// nothing worth scaling, and is silenced.
constexpr double kSilentBand = 1e-24;
// Where the modulator differs from the carrier's mix in a band by less than this fraction of
// its energy (-30 dB), the modulator is taken for the mix itself, and the mix's energy, not the
// loudest channel's, sets the carrier's level there: a file vocoded with itself then has every
// gain at one. Any other pair of signals is further apart than that by far.
constexpr double kSameAsMix = 1e-3;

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

// Unit phasors at pseudo-random phases, for the added noise.
constexpr int kPhasors = 4096;
const std::array<std::array<float, 2>, kPhasors>& Phasors() {
  static const auto table = [] {
    std::array<std::array<float, 2>, kPhasors> t{};
    uint64_t state = 0x5eed;
    for (auto& p : t) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const double angle = 2.0 * std::numbers::pi * static_cast<double>(state >> 11) * 0x1p-53;
      p = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    return t;
  }();
  return table;
}

}  // namespace

int FirstMeasured(const std::vector<int>& edges, int band) {
  return band == 0 && edges[1] > 1 ? 1 : edges[band];
}

void BandSums(const float* power, const std::vector<int>& edges, double* energy) {
  const int bands = static_cast<int>(edges.size()) - 1;
  for (int b = 0; b < bands; ++b) {
    float sum = 0.0f;
    for (int k = FirstMeasured(edges, b); k < edges[b + 1]; ++k) sum += power[k];
    energy[b] = sum;
  }
}

void NoisePhasor(int64_t chunk, int bin, float* re, float* im) {
  // splitmix64 of the pair.
  uint64_t z = (static_cast<uint64_t>(chunk) << 20) ^ static_cast<uint64_t>(bin);
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  const auto& p = Phasors()[z & (kPhasors - 1)];
  *re = p[0];
  *im = p[1];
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
      noise(static_cast<size_t>(v.bands_) * v.channels_),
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
  // A carrier's share of a chunk comes out through both windows (the crossfade, w^2 per sample
  // for its w), added noise through the synthesis window alone (w per sample, over all of the
  // chunk): per unit of energy in the spectrum, the carrier gives sum(w^2) / sum(w) and the
  // noise sum(w) / length.
  double sum = 0.0, sum_of_squares = 0.0;
  for (float r : taper_) {
    const double w = static_cast<double>(r) * r;
    sum += w;
    sum_of_squares += w * w;
  }
  noise_scale_ = static_cast<float>(std::sqrt(length_ * sum_of_squares) / sum);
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

Vocoder::Batch Vocoder::Process(int64_t batch, const float* const* inputs, float* const* outputs,
                                Workspace& ws) const {
  Batch result;
  // The output lags the input by latency() samples, and the input rows start latency() samples
  // before the batch: the first span() samples of each line up.
  for (int j = 0; j < span(); ++j)
    result.modulator_energy += static_cast<double>(inputs[0][j]) * inputs[0][j];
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
    const int64_t chunk = batch * hops_ + h;
    for (int c = 0; c < channels_; ++c) {
      Shape(c, chunk, ws);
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

// Every gain one and no noise: the carrier passes unchanged.
void Vocoder::Unity(Workspace& ws) const {
  std::fill(ws.gains.begin(), ws.gains.end(), 1.0f);
  std::fill(ws.noise.begin(), ws.noise.end(), 0.0f);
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
  double sum = 0.0, sum_of_squares = 0.0;
  for (int c = 0; c < channels_; ++c) {
    Power(ws.Spectrum(c + 1), bins_, power);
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
  for (int b = 0; b < bands_; ++b) {
    double band = 0.0;
    for (int c = 0; c < channels_; ++c) band += ws.own_energy[c * bands_ + b];
    ws.car_energy[b] = band * per_sounding;
  }
}

// The gain that gives each carrier band the modulator's energy, within bounds, and the noise that
// makes up what a bounded gain leaves out.
void Vocoder::Gains(Workspace& ws) const {
  const double silent = kSilentBand * static_cast<double>(length_) * length_;
  double mod_total = 0.0, car_total = 0.0;
  for (int b = 0; b < bands_; ++b) {
    mod_total += ws.mod_energy[b];
    car_total += ws.car_energy[b];
  }
  const double overall = car_total > silent ? std::sqrt(mod_total / car_total) : 0.0;
  const double most = std::min(kMaxGain, kMostAboveOverall * overall);
  std::fill(ws.noise.begin(), ws.noise.end(), 0.0f);
  for (int b = 0; b < bands_; ++b) {
    const double carrier = ws.car_energy[b];
    if (carrier <= silent) {
      ws.gains[b] = 0.0f;
      continue;
    }
    const double mod = ws.mod_energy[b];
    const double g = std::sqrt(mod / carrier);
    if (g <= most) {
      ws.gains[b] = static_cast<float>(g);
      continue;
    }
    ws.gains[b] = static_cast<float>(most);
    // The energy the bounded gain leaves out, as noise spread over the band's bins as the
    // modulator's energy is (Shape multiplies by the modulator's magnitude in each bin); each
    // channel gets its share of it by its own energy there, so a silent side stays silent.
    const double missing = (mod - most * most * carrier) / mod;
    for (int c = 0; c < channels_; ++c) {
      const double share = ws.own_energy[c * bands_ + b] / carrier;
      ws.noise[c * bands_ + b] = static_cast<float>(noise_scale_ * std::sqrt(missing * share));
    }
  }
}

// One channel's spectrum, each band scaled by its gain and given its noise, into ws.shaped.
void Vocoder::Shape(int channel, int64_t chunk, Workspace& ws) const {
  const float* x = &ws.Spectrum(channel + 1)[0][0];
  float* y = &ws.shaped.get()[0][0];
  for (int b = 0; b < bands_; ++b) {
    const float g = ws.gains[b];
    for (int k = 2 * edges_[b]; k < 2 * edges_[b + 1]; ++k) y[k] = x[k] * g;
  }
  const float* noise = &ws.noise[static_cast<size_t>(channel) * bands_];
  for (int b = 0; b < bands_; ++b) {
    const float n = noise[b];
    if (n == 0.0f) continue;
    for (int k = FirstMeasured(edges_, b); k < edges_[b + 1]; ++k) {
      float re, im;
      NoisePhasor(chunk, k, &re, &im);
      const float a = n * std::sqrt(ws.mod_power[k]);
      y[2 * k] += a * re;
      y[2 * k + 1] += a * im;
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
  if (!ws.unity) {
    // The chunk's mean through the synthesis window, taken out: the output gets no DC.
    float sum = 0.0f;
    for (int j = 0; j < length_; ++j) sum += out[j] * w[j];
    const float mean = sum * synthesis_reciprocal_;
    for (int j = 0; j < length_; ++j) out[j] -= mean;
  }
  float* o = output + static_cast<ptrdiff_t>(hop) * hop_;
  if (hop == 0) {
    for (int j = 0; j < overlap_; ++j) o[j] = out[j] * w[j];
  } else {
    for (int j = 0; j < overlap_; ++j) o[j] += out[j] * w[j];
  }
  for (int j = overlap_; j < length_; ++j) o[j] = out[j] * w[j];
}

}  // namespace orvane::engine
