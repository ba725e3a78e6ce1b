/*
 * Knob positions become face offsets and engine parameters by pure arithmetic; only the chunk
 * length is bounded at both ends, so an arbitrary position needs WithinTravel first.
 */
#include "core/scales.h"

#include <algorithm>
#include <cmath>

namespace orvane {

Int16 WithinTravel(Int16 p) { return std::clamp<Int16>(p, 0, kKnobTravel); }

long RoundHalfEven(double x) {
  const double fl = std::floor(x);
  const double diff = x - fl;
  if (diff < 0.5) return static_cast<long>(fl);
  if (diff > 0.5) return static_cast<long>(fl) + 1;
  const long f = static_cast<long>(fl);
  return (f % 2 == 0) ? f : f + 1;
}

Int16 FaceOf(Int16 p) {
  const float q = static_cast<float>(p) / 16.0f;  // single precision
  return static_cast<Int16>(RoundHalfEven(q) * 32);
}

Int16 ChunkLengthOf(Int16 p) {
  const float q = static_cast<float>(p) / 200.0f;  // single precision
  static constexpr Int16 kLengths[] = {256, 512, 1024, 2048, 4096};
  // Ties go to the even index: 300 (1.5) and 500 (2.5) both give 1024.
  long c = RoundHalfEven(q);
  if (c < 0) c = 0;
  if (c > 4) c = 4;
  return kLengths[c];
}

Int16 ChunkOverlapOf(Int16 p) {
  return static_cast<Int16>(std::floor(static_cast<double>(p) / 1.5625));
}

Int16 BandCountOf(Int16 p) {
  long b = static_cast<long>(std::floor(static_cast<double>(p) / 6.25)) + 1;
  // Within the travel only its top needs this: 800 / 6.25 + 1 is 129.
  if (b > 128) b = 128;
  return static_cast<Int16>(b);
}

std::string ValueText(Int16 v) { return std::to_string(v); }

}  // namespace orvane
