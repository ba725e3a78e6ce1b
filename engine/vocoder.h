// The FFT channel vocoder: a batch of chunks at a time, over buffers allocated once.
#pragma once

#include <fftw3.h>

#include <memory>
#include <vector>

#include "engine/team.h"

namespace orvane::engine {

// Frees what fftwf_malloc allocated.
struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

// Shapes a carrier of `channels` channels with a mono modulator.
//
// Chunks are `chunk_length` samples long and consecutive chunks share `overlap` samples, so one
// chunk brings one hop (chunk_length - overlap samples) of new input and one hop of finished
// output. A batch is hops() hops, span() samples: Process takes a span of the modulator and of
// every carrier channel and gives a span of finished output per channel. The output lags the input
// by `overlap` samples (latency()): the first chunk reaches back before the first sample, over
// silence, so that the crossfades of all chunks sum to one from the first sample on.
//
// Per chunk, in named steps: the modulator and each carrier channel are tapered and transformed
// (Analyse); the band energies of the modulator and of the carrier's mix are measured
// (MeasureModulator, MeasureCarrier, MixEnergies); each band of every carrier channel is scaled
// so that its energy follows the modulator's (Gains, Shape); the carrier is transformed back and
// overlap-added (Synthesise, OverlapAdd). Chunks are independent of each other until the
// overlap-add, so the batch runs on a team of threads in four rounds: the analysis of every
// stream, the gains of every chunk, the synthesis of every channel, each cut into parts of
// consecutive chunks, and last the overlap-add of each channel. Every result is the same
// whatever the number of threads. When the modulator and the carrier are the same signal, every
// gain is one and the output is the input.
class Vocoder {
 public:
  // 16 <= chunk_length, 0 <= overlap <= chunk_length / 2, 1 <= band_count <= chunk_length/2+1,
  // hops >= 1 per batch, threads >= 1.
  Vocoder(int chunk_length, int overlap, int band_count, int channels, double sample_rate, int hops,
          int threads);
  ~Vocoder();
  Vocoder(const Vocoder&) = delete;
  Vocoder& operator=(const Vocoder&) = delete;

  int hop() const { return hop_; }
  int hops() const { return hops_; }
  int span() const { return hops_ * hop_; }
  int latency() const { return overlap_; }
  int channels() const { return channels_; }
  const std::vector<int>& band_edges() const { return edges_; }

  // Vocodes the next batch: inputs[0] holds span() samples of the modulator and inputs[1 + c]
  // as many of carrier channel c; writes span() finished samples of each channel to
  // outputs[c].
  void Process(const float* const* inputs, float* const* outputs);

 private:
  struct Scratch;

  float* History(int s) { return history_.get() + static_cast<size_t>(s) * history_stride_; }
  fftwf_complex* Spectrum(int s, int hop) {
    return spectra_.get() + (static_cast<size_t>(s) * hops_ + hop) * spectrum_stride_;
  }
  double* Energies(std::vector<double>& table, int row, int hop) {
    return table.data() + (static_cast<size_t>(row) * hops_ + hop) * bands_;
  }

  // The chunks [first, end) of part `part`.
  int PartBegin(int part) const { return part * hops_ / parts_; }
  void Analyse(int stream, int part, const float* input, Scratch& scratch);
  void MeasureModulator(int hop, Scratch& scratch);
  void MeasureCarrier(int channel, int hop, Scratch& scratch);
  void MixEnergies(int hop, Scratch& scratch);
  void Gains(int hop, Scratch& scratch);
  void Shape(int channel, int hop, Scratch& scratch);
  void Synthesise(int channel, int part, Scratch& scratch);
  void OverlapAdd(int channel, float* output);

  const int length_;
  const int overlap_;
  const int hop_;
  const int bins_;
  const int bands_;
  const int channels_;
  const int hops_;
  const int parts_;            // parts of a batch's chunks that threads take on their own
  const int history_stride_;   // floats between two streams' histories (64-byte multiple)
  const int spectrum_stride_;  // complex values between two spectra (64-byte multiple)
  const int accumulator_stride_;

  std::vector<int> edges_;        // band b covers bins [edges_[b], edges_[b + 1])
  std::vector<float> taper_;      // analysis taper: root of the crossfade
  std::vector<float> synthesis_;  // synthesis window: root of the crossfade, divided by length

  // The last `overlap` samples of the previous batch, for each stream (the modulator, then each
  // carrier channel): the first chunk of a batch begins with them.
  FftwBuffer<float> history_;
  // The spectrum of every chunk of the batch, per stream.
  FftwBuffer<fftwf_complex> spectra_;
  // Every chunk of the batch transformed back and windowed, per channel.
  FftwBuffer<float> shaped_;
  // Overlap-add accumulators, one per carrier channel: span + chunk_length samples.
  FftwBuffer<float> accumulators_;
  std::vector<float> gains_;  // [hop][band]

  std::vector<double> mod_energy_;      // [hop][band]
  std::vector<double> car_energy_;      // [hop][band]: one channel's energy, or the mix's
  std::vector<double> channel_energy_;  // [channel][hop][band]: plain power, with two or more

  std::vector<std::unique_ptr<Scratch>> scratch_;  // one per thread
  std::unique_ptr<Team> team_;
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
