// The FFT channel vocoder: one batch of chunks at a time, over buffers allocated once.
#pragma once

#include <fftw3.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/transforms.h"

namespace orvane::dsp {

// Frees what fftwf_malloc allocated.
struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

// Shapes a carrier of `channels` channels with a mono modulator.
//
// Names: the hop is the chunk length less the overlap, as the user sets them; the step, step(),
// is what is heard per transform, the time between two chunks' starts.
//
// Chunks are `chunk_length` samples long, the frequency resolution. They follow each other a
// step() apart: the hop, or where that is longer than about 21 ms (a long chunk), a step that
// splits it evenly, so that the gains keep time with the modulator whatever the chunk length.
// With one step per hop consecutive chunks cross-fade over `overlap` samples; with several, each
// chunk is analysed whole but only its middle two steps are heard, cross-fading with its
// neighbours (so the output's time step is the step, its frequency resolution the chunk's). A
// batch is a whole number of steps, span() samples, at least `hops` hops long. Batches are
// independent of each other: each brings the latency() samples before it along with its input,
// and leaves the latency() samples after it unfinished for the next batch to complete (Join), so
// several threads may process batches at once, each with a Workspace of its own, and every
// result is the same whatever the number of threads. The output lags the input by latency()
// samples (the chunk length less one step): the first chunk reaches back before the first
// sample, over silence, so that the crossfades of all chunks sum to one from the first sample on.
//
// Per chunk, in named steps, with everything the chunk needs held in the workspace: the modulator
// and each carrier channel are tapered and transformed (Analyse); the band energies of the
// modulator and of the carrier are measured (Measure), the carrier's on the very spectrum the gains
// are applied to (with several steps per hop through a raised cosine that leans half way to the
// heard middle, as the modulator's window does), the modulator's on the same transform through a
// window of its own (the taper, leaning towards the middle of long chunks, or with several steps
// per hop the root of the heard crossfade), scaled to the same energy; each band of every carrier
// channel is given a gain that brings its energy to the modulator's, and where the carrier has too
// little in a band for a moderate gain to do that and the modulator is noise there (a consonant),
// noise of the modulator's level there makes up the rest (Gains): its timing and loudness are the
// modulator's, its waveform is not (its phases are drawn afresh), so the voice itself is never
// heard; the shaped carrier is transformed back, windowed and overlap-added straight into the
// output (Shape, Synthesise), held down where the modulator is quieter inside the heard part than
// the chunk's gains assume (the floor before a word, the pause after it), so no word is heard ahead
// of its start (Onsets), each chunk's mean through the window taken out (no DC).
//
// The carrier's level in a band is its channels' energy there over the number of channels that
// sound in the chunk (counted by their energies, so 1 for a carrier panned hard to one side, 2
// for one whose sides are equally loud): the level of a mono carrier, of a stereo one whose
// sides are alike, different or in anti-phase, and of the sounding side of a panned one. All
// channels share the band's gain, so the carrier's image stays as it was. Every chunk is shaped
// so, whatever its input: a file vocoded with itself comes back with its own spectrum evened
// out band by band towards itself, which is close to it but not the same.
class Vocoder {
 public:
  // One thread's buffers for Process (see below).
  class Workspace;

  // 16 <= chunk_length, 0 <= overlap <= chunk_length / 2, 1 <= band_count <= chunk_length/2+1,
  // hops >= 1 per block, or 0 for blocks of a single step (the live path's: shorter than the
  // latency, which Join carries over several batches then), 1 <= blocks <= kMostBlocks per batch:
  // the tail matches the level block by block (Tail), so the output is the same whatever the
  // blocks per batch. Each Workspace takes the transforms from TransformsFor.
  // `envelope_time` (ms, 0 or more) is how long each band takes to follow the modulator's
  // energy: above 0, a running average over chunks (FollowEnvelope), which makes each chunk
  // depend on those before it, so that batches must then be processed in order on one
  // workspace; at 0, the energy of each chunk as it is.
  Vocoder(int chunk_length, int overlap, int band_count, int channels, double sample_rate,
          int hops, int blocks = 1, double envelope_time = 0.0);
  static constexpr int kMostBlocks = 4;

  // The step of a Vocoder made with these settings.
  static int StepFor(int chunk_length, int overlap, double sample_rate);
  ~Vocoder();
  Vocoder(const Vocoder&) = delete;
  Vocoder& operator=(const Vocoder&) = delete;

  int step() const { return step_; }
  int batch_steps() const { return batch_steps_; }  // steps per batch
  int span() const { return batch_steps_ * step_; }
  int blocks() const { return blocks_; }          // per batch
  int block() const { return span() / blocks_; }  // samples per block
  int latency() const { return length_ - step_; }
  int channels() const { return channels_; }
  const std::vector<int>& band_edges() const { return edges_; }

  // What Process tells about one batch.
  struct Batch {
    double modulator_energy = 0.0;  // the sum of squares of the modulator's span() samples that
                                    // line up with the batch's first span() output samples (of
                                    // several blocks, the sum of theirs)
    double block_energies[kMostBlocks] = {};  // the same over each block() of them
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

 public:
  // Onsets measures levels in blocks of this many samples.
  static constexpr int kOnsetBlock = 32;

 private:
  void ShapeWindows(double sample_rate);
  const float* Analyse(int stream, int step, const float* input, Workspace& ws) const;
  void ShapeOnsets(double sample_rate);
  void Onsets(int step, const float* const* inputs, Workspace& ws) const;
  void Measure(Workspace& ws) const;
  void FollowEnvelope(Workspace& ws) const;
  void Gains(Workspace& ws) const;
  void Shape(int channel, Workspace& ws) const;
  void Synthesise(int step, float* output, Workspace& ws) const;

  const int length_;
  const int overlap_;
  const int step_;  // between two chunks' starts
  // FollowEnvelope's share of the running average kept from one step to the next (0: none).
  double envelope_keep_ = 0.0;
  const int bins_;
  const int bands_;
  const int channels_;
  const int blocks_;
  const int batch_steps_;  // blocks_ times the steps of a block
  const int spectrum_stride_;  // complex values between two streams' spectra (64-byte multiple)

  std::vector<int> edges_;        // band b covers bins [edges_[b], edges_[b + 1])
  std::vector<float> taper_;      // the carrier's analysis taper: root of the overlap's crossfade
  std::vector<float> synthesis_;  // synthesis window (zero outside the heard part), over length
  std::vector<float> listening_;  // the modulator's window (zero outside the heard part)
  int heard_first_ = 0;           // the heard part of a chunk: [heard_first_, heard_end_)
  int heard_end_ = 0;
  int listen_first_ = 0;  // the modulator's window: [listen_first_, listen_end_)
  int listen_end_ = 0;
  float centring_;       // how far the modulator's measure leans to the chunk's middle (0 to 1)
  float centred_scale_;  // gives the modulator's measure the energy of the carrier's
  float noise_scale_;    // keeps the level of noise drawn afresh in each chunk
  double synthesis_reciprocal_ = 0.0;  // 1 / the sum of the synthesis window
  float carrier_centring_;   // how far the carrier's measure leans to the chunk's middle
  float carrier_scale_;      // gives that measure the energy of the whole taper's
  double onset_depth_ = 0.0;  // how much quieter than the carrier Onsets lets the modulator be
  int onset_blocks_ = 0;     // Onsets' blocks in a chunk (the last one may be short)
  int onset_before_ = 0;     // its short measure's reach before a block and after it, in blocks
  int onset_ahead_ = 0;
  int onset_span_ = 1;              // its two bridging means' span, in blocks
  std::vector<float> block_weights_;  // per block: the modulator's window squared at its middle
  std::vector<double> synthesis_sums_;  // the synthesis window summed up to each sample
};

// What one chunk needs while it is processed; allocated once per thread.
class Vocoder::Workspace {
 public:
  explicit Workspace(const Vocoder& vocoder);

 private:
  friend class Vocoder;
  fftwf_complex* Spectrum(int stream) { return spectra.get() + stream * stride; }

  const int stride;                   // complex values between two streams' spectra
  std::shared_ptr<const Transforms> transforms;
  FftwBuffer<float> in;               // the tapered chunk handed to the forward transform
  FftwBuffer<float> listened;         // with several steps per hop, the modulator's chunk through
                                      // its window: zero outside it, which is never written
  FftwBuffer<float> out;              // the inverse transform's result
  FftwBuffer<fftwf_complex> spectra;  // the chunk's spectrum, per stream
  FftwBuffer<fftwf_complex> shaped;   // a carrier spectrum with the gains applied
  std::vector<float> power;           // per bin: each carrier channel's (channels rows)
  std::vector<float> mod_power;       // per bin: the modulator's, as its bands are measured
  std::vector<float> gains;           // per band
  std::vector<float> fill;            // per bin: the noise added (re, im), before each share
  std::vector<char> filled;           // per band: whether any of its bins has some added
  std::vector<float> shares;          // per channel and band: the channel's part of what is added
  std::vector<float> car_power;       // per bin: the carrier's level (see Vocoder)
  std::vector<float> window;          // the synthesis window held down where Onsets says
  bool held = false;                  // window applies to this chunk
  double window_sum = 0.0;            // its sum
  std::vector<double> mod_sums;       // per block: the modulator's energy from the chunk's start
  std::vector<double> car_sums;       // likewise, the carrier's channels together
  std::vector<float> holds;           // per block
  std::vector<float> energy;          // per block: the modulator's energy
  std::vector<float> car_block;       // per block: the carrier channels' energy
  std::vector<double> mod_energy;     // per band
  std::vector<double> envelope;       // per band: FollowEnvelope's running average
  bool envelope_started = false;      // it has seen a chunk
  std::vector<double> car_energy;     // per band: the carrier's level (see Vocoder)
  std::vector<double> own_energy;     // per channel and band (channels rows of bands)
  std::vector<const float*> measured; // mod_power, then each row of power
  std::vector<double*> energies;      // mod_energy, then each row of own_energy
};

}  // namespace orvane::dsp
