// The two sources as the render reads them: the modulator as one mono signal at the carrier's
// rate, the carrier repeating for as long as it is read.
#pragma once

#include <soxr.h>

#include <cstdint>
#include <vector>

#include "engine/frames.h"
#include "engine/input_file.h"

namespace orvane::engine {

// How many samples a modulator should give at `sample_rate`, from its header. A pipe gives no
// length (libsndfile says SF_COUNT_MAX): no more than 1e18 is expected.
int64_t ExpectedFrames(const InputFile& modulator, int sample_rate);

// The modulator as a mono signal at the carrier's sample rate.
class ModulatorStream {
 public:
  // Throws FileError when the two rates are too far apart to convert.
  ModulatorStream(InputFile& file, int sample_rate);
  ~ModulatorStream();
  ModulatorStream(const ModulatorStream&) = delete;
  ModulatorStream& operator=(const ModulatorStream&) = delete;

  // Writes up to `count` samples; fewer only when the modulator has ended.
  int Read(float* dst, int count);
  // How many samples the whole modulator should give, from its header.
  int64_t expected() const { return expected_; }

 private:
  // Reads and mixes the next block of the file into mono_; false at its end.
  bool FillMono();
  int ReadConverted(float* dst, int count);

  InputFile& file_;
  const int channels_;
  const double ratio_;  // output rate / input rate
  const int64_t expected_;
  // Frames read at once: a block, or the whole of a shorter file, so that a short file takes
  // no more memory than it needs.
  const int block_frames_;
  std::vector<float> block_;  // interleaved frames of one block
  std::vector<float> mono_;   // that block mixed to mono
  int mono_size_ = 0;
  int mono_used_ = 0;
  bool file_ended_ = false;

  // Rate conversion, when the rates differ.
  soxr_t converter_ = nullptr;
  std::vector<float> converted_;
  int converted_size_ = 0;
  int converted_used_ = 0;
  bool flushed_ = false;
  int64_t taken_ = 0;      // input samples given to the converter
  int64_t delivered_ = 0;  // converted samples handed out
};

// The carrier, repeating from its start for as long as it is read, one row per channel. Where
// it repeats, its end cross-fades into its start over kLoopCrossfade seconds (at most a quarter
// of the carrier), so the loop has no step: every pass after the first starts where the
// crossfade left off. A pass that no further pass follows ends as the file does.
inline constexpr double kLoopCrossfade = 0.01;

class CarrierStream {
 public:
  // `needed` is how many frames will be read in all (as near as is known beforehand).
  CarrierStream(InputFile& file, int64_t needed);
  // Writes exactly `frames` frames, rows[c] receiving channel c. Throws FileError.
  void Read(float* const* rows, int frames);

 private:
  float* Row(int c) { return block_.data() + static_cast<size_t>(c) * stride_; }
  // Reads `frames` frames of the current pass (fewer at the file's real end) to rows[c] + at;
  // returns the frames read.
  int ReadPass(float* const* rows, int at, int frames);
  // Goes back to the start for the next pass, past the frames the crossfade used.
  void NextPass();

  InputFile& file_;
  const int channels_;
  const int64_t needed_;
  // A carrier of at most one block is read once and kept here, channels_ rows of as many frames
  // as its header says (stride_); a longer one is read straight into the caller's rows.
  int64_t stride_ = 0;
  std::vector<float> block_;
  std::vector<float*> rows_;  // where the next frames are read to
  int64_t length_ = 0;        // frames in the carrier
  int fade_ = 0;              // frames of the crossfade
  std::vector<float> head_;   // the carrier's first fade_ frames, channels_ rows
  std::vector<float> skip_;   // room for the frames a pass after the first skips
  int64_t position_ = 0;      // frames into the carrier of the next frame read
  int64_t delivered_ = 0;     // frames handed out
  int64_t pass_start_ = 0;    // delivered_ where the current pass began, less its skipped frames
};

}  // namespace orvane::engine
