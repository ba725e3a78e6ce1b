// The vocoder's gains: the modulator's and the carrier's energy per band, the gain that brings
// each carrier band to the modulator's, the noise that makes up what a bounded gain leaves out,
// and the carrier's spectrum shaped by them (see Vocoder).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "dsp/spectra.h"
#include "dsp/vocoder.h"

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
// A carrier band whose energy is below this fraction of the chunk's full-scale energy holds
// nothing worth scaling, and is silenced.
constexpr double kSilentBand = 1e-24;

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

}  // namespace

// The modulator's power per bin (through its centring) and energy per band, each carrier
// channel's energy per band, and the carrier's level per bin and band: with two or more channels,
// their energies' sum over the number of channels that sound (see Vocoder).
void Vocoder::Measure(Workspace& ws) const {
  float* mod = ws.mod_power.data();
  if (centring_ == 0.0f) {
    Power(ws.Spectrum(0), bins_, mod);  // the same values CentredPower gives at depth 0
  } else {
    CentredPower(ws.Spectrum(0), length_, centring_, mod);
  }
  for (int k = 0; k < bins_; ++k) mod[k] *= centred_scale_;
  float* level = ws.car_power.data();
  for (int c = 0; c < channels_; ++c) {
    float* power = ws.power.data() + static_cast<size_t>(c) * bins_;
    if (carrier_centring_ == 0.0f) {
      Power(ws.Spectrum(c + 1), bins_, power);
    } else {
      CentredPower(ws.Spectrum(c + 1), length_, carrier_centring_, power);
      for (int k = 0; k < bins_; ++k) power[k] *= carrier_scale_;
    }
    if (c == 0) {
      std::copy(power, power + bins_, level);
    } else {
      for (int k = 0; k < bins_; ++k) level[k] += power[k];
    }
  }
  // The modulator's and every channel's band sums at once.
  BandSums(ws.measured.data(), channels_ + 1, edges_, ws.energies.data());
  double sum = 0.0, sum_of_squares = 0.0;
  for (int c = 0; c < channels_; ++c) {
    const double* own = &ws.own_energy[static_cast<size_t>(c) * bands_];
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
    float* fill = ws.fill.data();
    for (int from = first; from < edges_[b + 1]; from += kFlatnessBins) {
      const int to = std::min(edges_[b + 1], from + kFlatnessBins);
      float m = 0.0f, c = 0.0f;
      for (int k = from; k < to; ++k) {
        m += ws.mod_power[k];
        c += ws.car_power[k];
      }
      if (m <= 0.0 || c >= dark * (to - from) || g * g * c >= m) continue;
      const double noisy = Noisiness(ws.mod_power.data(), from, to);
      if (noisy == 0.0) continue;
      // The band's noise starts from silence where the first of it is added (Shape reads the
      // whole band of a filled one, nothing of the others).
      if (!filled) std::fill(fill + 2 * first, fill + 2 * edges_[b + 1], 0.0f);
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

}  // namespace orvane::dsp
