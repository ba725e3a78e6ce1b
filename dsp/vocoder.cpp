#include "dsp/vocoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "dsp/bands.h"
#include "dsp/level.h"
#include "dsp/windows.h"

namespace orvane::dsp {

namespace {

// The modulator is measured evenly across chunks up to this long, in seconds, and ever more
// around their middle up to kLongChunk: a long chunk's gains then follow what the modulator does
// at its middle, where the chunk is heard alone, rather than a loud moment at its edge.
constexpr double kShortChunk = 0.02;
constexpr double kLongChunk = 0.07;
// The gains keep time in steps of at most this many seconds (just over the hop of the panel's
// default chunk, 1024 samples with 124 of overlap, at 44.1 and 48 kHz, so that setting has one
// step per hop): a longer hop is split into as many steps, each chunk still as long as asked
// (its frequency resolution), but only its middle two steps heard. A syllable's start then
// moves by no more than a step, whatever the chunk length; more steps cost more transforms.
constexpr double kStep = 0.021;
// With several steps per hop, the modulator is measured over this many steps around the middle
// of each chunk: the two heard (through the root of their crossfade). Four kept more of a
// voice's spectral detail with steps of 6 ms; with steps of 21 ms, two follow the voice better
// (bench/quality: clarity at 4096/512/128 0.860 against 0.841, STOI over music 0.859 against
// 0.817).
constexpr int kHeardSteps = 2;
int RoundUp(int n, int multiple) { return (n + multiple - 1) / multiple * multiple; }

template <typename T>
FftwBuffer<T> Allocate(size_t count) {
  void* p = fftwf_malloc(sizeof(T) * count);
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, sizeof(T) * count);
  return FftwBuffer<T>(static_cast<T*>(p));
}

}  // namespace

Vocoder::Workspace::Workspace(const Vocoder& v)
    : stride(v.spectrum_stride_),
      transforms(TransformsFor(v.length_)),
      in(Allocate<float>(RoundUp(v.length_, 16))),
      listened(Allocate<float>(RoundUp(v.length_, 16))),
      out(Allocate<float>(RoundUp(v.length_, 16))),
      spectra(Allocate<fftwf_complex>(static_cast<size_t>(stride) * (v.channels_ + 1))),
      shaped(Allocate<fftwf_complex>(stride)),
      power(static_cast<size_t>(v.bins_) * v.channels_),
      mod_power(v.bins_),
      gains(v.bands_),
      fill(2 * static_cast<size_t>(v.bins_)),
      filled(v.bands_),
      shares(static_cast<size_t>(v.bands_) * v.channels_),
      car_power(v.bins_),
      window(v.length_),
      mod_sums(v.onset_blocks_ + 1),
      car_sums(v.onset_blocks_ + 1),
      holds(v.onset_blocks_),
      energy(v.onset_blocks_),
      car_block(v.onset_blocks_),
      mod_energy(v.bands_),
      envelope(v.bands_),
      car_energy(v.bands_),
      own_energy(static_cast<size_t>(v.bands_) * v.channels_) {
  measured.push_back(mod_power.data());
  energies.push_back(mod_energy.data());
  for (int c = 0; c < v.channels_; ++c) {
    measured.push_back(power.data() + static_cast<size_t>(c) * v.bins_);
    energies.push_back(own_energy.data() + static_cast<size_t>(c) * v.bands_);
  }
}

int Vocoder::StepFor(int chunk_length, int overlap, double sample_rate) {
  const int hop = chunk_length - overlap;
  const int steps = std::max(1, static_cast<int>(std::ceil(hop / (kStep * sample_rate))));
  // A chunk whose hop is split must still hold the crossfade of two steps in its middle.
  if (steps == 1 || 2 * ((hop + steps - 1) / steps) > chunk_length) return hop;
  return (hop + steps - 1) / steps;
}

Vocoder::Vocoder(int chunk_length, int overlap, int band_count, int channels, double sample_rate,
                 int hops, int blocks, double envelope_time)
    : length_(chunk_length),
      overlap_(overlap),
      step_(StepFor(chunk_length, overlap, sample_rate)),
      bins_(chunk_length / 2 + 1),
      bands_(band_count),
      channels_(channels),
      blocks_(blocks),
      batch_steps_(blocks *
                   (hops == 0 ? 1
                              : std::max((static_cast<int64_t>(hops) * (chunk_length - overlap) +
                                          step_ - 1) / step_,
                                         static_cast<int64_t>(chunk_length - step_ + step_ - 1) /
                                             step_))),
      spectrum_stride_(RoundUp(chunk_length / 2 + 1, 8)),
      edges_(BandEdges(bins_, band_count, chunk_length, sample_rate)),
      taper_(RootCrossfade(chunk_length, overlap)),
      synthesis_(chunk_length, 0.0f),
      listening_(chunk_length, 0.0f) {
  ShapeWindows(sample_rate);
  double plain = 0.0;
  for (float a : taper_) plain += static_cast<double>(a) * a;
  double through = 0.0, faded = 0.0;
  for (int j = 0; j < length_; ++j) {
    const double m = listening_[j];
    const double c =
        1.0 - 0.5 * centring_ - 0.5 * centring_ * std::cos(2.0 * std::numbers::pi * j / length_);
    through += m * m * c * c;
    const double f = static_cast<double>(synthesis_[j]) * taper_[j];
    faded += f * f;
  }
  // The modulator's energies are scaled to the carrier's measure (the whole taper).
  centred_scale_ = static_cast<float>(plain / through);
  // With several steps per hop, only a chunk's middle is heard: its carrier is measured through a
  // raised cosine half way to a Hann window, which leans to the middle as the modulator's window
  // does (over the whole chunk, so no further transform), with the energy of the whole taper. A
  // file vocoded with itself then gets gains nearer one (bench/quality, 4096/512/128: -16.3 dB
  // from the input against -14.2 through the taper alone). Leaning further (a Hann window: -19.3
  // dB) raises what lies between a drum stem's hits as loud as they are, and widens it (its side
  // over mid +7.2 dB against the stem's, +5.3 half way, +4.8 not leaning).
  carrier_centring_ = step_ == length_ - overlap_ ? 0.0f : 0.5f;
  double centred = 0.0;
  for (int j = 0; j < length_; ++j) {
    const double c = 1.0 - 0.5 * carrier_centring_ -
                     0.5 * carrier_centring_ * std::cos(2.0 * std::numbers::pi * j / length_);
    centred += static_cast<double>(taper_[j]) * taper_[j] * c * c;
  }
  carrier_scale_ = static_cast<float>(plain / centred);
  // Noise drawn afresh in every chunk adds up by power where chunks cross-fade, not by
  // amplitude as the carrier does: the crossfade's squares average faded / step, so noise is
  // raised by the root of its inverse to keep its level.
  noise_scale_ = static_cast<float>(std::sqrt(step_ / faded));
  double window_sum = 0.0;
  for (float& w : synthesis_) {
    w /= static_cast<float>(length_);
    window_sum += w;
  }
  synthesis_reciprocal_ = 1.0 / window_sum;
  if (envelope_time > 0.0) envelope_keep_ = std::exp(-step_ / (envelope_time * 1e-3 * sample_rate));
  ShapeOnsets(sample_rate);
}

// The heard part of a chunk with its synthesis window, the modulator's window and how far its
// measure leans to the chunk's middle.
void Vocoder::ShapeWindows(double sample_rate) {
  if (step_ == length_ - overlap_) {
    // One step per hop: the chunks cross-fade over the overlap, the analysis taper and the
    // synthesis window each the root of the crossfade. The modulator is heard through the taper
    // too, leaning towards the middle of chunks longer than kShortChunk, fully a Hann window from
    // kLongChunk on, with the energy a flat measure would give.
    heard_first_ = 0;
    heard_end_ = length_;
    listen_first_ = 0;
    listen_end_ = length_;
    for (int j = 0; j < length_; ++j) synthesis_[j] = taper_[j];
    listening_ = taper_;
    const double seconds = length_ / sample_rate;
    centring_ = static_cast<float>(
        std::clamp((seconds - kShortChunk) / (kLongChunk - kShortChunk), 0.0, 1.0));
  } else {
    // Several steps per hop: each chunk is still analysed over its whole length (the frequency
    // resolution), but only its middle two steps are heard, cross-fading as sin^2 and cos^2 with
    // the chunks one step either side; the synthesis window is that crossfade over the taper, so
    // the two together make it. The modulator is measured through a sine window kHeardSteps
    // steps long around the same middle (as long as the chunk at most): the gains follow what it
    // does there, step by step.
    const std::vector<float> fade = Crossfade(2 * step_, step_);
    heard_first_ = (length_ - 2 * step_) / 2;
    heard_end_ = heard_first_ + 2 * step_;
    for (int j = 0; j < 2 * step_; ++j) {
      const int at = heard_first_ + j;
      synthesis_[at] = fade[j] / taper_[at];
    }
    const int heard = std::min(length_, kHeardSteps * step_);
    listen_first_ = (length_ - heard) / 2;
    listen_end_ = listen_first_ + heard;
    for (int j = 0; j < heard; ++j) {
      listening_[listen_first_ + j] =
          static_cast<float>(std::sin(std::numbers::pi * (j + 0.5) / heard));
    }
    centring_ = 0.0f;
  }
}

Vocoder::~Vocoder() = default;

Vocoder::Batch Vocoder::Process(const float* const* inputs, float* const* outputs,
                                Workspace& ws) const {
  Batch result;
  // The output lags the input by latency() samples, and the input rows start latency() samples
  // before the batch: the first span() samples of each line up.
  if (blocks_ == 1) {
    result.modulator_energy = SumOfSquares(inputs[0], span());
    result.block_energies[0] = result.modulator_energy;
  } else {
    for (int i = 0; i < blocks_; ++i) {
      result.block_energies[i] = SumOfSquares(inputs[0] + static_cast<ptrdiff_t>(i) * block(), block());
      result.modulator_energy += result.block_energies[i];
    }
  }
  // Synthesise writes every sample some chunk's heard part reaches (the first chunk there sets
  // it, the others add); what no chunk reaches, before the first heard part and after the last,
  // is silence.
  const int reached_end = (batch_steps_ - 1) * step_ + heard_end_;
  for (int c = 0; c < channels_; ++c) {
    std::memset(outputs[c], 0, sizeof(float) * heard_first_);
    std::memset(outputs[c] + reached_end, 0,
                sizeof(float) * (static_cast<size_t>(span()) + latency() - reached_end));
  }
  for (int step = 0; step < batch_steps_; ++step) {
    Analyse(0, step, inputs[0], ws);
    Onsets(step, inputs, ws);
    for (int s = 1; s <= channels_; ++s) Analyse(s, step, inputs[s], ws);
    Measure(ws);
    if (envelope_keep_ > 0.0) FollowEnvelope(ws);
    Gains(ws);
    for (int c = 0; c < channels_; ++c) {
      Shape(c, ws);
      Synthesise(step, outputs[c], ws);
    }
  }
  return result;
}

// The modulator's band energies as a running average over the chunks so far, with the time
// constant of the envelope time: the bands then swell and fade that much more slowly.
void Vocoder::FollowEnvelope(Workspace& ws) const {
  if (!ws.envelope_started) {
    std::copy(ws.mod_energy.begin(), ws.mod_energy.end(), ws.envelope.begin());
    ws.envelope_started = true;
    return;
  }
  const double keep = envelope_keep_;
  for (int b = 0; b < bands_; ++b) {
    ws.envelope[b] = keep * ws.envelope[b] + (1.0 - keep) * ws.mod_energy[b];
    ws.mod_energy[b] = ws.envelope[b];
  }
}

void Vocoder::Join(float* const* outputs, float* carry) const {
  const int lag = latency();
  if (lag == 0) return;  // chunks that do not overlap leave nothing unfinished
  for (int c = 0; c < channels_; ++c) {
    float* out = outputs[c];
    float* kept = carry + static_cast<size_t>(c) * lag;
    for (int j = 0; j < lag; ++j) out[j] += kept[j];
    std::memcpy(kept, out + span(), sizeof(float) * lag);
  }
}

// Tapers and transforms chunk `step` of one stream, which starts `step` steps into its input (the
// input begins latency() samples before the batch), and returns the tapered chunk. The modulator
// (stream 0) is seen through its own window.
const float* Vocoder::Analyse(int stream, int step, const float* input, Workspace& ws) const {
  float* in = ws.in.get();
  const float* chunk = input + static_cast<ptrdiff_t>(step) * step_;
  if (stream == 0 && step_ != length_ - overlap_) {
    in = ws.listened.get();
    for (int j = listen_first_; j < listen_end_; ++j) in[j] = chunk[j] * listening_[j];
  } else {
    const int flat_end = length_ - overlap_;
    for (int j = 0; j < overlap_; ++j) in[j] = chunk[j] * taper_[j];
    std::memcpy(in + overlap_, chunk + overlap_, sizeof(float) * (flat_end - overlap_));
    for (int j = flat_end; j < length_; ++j) in[j] = chunk[j] * taper_[j];
  }
  fftwf_execute_dft_r2c(ws.transforms->forward(), in, ws.Spectrum(stream));
  return in;
}

// Transforms the shaped channel (ws.shaped) of chunk `step` back and overlap-adds the part of it
// that is heard, through the synthesis window, into the output, where the chunk starts `step`
// steps in.
void Vocoder::Synthesise(int step, float* output, Workspace& ws) const {
  float* out = ws.out.get();
  fftwf_execute_dft_c2r(ws.transforms->inverse(), ws.shaped.get(), out);
  const float* w = ws.held ? ws.window.data() : synthesis_.data();
  const int first = heard_first_;
  const int count = heard_end_ - heard_first_;
  // The chunk's mean through the synthesis window, taken out below: the output gets no DC.
  const float mean = static_cast<float>(Dot(out + first, w + first, count) *
                                        (ws.held ? 1.0 / ws.window_sum : synthesis_reciprocal_));
  float* o = output + static_cast<ptrdiff_t>(step) * step_;
  // The chunk before in the batch reached up to `fresh`; beyond, this chunk is the first there.
  const int fresh = step == 0 ? first : std::max(first, heard_end_ - step_);
  for (int j = first; j < fresh; ++j) o[j] += (out[j] - mean) * w[j];
  for (int j = fresh; j < heard_end_; ++j) o[j] = (out[j] - mean) * w[j];
}

}  // namespace orvane::dsp
