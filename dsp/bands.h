// Bands on a logarithmic frequency scale over the bins of one chunk's spectrum.
#pragma once

#include <vector>

namespace orvane::dsp {

// The lowest band edge above DC, in Hz; band 0 holds everything below the first edge.
inline constexpr double kLowestEdgeHz = 80.0;

// The ear's critical bandwidth at `hz` (equivalent rectangular bandwidth, in Hz). No band is
// narrower than this where the logarithmic spacing would make it so: a narrower band resolves
// nothing the ear hears, and its energy swings from chunk to chunk with the phase of whatever
// falls between its bins, and so would its gain.
double CriticalBandwidth(double hz);

// Splits `bins` frequency bins (0 .. bins-1, bin k at k * sample_rate / chunk_length Hz) into
// `bands` contiguous bands. Band 0 reaches from DC to kLowestEdgeHz and the other bands share
// the octaves from there to the Nyquist frequency evenly, except that a band is at least the
// critical bandwidth at its lower edge wide, in whole bins (as far as bins / bands per band
// allows): where it is held wider, the logarithmic spacing goes on above it. Every band holds at
// least one bin. Returns bands + 1 edges: band b covers bins [edges[b], edges[b + 1]); edges[0] is
// 0 and edges[bands] is bins. `bands` must be from 1 to `bins`.
std::vector<int> BandEdges(int bins, int bands, int chunk_length, double sample_rate);

}  // namespace orvane::dsp
