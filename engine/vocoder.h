// The FFT channel vocoder: one batch of chunks at a time, over buffers allocated once.
#pragma once

#include <fftw3.h>

#include <cstdint>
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
// modulator and of the carrier are measured (MeasureModulator, MeasureCarrier), the carrier's on
// the very spectrum the gains are applied to, the modulator's on the same spectrum through a
// window that leans towards the middle of long chunks (so a long chunk follows what the
// modulator does where the chunk is heard alone), with the same energy; each band of every
// carrier channel is given a gain that brings its energy to the modulator's, and where the
// carrier has too little in a band for a moderate gain to do that and the modulator is noise
// there (a consonant), the modulator's own noise makes up the rest (Gains); the shaped carrier is
// transformed back, its windowed mean taken out (no DC), windowed and overlap-added straight
// into the output (Shape, Synthesise).
//
// The carrier's level in a band is its channels' energy there over the number of channels that
// sound in the chunk (counted by their energies, so 1 for a carrier panned hard to one side, 2
// for one whose sides are equally loud): the level of a mono carrier, of a stereo one whose
// sides are alike, different or in anti-phase, and of the sounding side of a panned one. All
// channels share the band's gain, so the carrier's image stays as it was. A chunk whose
// modulator is the carrier's mono mix, sample for sample (a file vocoded with itself), has every
// gain at one (Unity), so the output is the input, mono or stereo.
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

  // What Process tells about one batch.
  struct Batch {
    double modulator_energy = 0.0;  // the sum of squares of the modulator's span() samples that
                                    // line up with the batch's first span() output samples
    bool passed = false;            // some chunk was passed unchanged (see Unity)
  };

  // Vocodes one batch. inputs[0] is the modulator and inputs[1 + c]
  // carrier channel c, each latency() + span() samples: the last latency() samples of the batch
  // before (silence before the first batch), then the batch. outputs[c] receives span() +
  // latency() samples of channel c: the batch's overlap-add, whose first latency() samples still
  // lack the end of the batch before and whose last latency() samples lack the start of the
  // batch after. Safe to call from several threads at once, each with its own workspace.
  Batch Process(const float* const* inputs, float* const* outputs, Workspace& workspace) const;

  // Completes batches in their order: adds the unfinished end the batch before left in `carry`
  // (channels() rows of latency() samples, zero before the first batch) to the start of
  // `outputs`, a batch Process has written, which makes its first span() samples final, and
  // keeps its own unfinished end in `carry`.
  void Join(float* const* outputs, float* carry) const;

 private:
  void Analyse(int stream, int hop, const float* input, Workspace& ws) const;
  bool ModulatorIsTheMix(int hop, const float* const* inputs) const;
  void Unity(Workspace& ws) const;
  void MeasureModulator(Workspace& ws) const;
  void MeasureCarrier(Workspace& ws) const;
  void Gains(Workspace& ws) const;
  void Shape(int channel, Workspace& ws) const;
  void Synthesise(int hop, float* output, Workspace& ws) const;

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
  float synthesis_reciprocal_;    // 1 / the sum of the synthesis window
  float centring_;       // how far the modulator's measure leans to the chunk's middle (0 to 1)
  float centred_scale_;  // gives that measure the energy of a flat one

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
  std::vector<float> power;           // per bin
  std::vector<float> mod_power;       // per bin: the modulator's, as its bands are measured
  std::vector<float> gains;           // per band
  std::vector<float> fill;            // per bin: how much of the modulator's own spectrum is added
  std::vector<char> filled;           // per band: whether any of its bins has some added
  std::vector<float> shares;          // per channel and band: the channel's part of what is added
  std::vector<float> car_power;       // per bin: the carrier's level (see Vocoder)
  bool unity = false;                 // the chunk passes unchanged (see Unity)
  std::vector<double> mod_energy;     // per band
  std::vector<double> car_energy;     // per band: the carrier's level (see Vocoder)
  std::vector<double> own_energy;     // per channel and band (channels rows of bands)
};

// The first bin of band `band` that its energy is measured over: band 0 leaves out bin 0 (DC)
// unless that is all it holds.
int FirstMeasured(const std::vector<int>& edges, int band);

// Sums a power spectrum over each band into energy[b], from the band's FirstMeasured bin.
void BandSums(const float* power, const std::vector<int>& edges, double* energy);

// How noise-like a stretch of a power spectrum, bins [first, end), is: 0 for a tone (or fewer than
// two bins), 1 for noise, from the flatness of its power (geometric over arithmetic mean).
double Noisiness(const float* power, int first, int end);

}  // namespace orvane::engine
