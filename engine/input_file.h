// The two sources: sound files of any kind libsndfile reads, read in blocks as floats.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/file_error.h"

namespace orvane::engine {

// A sound file of any kind libsndfile reads, open for reading, with at least one frame, one
// channel and a positive sample rate.
class InputFile {
 public:
  // Opens a file by path. Throws FileError, with libsndfile's reason where it gives one.
  static std::unique_ptr<InputFile> Open(const std::string& path);
  // Reads a file held in memory (the bytes must outlive the object); `name` is for messages.
  static std::unique_ptr<InputFile> FromMemory(const std::string& name, const void* data,
                                               size_t size);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& name() const { return name_; }
  int channels() const { return info_.channels; }
  int sample_rate() const { return info_.samplerate; }
  int64_t frames() const { return info_.frames; }
  // The frames the file's header gives: more than frames() where the file was cut short after
  // its header was written and libsndfile counts only the frames there are.
  int64_t declared_frames() const { return declared_frames_; }
  // The frames the file holds, when it holds fewer than its header gives (found when it was
  // opened, or when a read met its end early); -1 while none is known to be missing.
  int64_t held_frames_if_cut_short() const;

  // Reads up to `frames` interleaved frames, fewer only at the end. Throws FileError.
  int64_t Read(float* dst, int64_t frames);
  // The same into one row per channel: rows[c] receives channel c. Throws FileError.
  int64_t ReadPlanar(float* const* rows, int64_t frames);
  // Goes back to the first frame. Throws FileError.
  void Rewind();

 private:
  struct Memory {
    const unsigned char* data;
    sf_count_t size;
    sf_count_t position;
  };
  InputFile(std::string name, SNDFILE* file, const SF_INFO& info, std::unique_ptr<Memory> memory);
  static std::unique_ptr<InputFile> Checked(std::string name, SNDFILE* file, const SF_INFO& info,
                                            std::unique_ptr<Memory> memory);
  static SF_VIRTUAL_IO memory_io_;

  // Reads frames as libsndfile stores them: into pcm_ (16-bit files) or into `dst`, returning
  // the frames read. Throws FileError.
  int64_t ReadStored(float* dst, int64_t frames);

  std::string name_;
  SNDFILE* file_;
  SF_INFO info_;
  int64_t declared_frames_ = 0;
  int64_t position_ = 0;   // frames read since the start
  int64_t ended_at_ = -1;  // where a read met the file's end before its declared frames
  std::unique_ptr<Memory> memory_;
  // 16-bit files are read as they are stored and converted here, in one vector loop, which
  // costs a fraction of libsndfile's own conversion.
  const bool pcm16_;
  std::vector<short> pcm_;
  std::vector<float> interleaved_;  // other files' frames on their way to ReadPlanar's rows
};

// The largest magnitude a sample is read with (60 dB above full scale).
inline constexpr float kInputLimit = 1000.0f;

}  // namespace orvane::engine
