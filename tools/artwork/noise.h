// Deterministic noise for the artwork: integer hashing, value noise and fractal sums. The numbers
// are the same on every machine and compiler (std::*_distribution makes no such promise), so
// drawing the artwork twice gives identical files.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvane::artwork {

// A 32-bit integer finaliser (the "lowbias32" constants): every input bit reaches every output bit.
constexpr uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

constexpr uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  return Mix(static_cast<uint32_t>(x) * 0x9e3779b1U ^
             Mix(static_cast<uint32_t>(y) + seed * 0x85ebca6bU));
}

// A number in [0, 1) for a lattice point.
constexpr double Unit(int32_t x, int32_t y, uint32_t seed) {
  return Hash(x, y, seed) * (1.0 / 4294967296.0);
}

// A number in [-1, 1) for a lattice point.
constexpr double Signed(int32_t x, int32_t y, uint32_t seed) {
  return 2.0 * Unit(x, y, seed) - 1.0;
}

constexpr double SmoothStep(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise in [-1, 1]: lattice values blended with a smooth step. At an integer y it is a
// one-dimensional noise along x, which is what the brushed grain's rows use.
inline double ValueNoise(double x, double y, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  const double tx = SmoothStep(x - fx), ty = SmoothStep(y - fy);
  const double a = Signed(ix, iy, seed), b = Signed(ix + 1, iy, seed);
  const double c = Signed(ix, iy + 1, seed), d = Signed(ix + 1, iy + 1, seed);
  const double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

// Fractal sum of value noise: octaves at doubling frequency and halving weight, in [-1, 1].
inline double Fbm(double x, double y, uint32_t seed, int octaves) {
  double sum = 0.0, weight = 1.0, total = 0.0;
  for (int i = 0; i < octaves; ++i) {
    sum += weight * ValueNoise(x, y, seed + static_cast<uint32_t>(i) * 131U);
    total += weight;
    weight *= 0.5;
    x = x * 2.0 + 17.13;
    y = y * 2.0 - 9.71;
  }
  return sum / total;
}

}  // namespace orvane::artwork
