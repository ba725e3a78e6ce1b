// The FFT channel vocoder: one chunk at a time, over buffers allocated once.
#pragma once

#include <fftw3.h>

#include <memory>
#include <vector>

namespace orvane::engine {

// Frees what fftwf_malloc allocated.
struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

// Shapes a carrier of `channels` channels with a mono modulator, chunk by chunk.
//
// Chunks are `chunk_length` samples long and consecutive chunks share `overlap` samples, so each
// call of Process takes one hop (chunk_length - overlap samples) of new input and gives one hop
// of finished output. The output lags the input by `overlap` samples (latency()): the first
// chunk reaches back before the first sample, over silence, so that the crossfades of all chunks
// sum to one from the first sample on.
//
// Per chunk: the modulator and each carrier channel are tapered and transformed; the band
// energies of the modulator and of the carrier are measured; each band of every carrier channel
// is scaled so that its energy follows the modulator's; the carrier is transformed back and
// overlap-added. When the modulator and the carrier are the same signal, every gain is one and
// the output is the input.
class Vocoder {
 public:
  // 16 <= chunk_length, 0 <= overlap <= chunk_length / 2, 1 <= band_count <= chunk_length/2+1.
  Vocoder(int chunk_length, int overlap, int band_count, int channels, double sample_rate);
  ~Vocoder();
  Vocoder(const Vocoder&) = delete;
  Vocoder& operator=(const Vocoder&) = delete;

  int hop() const { return hop_; }
  int latency() const { return overlap_; }
  int channels() const { return channels_; }
  const std::vector<int>& band_edges() const { return edges_; }

  // Takes hop() samples of the modulator and hop() interleaved frames of the carrier, and
  // writes hop() interleaved frames of output.
  void Process(const float* modulator, const float* carrier, float* output);

 private:
  void ShiftIn(const float* modulator, const float* carrier);
  void Transform();
  void MeasureBands();
  void ComputeGains();
  void ApplyGains();
  void InverseAndOverlapAdd();
  void EmitHop(float* output);

  float* ModWindow() { return windows_.get(); }
  float* CarWindow(int c) { return windows_.get() + (c + 1) * real_stride_; }
  float* Accumulator(int c) { return accumulators_.get() + c * real_stride_; }
  fftwf_complex* ModSpectrum() { return spectra_.get(); }
  fftwf_complex* CarSpectrum(int c) { return spectra_.get() + (c + 1) * complex_stride_; }

  const int length_;
  const int overlap_;
  const int hop_;
  const int bins_;
  const int bands_;
  const int channels_;
  const int real_stride_;     // floats between two channels' real buffers (64-byte multiple)
  const int complex_stride_;  // complex values between two channels' spectra (64-byte multiple)

  std::vector<int> edges_;        // band b covers bins [edges_[b], edges_[b + 1])
  std::vector<float> taper_;      // analysis taper: root of the crossfade
  std::vector<float> synthesis_;  // synthesis window: root of the crossfade, divided by length

  // Input windows of the last chunk: the modulator, then each carrier channel.
  FftwBuffer<float> windows_;
  // Overlap-add accumulators, one per carrier channel.
  FftwBuffer<float> accumulators_;
  // Spectra: the modulator, then each carrier channel.
  FftwBuffer<fftwf_complex> spectra_;
  FftwBuffer<float> fft_in_;   // the tapered chunk handed to the forward transform
  FftwBuffer<float> fft_out_;  // the inverse transform's result
  FftwBuffer<fftwf_complex> mix_;  // the mean of the carrier channels' spectra (two or more)

  std::vector<float> power_;            // per bin: scratch for one Hann-windowed power spectrum
  std::vector<float> channel_power_;    // per bin: the carrier channels' summed power
  std::vector<double> mod_energy_;      // per band
  std::vector<double> mix_energy_;      // per band: energy of the carrier's channel mix
  std::vector<double> channel_energy_;  // per band: summed energy of the carrier's channels
  std::vector<float> gains_;            // per band

  fftwf_plan forward_ = nullptr;
  fftwf_plan inverse_ = nullptr;
};

// The power spectrum (length / 2 + 1 bins) of a chunk whose spectrum is `x`, seen through a
// periodic Hann window: multiplying by the window is, in the frequency domain,
// X[k]/2 - (X[k-1] + X[k+1])/4, so the steadier measurement costs no extra transform.
void HannPower(const fftwf_complex* x, int length, float* power);

// Sums a power spectrum over each band into energy[b].
void BandSums(const float* power, const std::vector<int>& edges, double* energy);

}  // namespace orvane::engine
