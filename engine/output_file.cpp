#include "engine/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <system_error>

#include "engine/arguments.h"
#include "engine/output_format.h"
#include "engine/pcm.h"
#include "engine/texts.h"
#include "engine/threads.h"

namespace orvane::engine {

namespace {

// Writeback of the output is started after every this many bytes.
constexpr int64_t kWritebackBytes = 1 << 20;

// The named temporary output of this run, for the signal handler; null when there is none (an
// unnamed one goes with the process by itself).
const char* volatile g_temporary = nullptr;

void RemoveTemporaryAndDie(int sig) {
  RemoveTemporary();
  signal(sig, SIG_DFL);
  raise(sig);
}

// A segmentation fault or bus error while memory has run out is a library's unchecked failed
// allocation (libvorbis's encoder and libFLAC's seek use the null pointer a failed one gave),
// and the run ends as one short of memory does; any other is a crash.
void MemoryFaultOrDie(int sig) {
  if (MemoryRanOut()) EndOutOfMemory();
  RemoveTemporaryAndDie(sig);
}

// Signals that end the process from inside it: a fault, an abort. They come to the thread that
// caused them, whichever it is.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void RemoveTemporary() {
  const char* path = g_temporary;
  if (path != nullptr) unlink(path);
}

[[noreturn]] void EndRunSaying(const char* line, size_t length) {
  // One thread ends the run; another that ends it too (a fault in a library's thread while the
  // main thread reports its failure) waits for the end, so that neither line is lost to the
  // other's /dev/null nor cut off by the other's exit.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  RemoveTemporary();
  // The reason is the last line: what other threads (or a library in them: libmpg123 speaks for
  // itself) would still write goes to /dev/null.
  const int reason_fd = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (reason_fd >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  [[maybe_unused]] const ssize_t written =
      write(reason_fd >= 0 ? reason_fd : STDERR_FILENO, line, length);
  _exit(kExitFailed);
}

[[noreturn]] void EndOutOfMemory() {
  // Nothing is allocated: the line is put together on the stack.
  char text[128];
  size_t length = 0;
  for (const char* piece : {ProgramName(), ": ", texts::kEngineOutOfMemory, "\n"}) {
    const size_t n = std::min(std::strlen(piece), sizeof text - length);
    std::memcpy(text + length, piece, n);
    length += n;
  }
  EndRunSaying(text, length);
}

void RemoveTemporaryOnSignals() {
  const sigset_t& handled = HandledSignals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&handled, sig) == 1) Handle(sig, RemoveTemporaryAndDie);
  }
  for (int sig : kFaultSignals) {
#ifndef __SANITIZE_ADDRESS__
    if (sig == SIGSEGV || sig == SIGBUS) {
      Handle(sig, MemoryFaultOrDie);
      continue;
    }
#else
    // AddressSanitizer's own report of a fault is worth more than anything said here.
    if (sig == SIGSEGV || sig == SIGBUS) continue;
#endif
    Handle(sig, RemoveTemporaryAndDie);
  }
  // A closed standard error (the panel that started the run has gone) must not end the render.
  signal(SIGPIPE, SIG_IGN);
  // A file size limit (ulimit -f) is a write that fails, reported as one.
  signal(SIGXFSZ, SIG_IGN);
}

OutputFile::OutputFile(const std::string& path, int channels, int sample_rate,
                       int64_t expected_frames)
    : path_(path),
      // A link at the path is followed, and the file it names keeps its permissions; the file
      // is not flushed to disk before the rename (the kernel writes it back as it goes).
      temporary_(
          path, std::string(texts::kEngineTempPrefix) + "XXXXXX",
          files::ReplaceRegularRules{
              {.follow_links = true, .keep_permissions = true, .sync = false, .unnamed = true},
              texts::kEngineNotRegular}),
      channels_(channels),
      blocks_(kBlocks, std::vector<short>(static_cast<size_t>(kBlockFrames) * channels)),
      frames_(kBlocks, 0) {
  {
    SignalsHeld held;
    const Status created = temporary_.Create();
    if (!created.ok()) throw FileError(path_, created.reason());
    // A named file (the file system has no unnamed ones) is removed by whatever signal ends
    // the run, faults included, as far as a signal can be caught.
    if (!temporary_.temp_path().empty()) g_temporary = temporary_.temp_path().c_str();
  }
  // The format is the one the written file's name asks for: a link's own name does not count.
  const std::string& written = temporary_.target();
  const int format = OutputFormatFor(written, channels, expected_frames);
  if (const std::string refused = FormatRefusal(format, channels, sample_rate, expected_frames);
      !refused.empty()) {
    Fail(refused);
  }
  most_frames_ = MostSampleBytes(format) / (2 * static_cast<int64_t>(channels));

  SF_INFO info = {};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = format;
  fd_ = temporary_.fd();
  file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) Fail(LibraryReason(sf_strerror(nullptr)), sf_error(nullptr));
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 && ExtensionOf(written) != "rf64") {
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  }
  try {
    writer_.Start([this] { WriteBlocks(); });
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

void OutputFile::Fail(const std::string& reason, int sndfile_error) {
  StopWriting();
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  temporary_.Discard();
  g_temporary = nullptr;
  ThrowIfSndfileOutOfMemory(sndfile_error);
  throw FileError(path_, reason);
}

void OutputFile::Write(const float* const* rows, int64_t frames) {
  // A source longer than it said it was must not wrap a 32-bit header.
  if (most_frames_ > 0 && frames > most_frames_ - frames_written_) Fail(texts::kEngineFormatTooLarge);
  frames_written_ += frames;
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  writer_.Wait();
}

void OutputFile::Commit() {
  if (pending_ > 0) Submit();
  StopWriting();
  if (!error_.empty()) Fail(error_);
  const int error = sf_close(file_);
  file_ = nullptr;
  if (error != 0) Fail(texts::kEngineWriteFailed + LibraryReason(sf_error_number(error)), error);
  if (const Status done = temporary_.Commit(); !done.ok()) Fail(done.reason());
  committed_ = true;
  g_temporary = nullptr;
}

}  // namespace orvane::engine
