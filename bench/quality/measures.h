// The sound figures of bench/quality, as plain functions on whole sounds. Every definition is
// spelled out in README.md beside this file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quality {

// A whole sound file, one row of samples (full scale = 1) per channel.
struct Sound {
  int rate = 0;
  std::vector<std::vector<float>> ch;
  int channels() const { return static_cast<int>(ch.size()); }
  int64_t frames() const { return ch.empty() ? 0 : static_cast<int64_t>(ch[0].size()); }
};

// Reads any file libsndfile reads; throws std::runtime_error when it cannot.
Sound ReadSound(const std::string& path);
// Writes 16-bit PCM WAV; throws std::runtime_error when it cannot.
void WriteSound(const std::string& path, const Sound& s);

// 20 log10 / 10 log10 with a floor far below anything audible, so silence stays finite.
double AmplitudeDb(double amplitude);
double PowerDb(double power);

// RMS over all samples of all channels (channel `only` alone when >= 0).
double Rms(const Sound& s, int only = -1);
// The largest |sample| of a channel (of all channels when `only` < 0).
double Peak(const Sound& s, int only = -1);
// Samples at full scale as 16-bit PCM holds it: 32767 or -32768.
int64_t FullScaleSamples(const Sound& s);
// The largest |mean| of a channel.
double WorstDc(const Sound& s);
// The largest difference between two sounds of the same shape, in 16-bit steps.
double MaxDifferenceLsb(const Sound& a, const Sound& b);

// The long-term power spectrum (|X|^2 of one transform of the whole file, zero-padded to a power
// of two of at least `size` samples), summed over the channels. Bin k is k * rate / n Hz, where
// n = 2 * (result.size() - 1).
std::vector<double> LongTermSpectrum(const Sound& s, int64_t size);
// The sum of `spectrum`'s bins whose frequency lies in [low, high).
double BandPower(const std::vector<double>& spectrum, int rate, double low, double high);

// Levels in dB of a long-term spectrum in windows `width_octaves` wide (1: one octave, 1/3: a
// third octave) centred on the third-octave frequencies 1000 * 2^(k/3), from the one nearest
// `lowest_hz` to the one nearest `highest_hz`.
struct Window {
  double hz;
  double db;
};
std::vector<Window> WindowLevels(const std::vector<double>& spectrum, int rate, double lowest_hz,
                                 double highest_hz, double width_octaves);
double Median(std::vector<double> v);

// Power per 10 ms frame (mean square over the frame, summed over the channels).
std::vector<double> FramePower(const Sound& s, int frame);

// Band envelopes: the sound split by one transform of the whole file into bands with edges
// `edges_hz` (brick-wall), each band's mean power per `frame` samples over all channels, in dB
// above a floor 40 dB under the band's loudest frame.
std::vector<std::vector<double>> BandEnvelopes(const Sound& s, const std::vector<double>& edges_hz,
                                               int frame);
// Pearson's correlation of two series over their common length.
double Correlation(const std::vector<double>& a, const std::vector<double>& b);

// Positive log-spectral flux per frame: 128-sample Hann frames every 16 samples, the sum over the
// bins of each rise in dB from the frame before, averaged over the channels.
std::vector<double> SpectralFlux(const Sound& s);
// The flux folded at `period` samples into `bins` phase bins: the loudest bin's mean over the
// mean of all, in dB.
double FoldedPeakDb(const std::vector<double>& flux, double period, int bins);

// The sound kept to the frequencies above `hz` (one transform of the whole file), as power per
// sample summed over the channels.
std::vector<double> PowerAbove(const Sound& s, double hz);

// The sound kept to [low, high) Hz (brick-wall, one transform of the whole file per channel).
Sound BandPass(const Sound& s, double low, double high);
// Pearson's correlation of two rows of samples over their common length.
double WaveCorrelation(const std::vector<float>& a, const std::vector<float>& b);

// Short-time objective intelligibility of `processed` against `clean` (mono mixes of both), as
// Taal et al. (2011) define it, with its geometry kept in time and frequency at the sounds' own
// rate: 25.6 ms Hann frames half overlapping, 15 third-octave bands from 150 Hz, 384 ms
// segments, clipping at -15 dB, frames more than 40 dB under the clean sound's loudest left out.
double Stoi(const Sound& clean, const Sound& processed);

}  // namespace quality
