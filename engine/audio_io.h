// Reading the two sources and writing the output, in blocks, through libsndfile.
#pragma once

#include <samplerate.h>
#include <sndfile.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orvane::engine {

// A failure of one file, reported as "vocoder: <file>: <reason>".
class FileError : public std::runtime_error {
 public:
  FileError(std::string file, std::string reason);
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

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
  std::unique_ptr<Memory> memory_;
  // 16-bit files are read as they are stored and converted here, in one vector loop, which
  // costs a fraction of libsndfile's own conversion.
  const bool pcm16_;
  std::vector<short> pcm_;
  std::vector<float> interleaved_;  // other files' frames on their way to ReadPlanar's rows
};

// The largest magnitude a sample is read with (60 dB above full scale).
inline constexpr float kInputLimit = 1000.0f;

// Frames are read from the files in blocks of this many.
inline constexpr int kBlockFrames = 8192;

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
  std::vector<float> block_;  // interleaved frames of one block
  std::vector<float> mono_;   // that block mixed to mono
  int mono_size_ = 0;
  int mono_used_ = 0;
  bool file_ended_ = false;

  // Rate conversion, when the rates differ.
  SRC_STATE* converter_ = nullptr;
  std::vector<float> converted_;
  int converted_size_ = 0;
  int converted_used_ = 0;
  bool flushed_ = false;
  int64_t taken_ = 0;      // input samples given to the converter
  int64_t delivered_ = 0;  // converted samples handed out
};

// The carrier, repeating from its start for as long as it is read, one row per channel.
class CarrierStream {
 public:
  explicit CarrierStream(InputFile& file);
  // Writes exactly `frames` frames, rows[c] receiving channel c. Throws FileError.
  void Read(float* const* rows, int frames);

 private:
  float* Row(int c) { return block_.data() + static_cast<size_t>(c) * kBlockFrames; }

  InputFile& file_;
  const int channels_;
  // A carrier of at most one block is read once and kept here, channels_ rows of kBlockFrames;
  // a longer one is read straight into the caller's rows.
  std::vector<float> block_;
  std::vector<float*> rows_;  // where the next frames are read to
  int size_ = 0;              // frames in block_
  int used_ = 0;              // frames of block_ handed out since its start
};

// Where rendered frames go.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Takes `frames` frames, rows[c] holding channel c, each sample within [-1, 1].
  virtual void Write(const float* const* rows, int64_t frames) = 0;
};

// The output: 16-bit PCM WAV, written to a temporary file beside the target, which takes the
// target's place only when Commit is called. Until then (or if anything fails, or the program
// is interrupted), the target is left as it was and the temporary file is removed.
//
// Write converts the frames into blocks and a thread of the file's own hands the blocks to
// libsndfile and the file system, so the caller goes on while the kernel copies; a failure
// there is reported by the next Write or by Commit.
class OutputFile : public FrameSink {
 public:
  // Creates the temporary file. Throws FileError naming the output.
  OutputFile(const std::string& path, int channels, int sample_rate);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const float* const* rows, int64_t frames) override;
  // Completes the file and renames it over the target. Throws FileError.
  void Commit();

  const std::string& temp_path() const { return temp_path_; }

 private:
  // Blocks of converted frames: one being filled, the others waiting for the file or free.
  static constexpr int kBlocks = 4;
  std::vector<short>& Block(int64_t n) { return blocks_[static_cast<size_t>(n % kBlocks)]; }
  // Hands the filling block (pending_ frames) to the file's thread and waits for a free one.
  void Submit();
  // The file's thread: writes submitted blocks in order until told to stop.
  void WriteBlocks();
  // Stops the file's thread once it has written what it was given.
  void StopWriting();
  [[noreturn]] void Fail(const std::string& reason);

  std::string path_;
  std::string temp_path_;
  SNDFILE* file_ = nullptr;
  const int channels_;
  int fd_ = -1;           // the temporary file, owned by file_
  int64_t unsynced_ = 0;  // bytes written since writeback was last started (file's thread)
  bool committed_ = false;

  std::vector<std::vector<short>> blocks_;
  int64_t pending_ = 0;  // frames in the filling block
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t submitted_ = 0;        // blocks [0, submitted_) have been handed over
  int64_t written_ = 0;          // blocks [0, written_) are in the file
  std::vector<int64_t> frames_;  // per block: the frames it holds
  bool stopping_ = false;        // no block will follow
  std::string error_;            // why writing failed, once it has
};

// Converts one sample in [-1, 1] to 16 bits: rounded to the nearest step, clipped at the ends.
short ToPcm16(float v);

// Removes the temporary output file of a run when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends it.
void RemoveTemporaryOnSignals();

}  // namespace orvane::engine
