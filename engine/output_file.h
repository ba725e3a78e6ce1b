// The output file: 16-bit PCM, complete before it takes the target's place.
#pragma once

#include <sndfile.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file_error.h"
#include "engine/frames.h"
#include "engine/threads.h"
#include "files/whole_file.h"

namespace orvane::engine {

// The output: 16-bit PCM WAV, written to a temporary file beside the target, which takes the
// target's place only when Commit is called. Until then (or if anything fails, or the program
// is interrupted), the target is left as it was and the temporary file is removed.
//
// Write converts the frames into blocks and a thread of the file's own hands the blocks to
// libsndfile and the file system, so the caller goes on while the kernel copies; a failure
// there is reported by the next Write or by Commit.
class OutputFile : public FrameSink {
 public:
  // Checks the output's place and creates the new file there, in the format the written file's
  // name asks for (a link is followed: see OutputFormatFor; `expected_frames` is how long the
  // output is expected to be), and refuses a format that cannot hold it (FormatRefusal). Throws
  // FileError naming the output.
  OutputFile(const std::string& path, int channels, int sample_rate, int64_t expected_frames);
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const float* const* rows, int64_t frames) override;
  // Completes the file and renames it over the target. Throws FileError.
  void Commit();

  const std::string& temp_path() const { return temporary_.temp_path(); }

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
  // Removes what was made and throws FileError with `reason`, or std::bad_alloc when
  // libsndfile's `sndfile_error` says an allocation failed.
  [[noreturn]] void Fail(const std::string& reason, int sndfile_error = 0);

  std::string path_;
  files::PendingFile temporary_;  // the temporary file
  SNDFILE* file_ = nullptr;       // writing to it
  const int channels_;
  int fd_ = -1;           // the temporary file's descriptor
  int64_t unsynced_ = 0;  // bytes written since writeback was last started (file's thread)
  bool committed_ = false;
  int64_t most_frames_ = 0;     // the most frames the format holds; 0: no bound
  int64_t frames_written_ = 0;  // frames given to Write so far

  std::vector<std::vector<short>> blocks_;
  int64_t pending_ = 0;  // frames in the filling block
  Crew writer_;          // the file's thread
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t submitted_ = 0;        // blocks [0, submitted_) have been handed over
  int64_t written_ = 0;          // blocks [0, written_) are in the file
  std::vector<int64_t> frames_;  // per block: the frames it holds
  bool stopping_ = false;        // no block will follow
  std::string error_;            // why writing failed, once it has
};

// Has the handled signals (HandledSignals) and the faults remove a named temporary output before
// they end the run, has a fault that comes when memory has run out end the run as out of memory
// (EndOutOfMemory), and ignores SIGPIPE (a closed standard error) and SIGXFSZ (a size limit,
// which then fails the write instead).
void RemoveTemporaryOnSignals();

// Ends the run at once: removes the named temporary output, writes `line` (`length` bytes, a
// newline at its end) as the last line of standard error, and exits with status 1. Of threads
// that end the run at the same time, the first one's line is written and the others wait for
// the end. Allocates nothing; safe in a signal handler.
[[noreturn]] void EndRunSaying(const char* line, size_t length);

// Ends the run at once as out of memory (EndRunSaying "vocoder: out of memory"). Allocates
// nothing; safe in a signal handler.
[[noreturn]] void EndOutOfMemory();

// Removes the run's named temporary output, if there is one. Safe in a signal handler.
void RemoveTemporary();

}  // namespace orvane::engine
