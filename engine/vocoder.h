// The FFT channel vocoder: one batch of chunks at a time, over buffers allocated once.
#pragma once

#include <fftw3.h>

#include <memory>
#include <vector>

#include "engine/transforms.h"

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
// output. A batch is hops() hops, span() samples. Batches are independent of each other: each
// brings the `overlap` samples before it along with its input, and leaves the `overlap` samples
// after it unfinished for the next batch to complete (Join), so several threads may process
// batches at once, each with a Workspace of its own, and every result is the same whatever the
// number of threads. The output lags the input by `overlap` samples (latency()): the first chunk
// reaches back before the first sample, over silence, so that the crossfades of all chunks sum to
// one from the first sample on.
//
// Per chunk, in named steps, with everything the chunk needs held in the workspace: the modulator
// and each carrier channel are tapered and transformed (Analyse); the band energies of the
// modulator and of the carrier (or the carrier's mix) are measured (MeasureModulator,
// MeasureCarrier); each band of every carrier channel is scaled so that its energy follows the
// modulator's (Gains, Shape); the carrier is transformed back, windowed and overlap-added
// straight into the output (Synthesise). When the modulator and the carrier are the same signal,
// every gain is one and the output is the input.
class Vocoder {
 public:
  // One thread's buffers for Process (see below).
  class Workspace;

  // 16 <= chunk_length, 0 <= overlap <= chunk_length / 2, 1 <= band_count <= chunk_length/2+1,
  // hops >= 1 per batch. Takes the transforms from TransformsFor.
  Vocoder(int chunk_length, int overlap, int band_count, int channels, double sample_rate,
          int hops);
  ~Vocoder();
  Vocoder(const Vocoder&) = delete;
  Vocoder& operator=(const Vocoder&) = delete;

  int hop() const { return hop_; }
  int hops() const { return hops_; }
  int span() const { return hops_ * hop_; }
  int latency() const { return overlap_; }
  int channels() const { return channels_; }
  const std::vector<int>& band_edges() const { return edges_; }

  // Vocodes one batch. inputs[0] is the modulator and inputs[1 + c] carrier channel c, each
  // latency() + span() samples: the last latency() samples of the batch before (silence before
  // the first batch), then the batch. outputs[c] receives span() + latency() samples of channel
  // c: the batch's overlap-add, whose first latency() samples still lack the end of the batch
  // before and whose last latency() samples lack the start of the batch after. Safe to call from
  // several threads at once, each with its own workspace.
  void Process(const float* const* inputs, float* const* outputs, Workspace& workspace) const;

  // Completes batches in their order: adds the unfinished end the batch before left in `carry`
  // (channels() rows of latency() samples, zero before the first batch) to the start of
  // `outputs`, a batch Process has written, which makes its first span() samples final, and
  // keeps its own unfinished end in `carry`.
  void Join(float* const* outputs, float* carry) const;

 private:
  void Analyse(int stream, int hop, const float* input, Workspace& ws) const;
  void MeasureModulator(Workspace& ws) const;
  void MeasureCarrier(Workspace& ws) const;
  void Gains(Workspace& ws) const;
  void Shape(int channel, Workspace& ws) const;
  void Synthesise(int channel, int hop, float* output, Workspace& ws) const;

  const int length_;
  const int overlap_;
  const int hop_;
  const int bins_;
  const int bands_;
  const int channels_;
  const int hops_;
  const int spectrum_stride_;  // complex values between two streams' spectra (64-byte multiple)

  std::vector<int> edges_;        // band b covers bins [edges_[b], edges_[b + 1])
  std::vector<float> taper_;      // analysis taper: root of the crossfade
  std::vector<float> synthesis_;  // synthesis window: root of the crossfade, divided by length

  std::shared_ptr<const Transforms> transforms_;
};

// What one chunk needs while it is processed; allocated once per thread.
class Vocoder::Workspace {
 public:
  explicit Workspace(const Vocoder& vocoder);

 private:
  friend class Vocoder;
  fftwf_complex* Spectrum(int stream) { return spectra.get() + stream * stride; }

  const int stride;                   // complex values between two streams' spectra
  FftwBuffer<float> in;               // the tapered chunk handed to the forward transform
  FftwBuffer<float> out;              // the inverse transform's result
  FftwBuffer<fftwf_complex> spectra;  // the chunk's spectrum, per stream
  FftwBuffer<fftwf_complex> shaped;   // a carrier spectrum with the gains applied
  FftwBuffer<fftwf_complex> mix;      // the mean of the carrier channels' spectra
  std::vector<float> power;           // per bin
  std::vector<float> gains;           // per band
  std::vector<double> mod_energy;     // per band
  std::vector<double> car_energy;     // per band: the one channel's, or the mix's
  std::vector<double> own_energy;     // per band: one channel's plain power, with two or more
  std::vector<double> channel_sum;    // per band: the sum of own_energy over the channels
};

// The power spectrum (length / 2 + 1 bins) of a chunk whose spectrum is `x`, seen through a
// periodic Hann window: multiplying by the window is, in the frequency domain,
// X[k]/2 - (X[k-1] + X[k+1])/4, so the steadier measurement costs no extra transform.
void HannPower(const fftwf_complex* x, int length, float* power);

// Sums a power spectrum over each band into energy[b].
void BandSums(const float* power, const std::vector<int>& edges, double* energy);

}  // namespace orvane::engine
