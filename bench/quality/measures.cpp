/*
 * Measures whole sounds and gives back plain numbers: levels, spectra, band envelopes, flux,
 * correlations and intelligibility. Samples come in as one row per channel, and the number of
 * frames is taken from the first row. The spectral functions borrow a cached transform chosen by
 * size, load a row into it, read or edit its bins and, where a waveform is needed, transform back
 * and divide by the size. Two borrowers of one size share the same buffers, so results have to be
 * read or copied out before the next load. Frame series feed later steps: flux goes into the
 * folding by period, and band envelopes are compared by correlation.
 */
#include "measures.h"

#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace quality {

namespace {

// Power floor in dB conversions: 10 log10(1e-30) is -300 dB, the same bottom that the 1e-15
// amplitude floor gives through 20 log10.
constexpr double kTiny = 1e-30;

// Doubles from 1, so 0 and 1 give 1, 1024 stays 1024 and 1025 becomes 2048.
int64_t PowerOfTwoAtLeast(int64_t n) {
  int64_t p = 1;
  while (p < n) p *= 2;
  return p;
}

// A real transform of one size, both ways, over buffers of its own. Made once per size.
class Transform {
 public:
  // The buffers come first because each plan is bound to the pointers it was made with.
  // FFTW_ESTIMATE picks a plan without running trial transforms, so planning leaves the arrays
  // untouched.
  explicit Transform(int n) : n_(n) {
    time_ = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
    // A real signal of n samples has n / 2 + 1 distinct bins; the rest mirror them.
    freq_ = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    if (time_ == nullptr || freq_ == nullptr) throw std::bad_alloc();
    forward_ = fftwf_plan_dft_r2c_1d(n, time_, freq_, FFTW_ESTIMATE);
    inverse_ = fftwf_plan_dft_c2r_1d(n, freq_, time_, FFTW_ESTIMATE);
  }
  ~Transform() {
    fftwf_destroy_plan(forward_);
    fftwf_destroy_plan(inverse_);
    fftwf_free(time_);
    fftwf_free(freq_);
  }
  // A copy would share the raw pointers and plans, and both destructors would free them.
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  int size() const { return n_; }
  int bins() const { return n_ / 2 + 1; }
  float* time() { return time_; }
  fftwf_complex* freq() { return freq_; }
  void Forward() { fftwf_execute(forward_); }
  // Unnormalised: the result is n times the signal.
  void Inverse() { fftwf_execute(inverse_); }

  // Loads `x` (zero-padded) and transforms it.
  void Forward(const std::vector<float>& x) {
    // A signal longer than the transform is cut at n samples, so callers that need the whole sound
    // must ask for a size of at least its length.
    const size_t m = std::min(x.size(), static_cast<size_t>(n_));
    std::copy(x.begin(), x.begin() + static_cast<ptrdiff_t>(m), time_);
    // The buffer still holds the last caller's samples, so the tail must be cleared on each load.
    std::fill(time_ + m, time_ + n_, 0.0f);
    Forward();
  }

 private:
  int n_;
  float* time_;
  fftwf_complex* freq_;
  fftwf_plan forward_;
  fftwf_plan inverse_;
};

// The map owns each transform through a pointer, so the returned reference stays valid while other
// sizes are added. If construction throws, the empty entry stays and the next call tries again.
Transform& TransformOf(int n) {
  static std::map<int, std::unique_ptr<Transform>> made;
  auto& t = made[n];
  if (!t) t = std::make_unique<Transform>(n);
  return *t;
}

}  // namespace

Sound ReadSound(const std::string& path) {
  // libsndfile wants the format field zero when opening a file for reading, hence the zeroed
  // struct.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * info.channels);
  const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
  sf_close(f);
  // Checked after closing, so the handle is released on this error path too.
  if (got != info.frames) throw std::runtime_error(path + ": short read");
  Sound s;
  s.rate = info.samplerate;
  s.ch.assign(info.channels, std::vector<float>(static_cast<size_t>(info.frames)));
  for (sf_count_t i = 0; i < info.frames; ++i) {
    // Unpicks frame by frame: in stereo, frame 2 of channel 1 sits at 2 * 2 + 1 = 5.
    for (int c = 0; c < info.channels; ++c) s.ch[c][i] = interleaved[i * info.channels + c];
  }
  return s;
}

void WriteSound(const std::string& path, const Sound& s) {
  SF_INFO info{};
  info.samplerate = s.rate;
  info.channels = s.channels();
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  std::vector<float> interleaved(static_cast<size_t>(s.frames()) * s.channels());
  for (int64_t i = 0; i < s.frames(); ++i) {
    for (int c = 0; c < s.channels(); ++c) interleaved[i * s.channels() + c] = s.ch[c][i];
  }
  // Counts frames, not single samples, which is why the result is compared with the frame count.
  // Rows must all be as long as the first.
  const sf_count_t put = sf_writef_float(f, interleaved.data(), s.frames());
  sf_close(f);
  if (put != s.frames()) throw std::runtime_error(path + ": short write");
}

double AmplitudeDb(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-15)); }
double PowerDb(double power) { return 10.0 * std::log10(std::max(power, kTiny)); }

double Rms(const Sound& s, int only) {
  double sum = 0.0;
  int64_t count = 0;
  for (int c = 0; c < s.channels(); ++c) {
    if (only >= 0 && c != only) continue;
    for (float x : s.ch[c]) sum += static_cast<double>(x) * x;
    count += s.frames();
  }
  // No samples, or an `only` beyond the last channel, leaves the count at 0 and gives 0 rather
  // than 0 / 0.
  return count == 0 ? 0.0 : std::sqrt(sum / count);
}

double Peak(const Sound& s, int only) {
  double peak = 0.0;
  for (int c = 0; c < s.channels(); ++c) {
    if (only >= 0 && c != only) continue;
    for (float x : s.ch[c]) peak = std::max(peak, std::fabs(static_cast<double>(x)));
  }
  return peak;
}

int64_t FullScaleSamples(const Sound& s) {
  int64_t n = 0;
  for (const auto& row : s.ch) {
    for (float x : row) {
      // Rounds to the nearest 16-bit step. A float of 1.0 gives 32768, one step more than 16-bit
      // PCM has, so the test takes 32767 and up.
      const double steps = std::lround(static_cast<double>(x) * 32768.0);
      if (steps >= 32767 || steps <= -32768) ++n;
    }
  }
  return n;
}

double WorstDc(const Sound& s) {
  double worst = 0.0;
  for (const auto& row : s.ch) {
    double sum = 0.0;
    for (float x : row) sum += x;
    if (!row.empty()) worst = std::max(worst, std::fabs(sum / static_cast<double>(row.size())));
  }
  return worst;
}

double MaxDifferenceLsb(const Sound& a, const Sound& b) {
  // Sounds of different shape count as infinitely far apart, so no finite bound can accept them.
  if (a.channels() != b.channels() || a.frames() != b.frames()) return INFINITY;
  double worst = 0.0;
  for (int c = 0; c < a.channels(); ++c) {
    for (int64_t i = 0; i < a.frames(); ++i) {
      worst = std::max(worst, std::fabs(static_cast<double>(a.ch[c][i]) - b.ch[c][i]) * 32768.0);
    }
  }
  return worst;
}

std::vector<double> LongTermSpectrum(const Sound& s, int64_t size) {
  Transform& t = TransformOf(static_cast<int>(PowerOfTwoAtLeast(size)));
  std::vector<double> power(t.bins(), 0.0);
  for (const auto& row : s.ch) {
    t.Forward(row);
    for (int k = 0; k < t.bins(); ++k) {
      // Widened to double before squaring, to keep precision in the sum over channels.
      const double re = t.freq()[k][0];
      const double im = t.freq()[k][1];
      power[k] += re * re + im * im;
    }
  }
  return power;
}

double BandPower(const std::vector<double>& spectrum, int rate, double low, double high) {
  const double n = 2.0 * (static_cast<double>(spectrum.size()) - 1.0);
  const double bin_hz = rate / n;
  // Rounding both edges up takes the low edge in and leaves the high one out, so adjoining bands
  // share no bin. With 513 bins at 44100 Hz a bin is 43.07 Hz, and 100 to 200 Hz covers bins 3 and
  // 4 (129 and 172 Hz).
  const int first = std::max(0, static_cast<int>(std::ceil(low / bin_hz)));
  const int last = std::min(static_cast<int>(spectrum.size()),
                            static_cast<int>(std::ceil(high / bin_hz)));  // exclusive
  double sum = 0.0;
  for (int k = first; k < last; ++k) sum += spectrum[k];
  return sum;
}

std::vector<Window> WindowLevels(const std::vector<double>& spectrum, int rate, double lowest_hz,
                                 double highest_hz, double width_octaves) {
  std::vector<Window> levels;
  // Half the width on either side of the centre, as a ratio: for one octave the window runs from
  // hz / 1.414 to hz * 1.414.
  const double half = std::pow(2.0, width_octaves / 2.0);
  // Counts third octaves from 1000 Hz: 100 Hz gives -9.97, rounded to -10, whose centre is 99.2
  // Hz.
  const int first = static_cast<int>(std::lround(3.0 * std::log2(lowest_hz / 1000.0)));
  const int last = static_cast<int>(std::lround(3.0 * std::log2(highest_hz / 1000.0)));
  for (int k = first; k <= last; ++k) {
    const double hz = 1000.0 * std::pow(2.0, k / 3.0);
    levels.push_back({hz, PowerDb(BandPower(spectrum, rate, hz / half, hz * half))});
  }
  return levels;
}

// Takes its own copy, since sorting would reorder the caller's values.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<double> FramePower(const Sound& s, int frame) {
  // Only whole frames count: 1000 samples in frames of 441 make 2, and the last 118 are left out.
  const int64_t frames = s.frames() / frame;
  std::vector<double> p(static_cast<size_t>(frames), 0.0);
  for (const auto& row : s.ch) {
    for (int64_t j = 0; j < frames; ++j) {
      double sum = 0.0;
      for (int i = 0; i < frame; ++i) {
        const double x = row[j * frame + i];
        sum += x * x;
      }
      p[j] += sum / frame;
    }
  }
  return p;
}

std::vector<std::vector<double>> BandEnvelopes(const Sound& s, const std::vector<double>& edges_hz,
                                               int frame) {
  Transform& t = TransformOf(static_cast<int>(PowerOfTwoAtLeast(s.frames())));
  // Each pair of neighbouring edges bounds one band, so n edges make n - 1 bands.
  const int bands = static_cast<int>(edges_hz.size()) - 1;
  const int64_t frames = s.frames() / frame;
  const double bin_hz = static_cast<double>(s.rate) / t.size();
  std::vector<std::vector<double>> power(bands, std::vector<double>(frames, 0.0));
  std::vector<std::complex<float>> spectrum(t.bins());
  for (const auto& row : s.ch) {
    t.Forward(row);
    // Kept aside because the inverse overwrites the frequency buffer, and each band has to be cut
    // from the same untouched spectrum.
    for (int k = 0; k < t.bins(); ++k) spectrum[k] = {t.freq()[k][0], t.freq()[k][1]};
    for (int b = 0; b < bands; ++b) {
      const int lo = static_cast<int>(std::ceil(edges_hz[b] / bin_hz));
      const int hi = static_cast<int>(std::ceil(edges_hz[b + 1] / bin_hz));
      for (int k = 0; k < t.bins(); ++k) {
        const bool in = k >= lo && k < hi;
        t.freq()[k][0] = in ? spectrum[k].real() : 0.0f;
        t.freq()[k][1] = in ? spectrum[k].imag() : 0.0f;
      }
      t.Inverse();
      // Undoes the factor of n that the forward and inverse pair leaves on the samples.
      const double scale = 1.0 / t.size();
      for (int64_t j = 0; j < frames; ++j) {
        double sum = 0.0;
        for (int i = 0; i < frame; ++i) {
          const double y = t.time()[j * frame + i] * scale;
          sum += y * y;
        }
        power[b][j] += sum / frame;
      }
    }
  }
  // In dB, over the 40 dB under the band's loudest frame: below that a band is as good as silent,
  // and how silent makes no difference to what is heard.
  for (auto& band : power) {
    const double loudest = *std::max_element(band.begin(), band.end());
    // The floor is added, not clamped, so levels bend smoothly towards it. In mono with a loudest
    // power of 1, a silent frame gives -40 dB and the loudest stays within 0.001 dB of 0. The tiny
    // constant keeps the logarithm finite for a band that is silent throughout.
    for (double& p : band)
      p = 10.0 * std::log10(p / s.channels() + loudest / s.channels() * 1e-4 + kTiny);
  }
  return power;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  // Fewer than two points have no spread to compare.
  if (n < 2) return 0.0;
  double ma = 0.0, mb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  // A constant series has no variance, so the result is 0 instead of a division by zero. For 1, 2,
  // 3 against 2, 4, 6 the sums are 4, 2 and 8, and 4 / sqrt(16) = 1.
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

std::vector<double> SpectralFlux(const Sound& s) {
  constexpr int kFrame = 128;
  constexpr int kHop = 16;
  constexpr int kBins = kFrame / 2 + 1;
  Transform& t = TransformOf(kFrame);
  std::vector<float> window(kFrame);
  for (int i = 0; i < kFrame; ++i) {
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFrame));
  }
  // 160 samples give (160 - 128) / 16 + 1 = 3 frames. The short case needs its own test: for 120
  // samples the division truncates to 0 and would yield one frame that reads past the end.
  const int64_t frames = s.frames() < kFrame ? 0 : (s.frames() - kFrame) / kHop + 1;
  std::vector<double> flux(static_cast<size_t>(frames), 0.0);
  // One table reused for each channel; the loop below overwrites it completely before it is read.
  std::vector<double> level(static_cast<size_t>(frames) * kBins);
  for (const auto& row : s.ch) {
    double loudest = 0.0;
    for (int64_t f = 0; f < frames; ++f) {
      for (int i = 0; i < kFrame; ++i) t.time()[i] = row[f * kHop + i] * window[i];
      t.Forward();
      for (int k = 0; k < kBins; ++k) {
        const double p = static_cast<double>(t.freq()[k][0]) * t.freq()[k][0] +
                         static_cast<double>(t.freq()[k][1]) * t.freq()[k][1];
        level[f * kBins + k] = p;
        loudest = std::max(loudest, p);
      }
    }
    // Levels more than 100 dB under the channel's loudest bin count as that floor, so that the
    // rounding noise of near-silence makes no flux.
    const double floor = std::max(loudest * 1e-10, kTiny);
    for (double& p : level) p = 10.0 * std::log10(p + floor);
    // Frame 0 has nothing before it and keeps a flux of 0; the folding skips it for that reason.
    for (int64_t f = 1; f < frames; ++f) {
      double rise = 0.0;
      for (int k = 0; k < kBins; ++k) {
        // Falls in level are dropped, so a decay in one bin can't cancel an onset in another.
        rise += std::max(0.0, level[f * kBins + k] - level[(f - 1) * kBins + k]);
      }
      flux[f] += rise / s.channels();
    }
  }
  return flux;
}

double FoldedPeakDb(const std::vector<double>& flux, double period, int bins) {
  // Must match the hop and half the frame length in SpectralFlux, as they turn a frame index back
  // into the sample at the frame's centre.
  constexpr int kHop = 16;
  constexpr int kCentre = 64;
  std::vector<double> sum(bins, 0.0);
  std::vector<int64_t> count(bins, 0);
  double total = 0.0;
  for (size_t f = 1; f < flux.size(); ++f) {
    const double at = static_cast<double>(f) * kHop + kCentre;
    const double phase = std::fmod(at, period) / period;
    // With a period of 100 and 10 bins, frame 3 is centred at sample 112, phase 0.12, bin 1. The
    // cap guards against a phase that rounds up to the bin count.
    const int b = std::min(bins - 1, static_cast<int>(phase * bins));
    sum[b] += flux[f];
    ++count[b];
    total += flux[f];
  }
  // For an empty flux the subtraction wraps to a huge count, but the total is 0, so the mean is 0
  // and the function returns 0.
  const double mean = total / std::max<size_t>(1, flux.size() - 1);
  double loudest = 0.0;
  for (int b = 0; b < bins; ++b) {
    if (count[b] > 0) loudest = std::max(loudest, sum[b] / count[b]);
  }
  // Evenly filled bins with means 1, 1, 1 and 5 have an overall mean of 2, which gives 10
  // log10(2.5), about 4 dB. Even flux gives 0 dB.
  return mean > 0.0 ? 10.0 * std::log10(loudest / mean) : 0.0;
}

std::vector<double> PowerAbove(const Sound& s, double hz) {
  Transform& t = TransformOf(static_cast<int>(PowerOfTwoAtLeast(s.frames())));
  const int lo = static_cast<int>(std::ceil(hz * t.size() / s.rate));
  std::vector<double> power(static_cast<size_t>(s.frames()), 0.0);
  const double scale = 1.0 / t.size();
  for (const auto& row : s.ch) {
    t.Forward(row);
    // The cap keeps the loop inside the buffer when `hz` lies above half the rate; then all bins
    // go and the power is 0.
    for (int k = 0; k < std::min(lo, t.bins()); ++k) t.freq()[k][0] = t.freq()[k][1] = 0.0f;
    t.Inverse();
    for (int64_t i = 0; i < s.frames(); ++i) {
      const double y = t.time()[i] * scale;
      power[i] += y * y;
    }
  }
  return power;
}

Sound BandPass(const Sound& s, double low, double high) {
  Transform& t = TransformOf(static_cast<int>(PowerOfTwoAtLeast(s.frames())));
  const double bin_hz = static_cast<double>(s.rate) / t.size();
  Sound out;
  out.rate = s.rate;
  for (const auto& row : s.ch) {
    t.Forward(row);
    for (int k = 0; k < t.bins(); ++k) {
      // The low edge is kept and the high one dropped, so bands that adjoin split the spectrum
      // without overlap.
      if (k * bin_hz < low || k * bin_hz >= high) t.freq()[k][0] = t.freq()[k][1] = 0.0f;
    }
    t.Inverse();
    std::vector<float> kept(row.size());
    // The transform may be longer than the row; only the row's own length is copied, without the
    // padding.
    for (size_t i = 0; i < row.size(); ++i) kept[i] = t.time()[i] / static_cast<float>(t.size());
    out.ch.push_back(std::move(kept));
  }
  return out;
}

double WaveCorrelation(const std::vector<float>& a, const std::vector<float>& b) {
  return Correlation(std::vector<double>(a.begin(), a.end()),
                     std::vector<double>(b.begin(), b.end()));
}

namespace {

std::vector<float> MonoMix(const Sound& s) {
  std::vector<float> mix(static_cast<size_t>(s.frames()), 0.0f);
  for (const auto& row : s.ch) {
    for (size_t i = 0; i < mix.size(); ++i) mix[i] += row[i] / static_cast<float>(s.channels());
  }
  return mix;
}

}  // namespace

double Stoi(const Sound& clean, const Sound& processed) {
  const std::vector<float> x = MonoMix(clean), y = MonoMix(processed);
  // The sounds are compared sample for sample from their starts, so they must already be aligned
  // in time; the longer one's tail is ignored.
  const int64_t n = std::min(x.size(), y.size());
  // At 44100 Hz this is 1129 samples, with a hop of 564 and a transform of 4096.
  const int frame = static_cast<int>(std::lround(0.0256 * clean.rate));
  const int hop = frame / 2;
  const int size = static_cast<int>(PowerOfTwoAtLeast(2 * frame));
  Transform& t = TransformOf(size);
  std::vector<float> window(frame);
  for (int i = 0; i < frame; ++i) {
    // Offsetting by one keeps both end samples above zero, unlike the window in SpectralFlux,
    // which starts at 0.
    window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 1) / (frame + 1)));
  }
  // Frames kept: those within 40 dB of the clean sound's loudest.
  std::vector<int64_t> starts;
  std::vector<double> energy;
  for (int64_t f = 0; f + frame <= n; f += hop) {
    double e = 0.0;
    for (int i = 0; i < frame; ++i) e += static_cast<double>(x[f + i] * window[i]) * (x[f + i] * window[i]);
    starts.push_back(f);
    energy.push_back(e);
  }
  if (starts.empty()) return 0.0;
  const double loudest = *std::max_element(energy.begin(), energy.end());
  std::vector<int64_t> kept;
  for (size_t j = 0; j < starts.size(); ++j) {
    // Chosen on the clean sound alone and applied to both, so the frames stay paired. The strict
    // comparison keeps nothing of a silent clean sound, which then scores 0.
    if (energy[j] > loudest * 1e-4) kept.push_back(starts[j]);
  }
  constexpr int kBands = 15;
  const double bin_hz = static_cast<double>(clean.rate) / size;
  std::vector<int> lo(kBands), hi(kBands);
  for (int b = 0; b < kBands; ++b) {
    const double centre = 150.0 * std::pow(2.0, b / 3.0);
    // A sixth of an octave either side of the centre. At 44100 Hz the 150 Hz band runs from 133.6
    // to 168.4 Hz, bins 12 to 15, with `hi` exclusive.
    lo[b] = static_cast<int>(std::lround(centre * std::pow(2.0, -1.0 / 6.0) / bin_hz));
    hi[b] = static_cast<int>(std::lround(centre * std::pow(2.0, 1.0 / 6.0) / bin_hz));
  }
  // Band envelopes (amplitudes) of the kept frames, clean and processed.
  auto envelopes = [&](const std::vector<float>& signal) {
    std::vector<std::vector<double>> env(kBands, std::vector<double>(kept.size()));
    for (size_t j = 0; j < kept.size(); ++j) {
      // Clears the padding after the frame, where the shared buffer may hold another caller's
      // samples.
      std::fill(t.time(), t.time() + size, 0.0f);
      for (int i = 0; i < frame; ++i) t.time()[i] = signal[kept[j] + i] * window[i];
      t.Forward();
      for (int b = 0; b < kBands; ++b) {
        double sum = 0.0;
        for (int k = lo[b]; k < hi[b] && k < t.bins(); ++k) {
          sum += static_cast<double>(t.freq()[k][0]) * t.freq()[k][0] +
                 static_cast<double>(t.freq()[k][1]) * t.freq()[k][1];
        }
        env[b][j] = std::sqrt(sum);
      }
    }
    return env;
  };
  const auto ex = envelopes(x), ey = envelopes(y);
  constexpr int kSegment = 30;
  // About 5.62, so the processed envelope is capped at 6.62 times the clean one.
  const double clip = std::pow(10.0, 15.0 / 20.0);  // -15 dB signal to distortion
  double total = 0.0;
  int count = 0;
  // The segment slides by one kept frame: 40 kept frames give 11 segments, each scored in 15
  // bands, 165 correlations in all. Fewer than 30 kept frames give none, and the result is 0.
  for (size_t m = kSegment; m <= kept.size(); ++m) {
    for (int b = 0; b < kBands; ++b) {
      double xx = 0.0, yy = 0.0;
      for (size_t j = m - kSegment; j < m; ++j) {
        xx += ex[b][j] * ex[b][j];
        yy += ey[b][j] * ey[b][j];
      }
      // Brings the processed segment to the clean one's energy in this band, so a plain difference
      // in gain doesn't bring the cap into play.
      const double scale = yy > 0.0 ? std::sqrt(xx / yy) : 0.0;
      std::vector<double> a(kSegment), c(kSegment);
      for (int j = 0; j < kSegment; ++j) {
        a[j] = ex[b][m - kSegment + j];
        // The cap limits how far one badly distorted frame can pull the score: a scaled 9 against
        // a clean 1 becomes 6.62.
        c[j] = std::min(ey[b][m - kSegment + j] * scale, a[j] * (1.0 + clip));
      }
      total += Correlation(a, c);
      ++count;
    }
  }
  return count > 0 ? total / count : 0.0;
}

}  // namespace quality
