// The chunk lengths the engine takes and the Chunk Overlap it renders with for the overlap a
// command line asks for. Plain, self-contained C++ with no include of ours: the engine applies it
// to its command line, and the panel includes it to show the overlap the bundled engine will use.
#pragma once

#include <algorithm>

namespace orvane::engine {

// The chunk lengths the engine takes; it refuses any other.
inline constexpr int kMinChunkLength = 16;
inline constexpr int kMaxChunkLength = 65536;

// Chunks always cross-fade over at least this fraction of their length, and over at least
// kShortestCrossfade samples (as far as half the chunk allows): chunks that meet with a shorter
// crossfade (or none) and different band gains leave a click at every edge, and short chunks
// follow each other so fast that the clicks are a buzz at the chunk rate.
inline constexpr int kShortestCrossfadeDivisor = 16;
inline constexpr int kShortestCrossfade = 64;

// The longest overlap: half the chunk, so that the hop (length - overlap) is positive and at
// least as long as the overlap.
constexpr int LongestOverlap(int chunk_length) { return chunk_length / 2; }

// The shortest overlap: a sixteenth of the chunk or kShortestCrossfade samples, whichever is
// longer, but never more than half the chunk (and at least one sample).
constexpr int ShortestOverlap(int chunk_length) {
  return std::max(1,
                  std::min(LongestOverlap(chunk_length),
                           std::max(chunk_length / kShortestCrossfadeDivisor, kShortestCrossfade)));
}

// The overlap a render of chunk_length samples uses for the asked overlap (0 or more): limited
// to the longest, then raised to the shortest.
constexpr int OverlapUsed(int chunk_length, int overlap) {
  return std::max(std::min(overlap, LongestOverlap(chunk_length)), ShortestOverlap(chunk_length));
}

}  // namespace orvane::engine
