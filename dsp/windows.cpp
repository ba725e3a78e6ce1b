#include "dsp/windows.h"

#include <cmath>
#include <numbers>

namespace orvane::dsp {

namespace {

// The rise at sample j of the overlap, as an angle from just above 0 to just below pi/2,
// sampled at the middle of each sample so that rise(j) and rise(overlap - 1 - j) are
// complementary angles.
double Angle(int j, int overlap) { return std::numbers::pi / 2.0 * (j + 0.5) / overlap; }

}  // namespace

std::vector<float> Crossfade(int length, int overlap) {
  std::vector<float> w(length, 1.0f);
  for (int j = 0; j < overlap; ++j) {
    const double s = std::sin(Angle(j, overlap));
    w[j] = static_cast<float>(s * s);
    w[length - overlap + j] = static_cast<float>(1.0 - s * s);
  }
  return w;
}

std::vector<float> RootCrossfade(int length, int overlap) {
  std::vector<float> w(length, 1.0f);
  for (int j = 0; j < overlap; ++j) {
    w[j] = static_cast<float>(std::sin(Angle(j, overlap)));
    w[length - overlap + j] = static_cast<float>(std::cos(Angle(j, overlap)));
  }
  return w;
}

}  // namespace orvane::dsp
