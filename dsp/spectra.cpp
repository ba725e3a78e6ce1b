#include "dsp/spectra.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::dsp {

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
  int k = 1;
#if defined(__SSE2__)
  // Four bins at a time, the same arithmetic as below: the compiler runs the loop below one value
  // at a time, its neighbours being two floats apart.
  const __m128 c = _mm_set1_ps(centre), s = _mm_set1_ps(side);
  for (; k + 4 <= bins - 1; k += 4) {
    const float* at = v + 2 * k;
    const __m128 a = _mm_sub_ps(_mm_mul_ps(c, _mm_loadu_ps(at)),
                                _mm_mul_ps(s, _mm_add_ps(_mm_loadu_ps(at - 2), _mm_loadu_ps(at + 2))));
    const __m128 b = _mm_sub_ps(_mm_mul_ps(c, _mm_loadu_ps(at + 4)),
                                _mm_mul_ps(s, _mm_add_ps(_mm_loadu_ps(at + 2), _mm_loadu_ps(at + 6))));
    const __m128 aa = _mm_mul_ps(a, a), bb = _mm_mul_ps(b, b);
    _mm_storeu_ps(power + k, _mm_add_ps(_mm_shuffle_ps(aa, bb, _MM_SHUFFLE(2, 0, 2, 0)),
                                        _mm_shuffle_ps(aa, bb, _MM_SHUFFLE(3, 1, 3, 1))));
  }
#endif
  for (; k < bins - 1; ++k) {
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

int FirstMeasured(const std::vector<int>& edges, int band) {
  return band == 0 && edges[1] > 1 ? 1 : edges[band];
}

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

namespace {

template <int N>
void BandSumsOf(const float* const* powers, const std::vector<int>& edges,
                double* const* energies) {
  const int bands = static_cast<int>(edges.size()) - 1;
  for (int b = 0; b < bands; ++b) {
    float sums[N] = {};
    for (int k = FirstMeasured(edges, b); k < edges[b + 1]; ++k) {
      for (int i = 0; i < N; ++i) sums[i] += powers[i][k];
    }
    for (int i = 0; i < N; ++i) energies[i][b] = sums[i];
  }
}

}  // namespace

void BandSums(const float* const* powers, int count, const std::vector<int>& edges,
              double* const* energies) {
  for (; count >= 4; count -= 4, powers += 4, energies += 4) BandSumsOf<4>(powers, edges, energies);
  if (count == 3) BandSumsOf<3>(powers, edges, energies);
  if (count == 2) BandSumsOf<2>(powers, edges, energies);
  if (count == 1) BandSumsOf<1>(powers, edges, energies);
}

}  // namespace orvane::dsp
