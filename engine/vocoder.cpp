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

Vocoder::Workspace::Workspace(const Vocoder& v)
    : stride(v.spectrum_stride_),
      in(Allocate<float>(RoundUp(v.length_, 16))),
      out(Allocate<float>(RoundUp(v.length_, 16))),
      spectra(Allocate<fftwf_complex>(static_cast<size_t>(stride) * (v.channels_ + 1))),
      shaped(Allocate<fftwf_complex>(stride)),
      mix(Allocate<fftwf_complex>(stride)),
      power(v.bins_),
      gains(v.bands_),
      mod_energy(v.bands_),
      car_energy(v.bands_),
      own_energy(v.bands_),
      channel_sum(v.bands_) {}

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
}

Vocoder::~Vocoder() = default;

void Vocoder::Process(const float* const* inputs, float* const* outputs, Workspace& ws) const {
  for (int h = 0; h < hops_; ++h) {
    for (int s = 0; s <= channels_; ++s) Analyse(s, h, inputs[s], ws);
    MeasureModulator(ws);
    MeasureCarrier(ws);
    Gains(ws);
    for (int c = 0; c < channels_; ++c) Synthesise(c, h, outputs[c], ws);
  }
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

// The modulator's energy per band, measured through a Hann window.
void Vocoder::MeasureModulator(Workspace& ws) const {
  HannPower(ws.Spectrum(0), length_, ws.power.data());
  BandSums(ws.power.data(), edges_, ws.mod_energy.data());
}

// A single carrier channel is measured like the modulator. With two or more, the gains are
// computed once for all channels from the energy of their mix, through a Hann window, held no
// lower than the floor (see kMixFloor) where the modulator is louder than the mix; each
// channel's own plain power makes the floor.
void Vocoder::MeasureCarrier(Workspace& ws) const {
  float* power = ws.power.data();
  if (channels_ == 1) {
    HannPower(ws.Spectrum(1), length_, power);
    BandSums(power, edges_, ws.car_energy.data());
    return;
  }
  float* mix = &ws.mix.get()[0][0];
  std::memset(mix, 0, sizeof(fftwf_complex) * bins_);
  std::fill(ws.channel_sum.begin(), ws.channel_sum.end(), 0.0);
  for (int c = 0; c < channels_; ++c) {
    const float* v = &ws.Spectrum(c + 1)[0][0];
    for (int k = 0; k < bins_; ++k) power[k] = v[2 * k] * v[2 * k] + v[2 * k + 1] * v[2 * k + 1];
    BandSums(power, edges_, ws.own_energy.data());
    for (int k = 0; k < 2 * bins_; ++k) mix[k] += v[k];
    for (int b = 0; b < bands_; ++b) ws.channel_sum[b] += ws.own_energy[b];
  }
  const float scale = 1.0f / channels_;
  for (int k = 0; k < 2 * bins_; ++k) mix[k] *= scale;
  HannPower(ws.mix.get(), length_, power);
  BandSums(power, edges_, ws.car_energy.data());
  // The channels' power was taken without the Hann window, whose mean square is 3/8.
  const double floor = kMixFloor * 0.375 / channels_;
  for (int b = 0; b < bands_; ++b) {
    const double held = std::min(ws.mod_energy[b], floor * ws.channel_sum[b]);
    ws.car_energy[b] = std::max(ws.car_energy[b], held);
  }
}

// The gain that gives each carrier band the modulator's energy.
void Vocoder::Gains(Workspace& ws) const {
  const double silent = kSilentBand * static_cast<double>(length_) * length_;
  for (int b = 0; b < bands_; ++b) {
    const double carrier = ws.car_energy[b];
    if (carrier <= silent) {
      ws.gains[b] = 0.0f;
      continue;
    }
    const double g = std::sqrt(ws.mod_energy[b] / carrier);
    ws.gains[b] = static_cast<float>(std::min(g, static_cast<double>(kMaxGain)));
  }
}

// One channel's spectrum, each band scaled by its gain, into ws.shaped.
void Vocoder::Shape(int channel, Workspace& ws) const {
  const float* x = &ws.Spectrum(channel + 1)[0][0];
  float* y = &ws.shaped.get()[0][0];
  for (int b = 0; b < bands_; ++b) {
    const float g = ws.gains[b];
    for (int k = 2 * edges_[b]; k < 2 * edges_[b + 1]; ++k) y[k] = x[k] * g;
  }
}

// Shapes one channel of chunk `hop`, transforms it back and overlap-adds it through the synthesis
// window into the output, where it starts `hop` hops in. Chunks come in order, so the chunk's
// first `overlap` samples add to the end of the chunk before (the first chunk's wait for Join)
// and the rest are new.
void Vocoder::Synthesise(int channel, int hop, float* output, Workspace& ws) const {
  Shape(channel, ws);
  float* out = ws.out.get();
  fftwf_execute_dft_c2r(transforms_->inverse(), ws.shaped.get(), out);
  const float* w = synthesis_.data();
  float* o = output + static_cast<ptrdiff_t>(hop) * hop_;
  if (hop == 0) {
    for (int j = 0; j < overlap_; ++j) o[j] = out[j] * w[j];
  } else {
    for (int j = 0; j < overlap_; ++j) o[j] += out[j] * w[j];
  }
  for (int j = overlap_; j < length_; ++j) o[j] = out[j] * w[j];
}

}  // namespace orvane::engine
