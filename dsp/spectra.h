// Measures of a chunk's spectrum that the vocoder's gains are made from: power per bin (plain or
// through a raised cosine), energy per band, and how noise-like a stretch of it is.
#pragma once

#include <fftw3.h>

#include <vector>

namespace orvane::dsp {

// Noise is told from tone by the flatness of the modulator's power (the geometric mean over the
// mean, about 0.56 for noise) over stretches of kFlatnessBins bins, short enough that the slope
// of a hiss's spectrum across a wide band does not count: kTonal or less is a tone, kNoisy or
// more noise, and in between a part of what is missing is made up.
inline constexpr int kFlatnessBins = 8;
inline constexpr double kTonal = 0.25;
inline constexpr double kNoisy = 0.5;

// The power spectrum (length / 2 + 1 bins) of a chunk whose spectrum is `x`, seen through the
// raised cosine 1 - depth / 2 - depth / 2 cos(2 pi j / length) (a Hann window at depth 1, no
// window at 0).
void CentredPower(const fftwf_complex* x, int length, float depth, float* power);

// The power of each of `bins` bins of a spectrum.
void Power(const fftwf_complex* x, int bins, float* power);

// The first bin of band `band` that its energy is measured over: band 0 leaves out bin 0 (DC)
// unless that is all it holds.
int FirstMeasured(const std::vector<int>& edges, int band);

// Sums each of `count` power spectra over each band, powers[i] into energies[i][b], from the
// band's FirstMeasured bin, each band's bins added in order as floats. The spectra are summed
// side by side: one spectrum's sums are a chain of dependent additions, several are independent
// chains the processor runs at once, so several cost about what one does.
void BandSums(const float* const* powers, int count, const std::vector<int>& edges,
              double* const* energies);

// How noise-like a stretch of a power spectrum, bins [first, end), is: 0 for a tone (or fewer than
// two bins), 1 for noise, from the flatness of its power (geometric over arithmetic mean).
double Noisiness(const float* power, int first, int end);

}  // namespace orvane::dsp
