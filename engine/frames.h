// Frames on their way between the files and the render: the blocks they move in, and where
// rendered frames go.
#pragma once

#include <cstdint>

namespace orvane::engine {

// Frames are read from the files in blocks of this many.
inline constexpr int kBlockFrames = 8192;

// Where rendered frames go.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Takes `frames` frames, rows[c] holding channel c, each sample within [-1, 1].
  virtual void Write(const float* const* rows, int64_t frames) = 0;
};

}  // namespace orvane::engine
