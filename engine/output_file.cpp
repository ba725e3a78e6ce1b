#include "engine/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <system_error>

#include "engine/pcm.h"
#include "engine/texts.h"

namespace orvane::engine {

namespace {

// Writeback of the output is started after every this many bytes.
constexpr int64_t kWritebackBytes = 1 << 20;

// The temporary output of this run, for the signal handler; null when there is none.
const char* volatile g_temporary = nullptr;

void RemoveTemporaryAndDie(int sig) {
  const char* path = g_temporary;
  if (path != nullptr) unlink(path);
  signal(sig, SIG_DFL);
  raise(sig);
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the cleanup signals for as long as it lives, so a temporary file is never created
// without the handler knowing about it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

void RemoveTemporaryOnSignals() {
  struct sigaction sa = {};
  sa.sa_handler = RemoveTemporaryAndDie;
  sigemptyset(&sa.sa_mask);
  for (int sig : kCleanupSignals) sigaction(sig, &sa, nullptr);
  // A closed standard error (the panel that started the run has gone) must not end the render.
  signal(SIGPIPE, SIG_IGN);
}

OutputFile::OutputFile(const std::string& path, int channels, int sample_rate)
    : path_(path),
      // The output gets the permissions of any new file; a link at the path is replaced, and
      // the file is not flushed to disk before the rename (the kernel writes it back as it goes).
      temporary_(path, std::string(texts::kEngineTempPrefix) + "XXXXXX",
                 {.follow_links = false, .keep_permissions = false, .sync = false}),
      channels_(channels),
      blocks_(kBlocks, std::vector<short>(static_cast<size_t>(kBlockFrames) * channels)),
      frames_(kBlocks, 0) {
  {
    SignalsHeld held;
    const Status created = temporary_.Create();
    if (!created.ok()) throw FileError(path_, created.reason());
    g_temporary = temporary_.temp_path().c_str();
  }

  SF_INFO info = {};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  fd_ = temporary_.fd();
  file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) Fail(LibraryReason(sf_strerror(nullptr)));
  try {
    writer_ = std::thread([this] { WriteBlocks(); });
  } catch (const std::system_error& e) {
    Fail(texts::kEngineNoThread + e.code().message());
  }
}

OutputFile::~OutputFile() {
  StopWriting();
  if (file_ != nullptr) sf_close(file_);
  if (!committed_) {
    temporary_.Discard();
    g_temporary = nullptr;
  }
}

void OutputFile::Fail(const std::string& reason) {
  StopWriting();
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  temporary_.Discard();
  g_temporary = nullptr;
  throw FileError(path_, reason);
}

void OutputFile::Write(const float* const* rows, int64_t frames) {
  const int64_t capacity = kBlockFrames;
  int64_t done = 0;
  while (done < frames) {
    const int64_t n = std::min(frames - done, capacity - pending_);
    RowsToPcm16(rows, done, n, channels_, Block(submitted_).data() + pending_ * channels_);
    pending_ += n;
    done += n;
    if (pending_ == capacity) Submit();
  }
}

void OutputFile::Submit() {
  std::unique_lock<std::mutex> lock(mutex_);
  frames_[static_cast<size_t>(submitted_ % kBlocks)] = pending_;
  ++submitted_;
  pending_ = 0;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !error_.empty() || submitted_ - written_ < kBlocks; });
  if (!error_.empty()) {
    const std::string reason = error_;
    lock.unlock();
    Fail(reason);
  }
}

void OutputFile::WriteBlocks() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || written_ < submitted_; });
    if (written_ == submitted_) return;  // stopping, and everything has been written
    const int64_t n = written_;
    const sf_count_t frames = frames_[static_cast<size_t>(n % kBlocks)];
    lock.unlock();
    const bool ok = sf_writef_short(file_, Block(n).data(), frames) == frames;
    const std::string reason =
        ok ? "" : texts::kEngineWriteFailed + LibraryReason(sf_strerror(file_));
    if (ok) {
      // Starts writing the data out as it comes, instead of leaving all of it to the rename at
      // the end (where the file system would allocate and flush the whole file at once). It
      // does not wait for the disk.
      unsynced_ += frames * channels_ * static_cast<int64_t>(sizeof(short));
      if (unsynced_ >= kWritebackBytes) {
        sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        unsynced_ = 0;
      }
    }
    lock.lock();
    if (!ok) {
      error_ = reason;
      changed_.notify_all();
      return;
    }
    ++written_;
    changed_.notify_all();
  }
}

void OutputFile::StopWriting() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  writer_.join();
}

void OutputFile::Commit() {
  if (pending_ > 0) Submit();
  StopWriting();
  if (!error_.empty()) Fail(error_);
  const int error = sf_close(file_);
  file_ = nullptr;
  if (error != 0) Fail(texts::kEngineWriteFailed + LibraryReason(sf_error_number(error)));
  if (const Status done = temporary_.Commit(); !done.ok()) Fail(done.reason());
  committed_ = true;
  g_temporary = nullptr;
}

}  // namespace orvane::engine
