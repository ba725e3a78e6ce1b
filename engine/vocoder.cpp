#include "engine/vocoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/bands.h"
#include "engine/windows.h"

namespace orvane::engine {

namespace {

// Band gains are limited to this factor (60 dB), so that a carrier band holding next to nothing
// is not raised into loud noise.
constexpr float kMaxGain = 1000.0f;
// A carrier band whose energy is below this fraction of the chunk's full-scale energy holds
// nothing worth scaling, and is silenced.
constexpr double kSilentBand = 1e-24;
// With two or more carrier channels, the gains are computed once for all channels from the
// energy of their mix, so a stereo file vocoded with itself comes back unchanged (its mono mix
// is the modulator). Channels that cancel in the mix would give it next to no energy and the
// band an enormous gain; where the modulator is louder than the mix, the mix is therefore
// counted at no less than this fraction of the channels' mean energy (at most 6 dB of
// cancellation). That never touches a band whose modulator energy equals the mix's.
constexpr double kMixFloor = 0.25;

int RoundUp(int n, int multiple) { return (n + multiple - 1) / multiple * multiple; }

template <typename T>
FftwBuffer<T> Allocate(size_t count) {
  void* p = fftwf_malloc(sizeof(T) * count);
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, sizeof(T) * count);
  return FftwBuffer<T>(static_cast<T*>(p));
}

}  // namespace

void HannPower(const fftwf_complex* x, int length, float* power) {
  const int bins = length / 2 + 1;
  // The neighbours of bin k beyond the stored half: X[-k] = conj(X[k]), X[n-k] = conj(X[k]).
  auto at_edge = [&](int k) {
    const int lo = k - 1;
    const int hi = k + 1;
    const float lo_re = x[lo < 0 ? -lo : lo][0];
    const float lo_im = lo < 0 ? -x[-lo][1] : x[lo][1];
    const int hi_k = hi < bins ? hi : length - hi;
    const float hi_re = x[hi_k][0];
    const float hi_im = hi < bins ? x[hi_k][1] : -x[hi_k][1];
    const float re = 0.5f * x[k][0] - 0.25f * (lo_re + hi_re);
    const float im = 0.5f * x[k][1] - 0.25f * (lo_im + hi_im);
    return re * re + im * im;
  };
  const float* v = &x[0][0];
  for (int k = 1; k < bins - 1; ++k) {
    const float re = 0.5f * v[2 * k] - 0.25f * (v[2 * k - 2] + v[2 * k + 2]);
    const float im = 0.5f * v[2 * k + 1] - 0.25f * (v[2 * k - 1] + v[2 * k + 3]);
    power[k] = re * re + im * im;
  }
  power[0] = at_edge(0);
  power[bins - 1] = at_edge(bins - 1);
}

void BandSums(const float* power, const std::vector<int>& edges, double* energy) {
  const int bands = static_cast<int>(edges.size()) - 1;
  for (int b = 0; b < bands; ++b) {
    float sum = 0.0f;
    for (int k = edges[b]; k < edges[b + 1]; ++k) sum += power[k];
    energy[b] = sum;
  }
}

Vocoder::Vocoder(int chunk_length, int overlap, int band_count, int channels,
                 double sample_rate)
    : length_(chunk_length),
      overlap_(overlap),
      hop_(chunk_length - overlap),
      bins_(chunk_length / 2 + 1),
      bands_(band_count),
      channels_(channels),
      real_stride_(RoundUp(chunk_length, 16)),
      complex_stride_(RoundUp(chunk_length / 2 + 1, 8)),
      edges_(BandEdges(bins_, band_count, chunk_length, sample_rate)),
      taper_(RootCrossfade(chunk_length, overlap)),
      synthesis_(taper_),
      windows_(Allocate<float>(static_cast<size_t>(real_stride_) * (channels + 1))),
      accumulators_(Allocate<float>(static_cast<size_t>(real_stride_) * channels)),
      spectra_(Allocate<fftwf_complex>(static_cast<size_t>(complex_stride_) * (channels + 1))),
      fft_in_(Allocate<float>(real_stride_)),
      fft_out_(Allocate<float>(real_stride_)),
      mix_(Allocate<fftwf_complex>(complex_stride_)),
      power_(bins_),
      channel_power_(channels > 1 ? bins_ : 0),
      mod_energy_(band_count),
      mix_energy_(band_count),
      channel_energy_(band_count),
      gains_(band_count) {
  for (float& w : synthesis_) w /= static_cast<float>(length_);
  // Planned once, without measuring; every transform of the run reuses these two plans on
  // buffers of the same alignment.
  forward_ = fftwf_plan_dft_r2c_1d(length_, fft_in_.get(), ModSpectrum(), FFTW_ESTIMATE);
  inverse_ = fftwf_plan_dft_c2r_1d(length_, CarSpectrum(0), fft_out_.get(), FFTW_ESTIMATE);
  if (forward_ == nullptr || inverse_ == nullptr) throw std::bad_alloc();
}

Vocoder::~Vocoder() {
  if (forward_ != nullptr) fftwf_destroy_plan(forward_);
  if (inverse_ != nullptr) fftwf_destroy_plan(inverse_);
}

void Vocoder::Process(const float* modulator, const float* carrier, float* output) {
  ShiftIn(modulator, carrier);
  Transform();
  MeasureBands();
  ComputeGains();
  ApplyGains();
  InverseAndOverlapAdd();
  EmitHop(output);
}

// Slides every input window on by one hop and appends the new samples (the carrier
// de-interleaved).
void Vocoder::ShiftIn(const float* modulator, const float* carrier) {
  float* m = ModWindow();
  std::memmove(m, m + hop_, sizeof(float) * overlap_);
  std::memcpy(m + overlap_, modulator, sizeof(float) * hop_);
  for (int c = 0; c < channels_; ++c) {
    float* w = CarWindow(c);
    std::memmove(w, w + hop_, sizeof(float) * overlap_);
    float* dst = w + overlap_;
    const float* src = carrier + c;
    for (int i = 0; i < hop_; ++i) dst[i] = src[static_cast<size_t>(i) * channels_];
  }
}

// Tapers each window over its overlaps and takes its spectrum.
void Vocoder::Transform() {
  auto forward = [&](const float* window, fftwf_complex* spectrum) {
    float* in = fft_in_.get();
    std::memcpy(in, window, sizeof(float) * length_);
    for (int j = 0; j < overlap_; ++j) in[j] *= taper_[j];
    for (int j = hop_; j < length_; ++j) in[j] *= taper_[j];
    fftwf_execute_dft_r2c(forward_, in, spectrum);
  };
  forward(ModWindow(), ModSpectrum());
  for (int c = 0; c < channels_; ++c) forward(CarWindow(c), CarSpectrum(c));
}

// The energy of each band, measured through a Hann window, for the modulator and the carrier.
void Vocoder::MeasureBands() {
  HannPower(ModSpectrum(), length_, power_.data());
  BandSums(power_.data(), edges_, mod_energy_.data());
  if (channels_ == 1) {
    HannPower(CarSpectrum(0), length_, power_.data());
    BandSums(power_.data(), edges_, mix_energy_.data());
    return;
  }
  // The mix of the channels, and the channels' own power for the floor under the mix.
  float* mix = &mix_.get()[0][0];
  float* own = channel_power_.data();
  std::memset(mix, 0, sizeof(fftwf_complex) * bins_);
  std::fill(channel_power_.begin(), channel_power_.end(), 0.0f);
  for (int c = 0; c < channels_; ++c) {
    const float* x = &CarSpectrum(c)[0][0];
    for (int k = 0; k < 2 * bins_; ++k) mix[k] += x[k];
    for (int k = 0; k < bins_; ++k) own[k] += x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
  }
  const float scale = 1.0f / channels_;
  for (int k = 0; k < 2 * bins_; ++k) mix[k] *= scale;
  HannPower(mix_.get(), length_, power_.data());
  BandSums(power_.data(), edges_, mix_energy_.data());
  BandSums(own, edges_, channel_energy_.data());
  // The channels' power was taken without the Hann window, whose mean square is 3/8.
  const double floor = kMixFloor * 0.375 / channels_;
  for (int b = 0; b < bands_; ++b) {
    const double held = std::min(mod_energy_[b], floor * channel_energy_[b]);
    mix_energy_[b] = std::max(mix_energy_[b], held);
  }
}

// The gain that gives each carrier band the modulator's energy.
void Vocoder::ComputeGains() {
  const double silent = kSilentBand * static_cast<double>(length_) * length_;
  for (int b = 0; b < bands_; ++b) {
    const double carrier = mix_energy_[b];
    if (carrier <= silent) {
      gains_[b] = 0.0f;
      continue;
    }
    const double g = std::sqrt(mod_energy_[b] / carrier);
    gains_[b] = static_cast<float>(std::min(g, static_cast<double>(kMaxGain)));
  }
}

void Vocoder::ApplyGains() {
  for (int c = 0; c < channels_; ++c) {
    float* x = &CarSpectrum(c)[0][0];
    for (int b = 0; b < bands_; ++b) {
      const float g = gains_[b];
      for (int k = 2 * edges_[b]; k < 2 * edges_[b + 1]; ++k) x[k] *= g;
    }
  }
}

// Transforms each carrier channel back and adds it, through the synthesis window, into its
// accumulator.
void Vocoder::InverseAndOverlapAdd() {
  float* out = fft_out_.get();
  const float* w = synthesis_.data();
  for (int c = 0; c < channels_; ++c) {
    fftwf_execute_dft_c2r(inverse_, CarSpectrum(c), out);
    float* acc = Accumulator(c);
    for (int j = 0; j < length_; ++j) acc[j] += w[j] * out[j];
  }
}

// Hands out the first hop of every accumulator, which no later chunk reaches, and slides the
// accumulators on.
void Vocoder::EmitHop(float* output) {
  for (int c = 0; c < channels_; ++c) {
    float* acc = Accumulator(c);
    float* dst = output + c;
    for (int i = 0; i < hop_; ++i) dst[static_cast<size_t>(i) * channels_] = acc[i];
    std::memmove(acc, acc + hop_, sizeof(float) * overlap_);
    std::memset(acc + overlap_, 0, sizeof(float) * hop_);
  }
}

}  // namespace orvane::engine
