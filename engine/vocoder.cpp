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

struct Vocoder::Scratch {
  FftwBuffer<float> in;              // the tapered chunk handed to the forward transform
  FftwBuffer<float> out;             // the inverse transform's result
  FftwBuffer<fftwf_complex> shaped;  // a carrier spectrum with the gains applied
  FftwBuffer<fftwf_complex> mix;     // the mean of the carrier channels' spectra
  std::vector<float> power;          // per bin
  std::vector<double> mix_energy;    // per band
  std::vector<double> channel_sum;   // per band
};

Vocoder::Vocoder(int chunk_length, int overlap, int band_count, int channels, double sample_rate,
                 int hops, int threads)
    : length_(chunk_length),
      overlap_(overlap),
      hop_(chunk_length - overlap),
      bins_(chunk_length / 2 + 1),
      bands_(band_count),
      channels_(channels),
      hops_(hops),
      parts_(std::max(1, std::min(hops, threads / (channels + 1)))),
      history_stride_(RoundUp(overlap, 16)),
      spectrum_stride_(RoundUp(chunk_length / 2 + 1, 8)),
      accumulator_stride_(RoundUp(hops * (chunk_length - overlap) + chunk_length, 16)),
      edges_(BandEdges(bins_, band_count, chunk_length, sample_rate)),
      taper_(RootCrossfade(chunk_length, overlap)),
      synthesis_(taper_),
      history_(Allocate<float>(static_cast<size_t>(history_stride_) * (channels + 1) + 16)),
      spectra_(
          Allocate<fftwf_complex>(static_cast<size_t>(spectrum_stride_) * hops * (channels + 1))),
      shaped_(Allocate<float>(static_cast<size_t>(RoundUp(chunk_length, 16)) * hops * channels)),
      accumulators_(Allocate<float>(static_cast<size_t>(accumulator_stride_) * channels)),
      gains_(static_cast<size_t>(hops) * band_count),
      mod_energy_(static_cast<size_t>(hops) * band_count),
      car_energy_(static_cast<size_t>(hops) * band_count),
      channel_energy_(channels > 1 ? static_cast<size_t>(channels) * hops * band_count : 0) {
  for (float& w : synthesis_) w /= static_cast<float>(length_);
  const int team = std::max(1, std::min(threads, (channels + 1) * parts_));
  for (int t = 0; t < team; ++t) {
    auto s = std::make_unique<Scratch>();
    s->in = Allocate<float>(RoundUp(length_, 16));
    s->out = Allocate<float>(RoundUp(length_, 16));
    s->shaped = Allocate<fftwf_complex>(spectrum_stride_);
    s->mix = Allocate<fftwf_complex>(spectrum_stride_);
    s->power.resize(bins_);
    s->mix_energy.resize(bands_);
    s->channel_sum.resize(bands_);
    scratch_.push_back(std::move(s));
  }
  // Planned once, without measuring; every transform of the run reuses these two plans, from
  // any thread, on buffers of the same alignment.
  forward_ = fftwf_plan_dft_r2c_1d(length_, scratch_[0]->in.get(), Spectrum(0, 0), FFTW_ESTIMATE);
  inverse_ = fftwf_plan_dft_c2r_1d(length_, scratch_[0]->shaped.get(), scratch_[0]->out.get(),
                                   FFTW_ESTIMATE);
  if (forward_ == nullptr || inverse_ == nullptr) throw std::bad_alloc();
  // Started last: its threads wait by spinning, which would slow the planning down.
  team_ = std::make_unique<Team>(team);
}

Vocoder::~Vocoder() {
  if (forward_ != nullptr) fftwf_destroy_plan(forward_);
  if (inverse_ != nullptr) fftwf_destroy_plan(inverse_);
}

void Vocoder::Process(const float* const* inputs, float* const* outputs) {
  const int streams = channels_ + 1;
  team_->Run(streams * parts_, [&](int task, int thread) {
    Analyse(task % streams, task / streams, inputs[task % streams], *scratch_[thread]);
  });
  for (int s = 0; s < streams; ++s) {
    std::memcpy(History(s), inputs[s] + span() - overlap_, sizeof(float) * overlap_);
  }
  team_->Run(parts_, [&](int part, int thread) {
    for (int h = PartBegin(part); h < PartBegin(part + 1); ++h) {
      if (channels_ > 1) MixEnergies(h, *scratch_[thread]);
      Gains(h, *scratch_[thread]);
    }
  });
  team_->Run(channels_ * parts_, [&](int task, int thread) {
    Synthesise(task % channels_, task / channels_, *scratch_[thread]);
  });
  team_->Run(channels_, [&](int channel, int) { OverlapAdd(channel, outputs[channel]); });
}

// Tapers, transforms and measures the chunks of one part of one stream. Chunk h starts
// `overlap` samples before hop h of the batch, so the first one begins with the history, the
// stream's last `overlap` samples of the previous batch (kept by Process).
void Vocoder::Analyse(int stream, int part, const float* input, Scratch& scratch) {
  float* in = scratch.in.get();
  float* history = History(stream);
  for (int h = PartBegin(part); h < PartBegin(part + 1); ++h) {
    // Sample j of the chunk is input[base + j], or history[j] before the batch's first sample.
    const ptrdiff_t base = static_cast<ptrdiff_t>(h) * hop_ - overlap_;
    for (int j = 0; j < overlap_; ++j) {
      in[j] = (h == 0 ? history[j] : input[base + j]) * taper_[j];
    }
    std::memcpy(in + overlap_, input + base + overlap_, sizeof(float) * (hop_ - overlap_));
    for (int j = hop_; j < length_; ++j) in[j] = input[base + j] * taper_[j];
    fftwf_execute_dft_r2c(forward_, in, Spectrum(stream, h));
    if (stream == 0) {
      MeasureModulator(h, scratch);
    } else {
      MeasureCarrier(stream - 1, h, scratch);
    }
  }
}

// The modulator's energy per band, measured through a Hann window.
void Vocoder::MeasureModulator(int hop, Scratch& scratch) {
  HannPower(Spectrum(0, hop), length_, scratch.power.data());
  BandSums(scratch.power.data(), edges_, Energies(mod_energy_, 0, hop));
}

// A single carrier channel is measured like the modulator. With two or more, the gains follow
// the energy of the channels' mix (MixEnergies); each channel's own plain power is kept for
// the floor under it.
void Vocoder::MeasureCarrier(int channel, int hop, Scratch& scratch) {
  const fftwf_complex* x = Spectrum(channel + 1, hop);
  if (channels_ == 1) {
    HannPower(x, length_, scratch.power.data());
    BandSums(scratch.power.data(), edges_, Energies(car_energy_, 0, hop));
    return;
  }
  const float* v = &x[0][0];
  float* power = scratch.power.data();
  for (int k = 0; k < bins_; ++k) power[k] = v[2 * k] * v[2 * k] + v[2 * k + 1] * v[2 * k + 1];
  BandSums(power, edges_, Energies(channel_energy_, channel, hop));
}

// The energy per band of the carrier channels' mix, through a Hann window, held no lower than
// the floor (see kMixFloor) where the modulator is louder than the mix.
void Vocoder::MixEnergies(int hop, Scratch& scratch) {
  float* mix = &scratch.mix.get()[0][0];
  std::memset(mix, 0, sizeof(fftwf_complex) * bins_);
  std::fill(scratch.channel_sum.begin(), scratch.channel_sum.end(), 0.0);
  for (int c = 0; c < channels_; ++c) {
    const float* x = &Spectrum(c + 1, hop)[0][0];
    for (int k = 0; k < 2 * bins_; ++k) mix[k] += x[k];
    const double* own = Energies(channel_energy_, c, hop);
    for (int b = 0; b < bands_; ++b) scratch.channel_sum[b] += own[b];
  }
  const float scale = 1.0f / channels_;
  for (int k = 0; k < 2 * bins_; ++k) mix[k] *= scale;
  HannPower(scratch.mix.get(), length_, scratch.power.data());
  BandSums(scratch.power.data(), edges_, scratch.mix_energy.data());
  // The channels' power was taken without the Hann window, whose mean square is 3/8.
  const double floor = kMixFloor * 0.375 / channels_;
  const double* mod = Energies(mod_energy_, 0, hop);
  for (int b = 0; b < bands_; ++b) {
    const double held = std::min(mod[b], floor * scratch.channel_sum[b]);
    scratch.mix_energy[b] = std::max(scratch.mix_energy[b], held);
  }
}

// The gain that gives each carrier band the modulator's energy, for chunk `hop`.
void Vocoder::Gains(int hop, Scratch& scratch) {
  float* gains = gains_.data() + static_cast<size_t>(hop) * bands_;
  const double* carrier =
      channels_ == 1 ? Energies(car_energy_, 0, hop) : scratch.mix_energy.data();
  const double* mod = Energies(mod_energy_, 0, hop);
  const double silent = kSilentBand * static_cast<double>(length_) * length_;
  for (int b = 0; b < bands_; ++b) {
    if (carrier[b] <= silent) {
      gains[b] = 0.0f;
      continue;
    }
    const double g = std::sqrt(mod[b] / carrier[b]);
    gains[b] = static_cast<float>(std::min(g, static_cast<double>(kMaxGain)));
  }
}

// One channel's spectrum of one chunk, each band scaled by its gain, into scratch.shaped.
void Vocoder::Shape(int channel, int hop, Scratch& scratch) {
  const float* x = &Spectrum(channel + 1, hop)[0][0];
  float* y = &scratch.shaped.get()[0][0];
  const float* gains = gains_.data() + static_cast<size_t>(hop) * bands_;
  for (int b = 0; b < bands_; ++b) {
    const float g = gains[b];
    for (int k = 2 * edges_[b]; k < 2 * edges_[b + 1]; ++k) y[k] = x[k] * g;
  }
}

// Shapes and transforms back the chunks of one part of one channel, through the synthesis
// window.
void Vocoder::Synthesise(int channel, int part, Scratch& scratch) {
  const int stride = RoundUp(length_, 16);
  const float* w = synthesis_.data();
  for (int h = PartBegin(part); h < PartBegin(part + 1); ++h) {
    Shape(channel, h, scratch);
    float* out = shaped_.get() + (static_cast<size_t>(channel) * hops_ + h) * stride;
    fftwf_execute_dft_c2r(inverse_, scratch.shaped.get(), out);
    for (int j = 0; j < length_; ++j) out[j] *= w[j];
  }
}

// Adds one channel's chunks into its accumulator, hands out the finished span and keeps the
// rest for the next batch.
void Vocoder::OverlapAdd(int channel, float* output) {
  float* acc = accumulators_.get() + static_cast<size_t>(channel) * accumulator_stride_;
  const int stride = RoundUp(length_, 16);
  for (int h = 0; h < hops_; ++h) {
    const float* chunk = shaped_.get() + (static_cast<size_t>(channel) * hops_ + h) * stride;
    float* a = acc + static_cast<size_t>(h) * hop_;
    for (int j = 0; j < length_; ++j) a[j] += chunk[j];
  }
  std::memcpy(output, acc, sizeof(float) * span());
  std::memmove(acc, acc + span(), sizeof(float) * overlap_);
  std::memset(acc + overlap_, 0, sizeof(float) * (accumulator_stride_ - overlap_));
}

}  // namespace orvane::engine
