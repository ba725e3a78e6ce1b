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

// No band gain exceeds this factor (60 dB), so that a carrier band holding next to nothing is
// not raised into loud noise.
constexpr double kMaxGain = 1000.0;
// A carrier band (or a stretch of kFlatnessBins bins of one) holding less than this fraction
// (-30 dB) of the energy the carrier's mean across its spectrum would put there is dark: the
// carrier has next to nothing to give there, and a band's gain is no more than would bring that
// much to the modulator's level. Where the modulator is noise in a dark stretch (an "s", a "t",
// a breath, a cymbal), its own noise makes up the rest of its energy there, so consonants keep
// their hiss over a dull pad; a tone the carrier lacks stays out.
constexpr double kDarkBand = 1e-3;
// No band's gain is more than this factor (24 dB) above the chunk's overall gain (the
// modulator's energy over the carrier's, across all bands): a carrier band far weaker than the
// carrier's level elsewhere, even if not dark, is not raised into a burst of whatever little it
// holds. Enough for a modulator whose energy is all in one band.
constexpr double kMostAboveOverall = 16.0;
// Noise is told from tone by the flatness of the modulator's power (the geometric mean over the
// mean, about 0.56 for noise) over stretches of kFlatnessBins bins, short enough that the slope
// of a hiss's spectrum across a wide band does not count: kTonal or less is a tone, kNoisy or
// more noise, and in between a part of what is missing is made up.
constexpr int kFlatnessBins = 8;
constexpr double kTonal = 0.25;
constexpr double kNoisy = 0.5;
// A carrier band whose energy is below this fraction of the chunk's full-scale energy holds
// nothing worth scaling, and is silenced.
constexpr double kSilentBand = 1e-24;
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
// A chunk is held down where the modulator, over kOnsetReach seconds either side (long enough
// that a voice cut off short is followed without a click), is more than
// kOnsetDepth (26 dB) under its level over the chunk's measure (Onsets): the silence before a
// word, not the dips between a voice's pitch pulses.
constexpr double kOnsetReach = 0.0015;
constexpr double kOnsetDepth = 0.05;

// The phases the added noise is drawn from: kPhases points evenly round the unit circle.
constexpr int kPhases = 256;
struct Phasors {
  float table[kPhases][2];
  Phasors() {
    for (int i = 0; i < kPhases; ++i) {
      table[i][0] = static_cast<float>(std::cos(2.0 * std::numbers::pi * i / kPhases));
      table[i][1] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kPhases));
    }
  }
};
const Phasors kPhasors;

// A phase for the noise added at bin k, one of kPhases, drawn by hashing the modulator's value
// there: it has nothing to do with the modulator's own phase, so the noise shares no waveform
// with the modulator, and it is the same for the same input on any thread, in any batch.
int DrawnPhase(const fftwf_complex& value, int k) {
  uint32_t re, im;
  std::memcpy(&re, &value[0], sizeof(re));
  std::memcpy(&im, &value[1], sizeof(im));
  uint32_t h = re * 0x9E3779B1u ^ (im + static_cast<uint32_t>(k) * 0x85EBCA6Bu);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<int>(h & (kPhases - 1));
}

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

}  // namespace

int FirstMeasured(const std::vector<int>& edges, int band) {
  return band == 0 && edges[1] > 1 ? 1 : edges[band];
}

namespace {

// log2(x) for x > 0, to about 1e-4: the exponent from the bits and a polynomial for the
// mantissa; the flatness needs no more, and it is measured on many bins.
float FastLog2(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  const float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 255) - 127);
  bits = (bits & 0x7fffffu) | 0x3f800000u;
  float m;
  std::memcpy(&m, &bits, sizeof(m));
  return exponent - 1.7417939f +
         (2.8212026f + (-1.4699568f + (0.44717955f - 0.056570851f * m) * m) * m) * m;
}

}  // namespace

double Noisiness(const float* power, int first, int end) {
  double flatness = 0.0, weight = 0.0;
  for (int from = first; from + 1 < end; from += kFlatnessBins) {
    const int to = std::min(end, from + kFlatnessBins);
    const int n = to - from;
    if (n < 2) break;
    double sum = 0.0, logs = 0.0;
    for (int k = from; k < to; ++k) {
      sum += power[k];
      logs += FastLog2(power[k] + 1e-30f);
    }
    if (sum <= 0.0) continue;
    flatness += sum * std::exp2(logs / n) / (sum / n);  // weighted by the stretch's energy
    weight += sum;
  }
  if (weight <= 0.0) return 0.0;
  return std::clamp((flatness / weight - kTonal) / (kNoisy - kTonal), 0.0, 1.0);
}

void BandSums(const float* power, const std::vector<int>& edges, double* energy) {
  const int bands = static_cast<int>(edges.size()) - 1;
  for (int b = 0; b < bands; ++b) {
    float sum = 0.0f;
    for (int k = FirstMeasured(edges, b); k < edges[b + 1]; ++k) sum += power[k];
    energy[b] = sum;
  }
}

Vocoder::Workspace::Workspace(const Vocoder& v)
    : stride(v.spectrum_stride_),
      transforms(TransformsFor(v.length_)),
      in(Allocate<float>(RoundUp(v.length_, 16))),
      out(Allocate<float>(RoundUp(v.length_, 16))),
      spectra(Allocate<fftwf_complex>(static_cast<size_t>(stride) * (v.channels_ + 1))),
      shaped(Allocate<fftwf_complex>(stride)),
      power(v.bins_),
      mod_power(v.bins_),
      gains(v.bands_),
      fill(2 * static_cast<size_t>(v.bins_)),
      filled(v.bands_),
      shares(static_cast<size_t>(v.bands_) * v.channels_),
      car_power(v.bins_),
      window(v.length_),
      mod_energy(v.bands_),
      car_energy(v.bands_),
      own_energy(static_cast<size_t>(v.bands_) * v.channels_) {}

int Vocoder::StepFor(int chunk_length, int overlap, double sample_rate) {
  const int hop = chunk_length - overlap;
  const int steps = std::max(1, static_cast<int>(std::ceil(hop / (kStep * sample_rate))));
  // A chunk whose hop is split must still hold the crossfade of two steps in its middle.
  if (steps == 1 || 2 * ((hop + steps - 1) / steps) > chunk_length) return hop;
  return (hop + steps - 1) / steps;
}

Vocoder::Vocoder(int chunk_length, int overlap, int band_count, int channels, double sample_rate,
                 int hops)
    : length_(chunk_length),
      overlap_(overlap),
      hop_(StepFor(chunk_length, overlap, sample_rate)),
      bins_(chunk_length / 2 + 1),
      bands_(band_count),
      channels_(channels),
      steps_(hops == 0
                 ? 1
                 : std::max((static_cast<int64_t>(hops) * (chunk_length - overlap) + hop_ - 1) /
                                hop_,
                            static_cast<int64_t>(chunk_length - hop_ + hop_ - 1) / hop_)),
      spectrum_stride_(RoundUp(chunk_length / 2 + 1, 8)),
      edges_(BandEdges(bins_, band_count, chunk_length, sample_rate)),
      taper_(RootCrossfade(chunk_length, overlap)),
      synthesis_(chunk_length, 0.0f),
      listening_(chunk_length, 0.0f) {
  double plain = 0.0;
  for (float a : taper_) plain += static_cast<double>(a) * a;
  if (hop_ == length_ - overlap_) {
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
    const std::vector<float> fade = Crossfade(2 * hop_, hop_);
    heard_first_ = (length_ - 2 * hop_) / 2;
    heard_end_ = heard_first_ + 2 * hop_;
    for (int j = 0; j < 2 * hop_; ++j) {
      const int at = heard_first_ + j;
      synthesis_[at] = fade[j] / taper_[at];
    }
    const int heard = std::min(length_, kHeardSteps * hop_);
    listen_first_ = (length_ - heard) / 2;
    listen_end_ = listen_first_ + heard;
    for (int j = 0; j < heard; ++j) {
      listening_[listen_first_ + j] = static_cast<float>(std::sin(std::numbers::pi * (j + 0.5) / heard));
    }
    centring_ = 0.0f;
  }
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
  listening_energy_ = 0.0;
  for (int j = listen_first_; j < listen_end_; ++j) {
    listening_energy_ += static_cast<double>(listening_[j]) * listening_[j];
  }
  onset_reach_ = std::max(1, static_cast<int>(std::lround(kOnsetReach * sample_rate)));
  // Noise drawn afresh in every chunk adds up by power where chunks cross-fade, not by
  // amplitude as the carrier does: the crossfade's squares average faded / hop, so noise is
  // raised by the root of its inverse to keep its level.
  noise_scale_ = static_cast<float>(std::sqrt(hop_ / faded));
  double window_sum = 0.0;
  for (float& w : synthesis_) {
    window_sum += w;
    w /= static_cast<float>(length_);
  }
  synthesis_reciprocal_ = static_cast<float>(length_ / window_sum);
}

Vocoder::~Vocoder() = default;

Vocoder::Batch Vocoder::Process(const float* const* inputs, float* const* outputs,
                                Workspace& ws) const {
  Batch result;
  // The output lags the input by latency() samples, and the input rows start latency() samples
  // before the batch: the first span() samples of each line up.
  result.modulator_energy = SumOfSquares(inputs[0], span());
  for (int c = 0; c < channels_; ++c) {
    std::memset(outputs[c], 0, sizeof(float) * (static_cast<size_t>(span()) + latency()));
  }
  for (int h = 0; h < steps_; ++h) {
    Analyse(0, h, inputs[0], ws);
    // The modulator as its window sees it is still in ws.in (the forward transform keeps its
    // input).
    Onsets(h, inputs[0], SumOfSquares(ws.in.get(), length_), ws);
    for (int s = 1; s <= channels_; ++s) Analyse(s, h, inputs[s], ws);
    MeasureModulator(ws);
    MeasureCarrier(ws);
    Gains(ws);
    for (int c = 0; c < channels_; ++c) {
      Shape(c, ws);
      Synthesise(h, outputs[c], ws);
    }
  }
  return result;
}

void Vocoder::Join(float* const* outputs, float* carry) const {
  const int lag = latency();
  for (int c = 0; c < channels_; ++c) {
    float* out = outputs[c];
    float* kept = carry + static_cast<size_t>(c) * lag;
    for (int j = 0; j < lag; ++j) out[j] += kept[j];
    std::memcpy(kept, out + span(), sizeof(float) * lag);
  }
}

// Tapers and transforms chunk `hop` of one stream, which starts `hop` steps into its input (the
// input begins latency() samples before the batch). The modulator (stream 0) is seen through
// its own window.
void Vocoder::Analyse(int stream, int hop, const float* input, Workspace& ws) const {
  float* in = ws.in.get();
  const float* chunk = input + static_cast<ptrdiff_t>(hop) * hop_;
  if (stream == 0 && hop_ != length_ - overlap_) {
    std::memset(in, 0, sizeof(float) * length_);
    for (int j = listen_first_; j < listen_end_; ++j) in[j] = chunk[j] * listening_[j];
  } else {
    const int flat_end = length_ - overlap_;
    for (int j = 0; j < overlap_; ++j) in[j] = chunk[j] * taper_[j];
    std::memcpy(in + overlap_, chunk + overlap_, sizeof(float) * (flat_end - overlap_));
    for (int j = flat_end; j < length_; ++j) in[j] = chunk[j] * taper_[j];
  }
  fftwf_execute_dft_r2c(ws.transforms->forward(), in, ws.Spectrum(stream));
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
  float* level = ws.car_power.data();
  double sum = 0.0, sum_of_squares = 0.0;
  for (int c = 0; c < channels_; ++c) {
    Power(ws.Spectrum(c + 1), bins_, power);
    if (c == 0) {
      std::copy(power, power + bins_, level);
    } else {
      for (int k = 0; k < bins_; ++k) level[k] += power[k];
    }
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
  for (int k = 0; k < bins_; ++k) level[k] = static_cast<float>(level[k] * per_sounding);
  for (int b = 0; b < bands_; ++b) {
    double band = 0.0;
    for (int c = 0; c < channels_; ++c) band += ws.own_energy[c * bands_ + b];
    ws.car_energy[b] = band * per_sounding;
  }
}

// The gain that gives each carrier band the modulator's energy, within bounds, and how much of the
// modulator's own noise makes up what a bounded gain leaves out.
void Vocoder::Gains(Workspace& ws) const {
  const double silent = kSilentBand * static_cast<double>(length_) * length_;
  double mod_total = 0.0, car_total = 0.0;
  for (int b = 0; b < bands_; ++b) {
    mod_total += ws.mod_energy[b];
    car_total += ws.car_energy[b];
  }
  const double overall = car_total > silent ? std::sqrt(mod_total / car_total) : 0.0;
  const double most = std::min(kMaxGain, kMostAboveOverall * overall);
  const double dark = kDarkBand * car_total / (bins_ - FirstMeasured(edges_, 0));  // per bin
  for (int b = 0; b < bands_; ++b) {
    const double carrier = ws.car_energy[b];
    ws.filled[b] = 0;
    if (carrier <= silent) {
      ws.gains[b] = 0.0f;
      continue;
    }
    const double mod = ws.mod_energy[b];
    const int first = FirstMeasured(edges_, b);
    const double floor = dark * (edges_[b + 1] - first);
    const double g = std::min(most, std::sqrt(mod / std::max(carrier, floor)));
    ws.gains[b] = static_cast<float>(g);
    // Stretch by stretch, the part of the modulator's energy that the gain leaves out where the
    // carrier is dark, taken from the modulator's own spectrum where it is noise.
    bool filled = false;
    for (int from = first; from < edges_[b + 1]; from += kFlatnessBins) {
      const int to = std::min(edges_[b + 1], from + kFlatnessBins);
      float* fill = ws.fill.data();
      std::fill(fill + 2 * from, fill + 2 * to, 0.0f);
      float m = 0.0f, c = 0.0f;
      for (int k = from; k < to; ++k) {
        m += ws.mod_power[k];
        c += ws.car_power[k];
      }
      if (m <= 0.0 || c >= dark * (to - from) || g * g * c >= m) continue;
      const double noisy = Noisiness(ws.mod_power.data(), from, to);
      if (noisy == 0.0) continue;
      // The noise itself, one value per bin for every channel: the modulator's level there, a
      // phase drawn afresh.
      const float part = noise_scale_ * static_cast<float>(std::sqrt(noisy * (m - g * g * c) / m));
      const fftwf_complex* spectrum = ws.Spectrum(0);
      for (int k = from; k < to; ++k) {
        const float* turn = kPhasors.table[DrawnPhase(spectrum[k], k)];
        const float magnitude = part * std::sqrt(ws.mod_power[k]);
        fill[2 * k] = magnitude * turn[0];
        fill[2 * k + 1] = magnitude * turn[1];
      }
      filled = true;
    }
    ws.filled[b] = filled;
    if (!filled) continue;
    // Each channel gets its share by its own energy in the band, so a silent side stays silent.
    for (int ch = 0; ch < channels_; ++ch) {
      ws.shares[ch * bands_ + b] =
          static_cast<float>(std::sqrt(ws.own_energy[ch * bands_ + b] / carrier));
    }
  }
}

// One channel's spectrum, each band scaled by its gain and given its share of the modulator's
// noise, into ws.shaped.
void Vocoder::Shape(int channel, Workspace& ws) const {
  const float* x = &ws.Spectrum(channel + 1)[0][0];
  float* y = &ws.shaped.get()[0][0];
  for (int b = 0; b < bands_; ++b) {
    const float g = ws.gains[b];
    for (int k = 2 * edges_[b]; k < 2 * edges_[b + 1]; ++k) y[k] = x[k] * g;
  }
  const float* noise = ws.fill.data();
  for (int b = 0; b < bands_; ++b) {
    if (!ws.filled[b]) continue;
    const float share = ws.shares[static_cast<size_t>(channel) * bands_ + b];
    for (int k = 2 * FirstMeasured(edges_, b); k < 2 * edges_[b + 1]; ++k) {
      y[k] += share * noise[k];
    }
  }
}

// Where the modulator is near silence within the heard part of chunk `hop` (before a word starts,
// after it ends) while the chunk's measure has it sounding, the chunk is held down there:
// sample by sample, the modulator's level over kOnsetReach either side, against kOnsetDepth of
// its level over the chunk's measure, up to one. Elsewhere (throughout a sound, however it
// moves) the hold is one and changes nothing, so a syllable's start is not heard ahead of
// itself and nothing of the voice's own ripple is laid on the carrier. The synthesis window
// times the hold, and its sum, go to the workspace (ws.held), or the window is left as it is.
void Vocoder::Onsets(int hop, const float* input, double heard, Workspace& ws) const {
  const float* chunk = input + static_cast<ptrdiff_t>(hop) * hop_;
  ws.held = false;
  // The level that counts as near silence, as a mean square.
  const double quiet = kOnsetDepth * kOnsetDepth * heard / listening_energy_;
  if (quiet <= 0.0) return;
  const int reach = onset_reach_;
  const int lo = std::max(0, heard_first_ - reach);
  const int hi = std::min(length_, heard_end_ + reach);
  // Every stretch of `reach` samples from `lo` on, and the last one before `hi`, at least four
  // times as loud as near silence: each sample's measure (up to 2 reach + 1 samples, at least
  // reach + 1 at the ends) holds one of them whole, so it is above near silence too, and the
  // chunk is not held anywhere. The common case, found in one quick pass.
  auto loud = [&](int from) { return SumOfSquares(chunk + from, reach) >= 4.0 * quiet * reach; };
  bool everywhere = hi - lo >= reach && loud(hi - reach);
  for (int from = lo; everywhere && from + reach <= hi; from += reach) everywhere = loud(from);
  if (everywhere) return;
  // Running sums of squares over [j - reach, j + reach], within the chunk.
  double sum = 0.0;
  int from = lo, to = lo;  // the sum covers [from, to)
  float* window = ws.window.data();
  double window_sum = 0.0;
  for (int j = heard_first_; j < heard_end_; ++j) {
    const int want_from = std::max(lo, j - reach), want_to = std::min(hi, j + reach + 1);
    for (; to < want_to; ++to) sum += static_cast<double>(chunk[to]) * chunk[to];
    for (; from < want_from; ++from) sum -= static_cast<double>(chunk[from]) * chunk[from];
    const double limit = quiet * (to - from);
    float hold = 1.0f;
    if (sum < limit) {
      hold = static_cast<float>(std::sqrt(std::max(0.0, sum) / limit));
      ws.held = true;
    }
    window[j] = synthesis_[j] * hold;
    window_sum += window[j];
  }
  ws.window_reciprocal = window_sum > 0.0 ? static_cast<float>(1.0 / window_sum) : 0.0f;
}

// Transforms the shaped channel (ws.shaped) of chunk `hop` back and overlap-adds the part of it
// that is heard, through the synthesis window, into the output, where the chunk starts `hop`
// steps in.
void Vocoder::Synthesise(int hop, float* output, Workspace& ws) const {
  float* out = ws.out.get();
  fftwf_execute_dft_c2r(ws.transforms->inverse(), ws.shaped.get(), out);
  const float* w = ws.held ? ws.window.data() : synthesis_.data();
  const int first = heard_first_;
  const int count = heard_end_ - heard_first_;
  // The chunk's mean through the synthesis window, taken out below: the output gets no DC.
  const float mean = static_cast<float>(Dot(out + first, w + first, count)) *
                     (ws.held ? ws.window_reciprocal : synthesis_reciprocal_);
  float* o = output + static_cast<ptrdiff_t>(hop) * hop_;
  for (int j = first; j < heard_end_; ++j) o[j] += (out[j] - mean) * w[j];
}

}  // namespace orvane::dsp
