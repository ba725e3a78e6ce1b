#include "engine/input_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "engine/file_error.h"
#include "engine/pcm.h"
#include "engine/texts.h"
#include "files/status.h"

namespace orvane::engine {

namespace {

// libsndfile's failure on `file` (null for an open that failed) as the reason, after `prefix`;
// running out of memory is reported as such.
[[noreturn]] void SndfileFailed(const std::string& name, SNDFILE* file, const std::string& prefix) {
  // The memory check comes first: it throws std::bad_alloc, so the file is not blamed for a lack
  // of memory.
  ThrowIfSndfileOutOfMemory(sf_error(file));
  throw FileError(name, prefix + LibraryReason(sf_strerror(file)));
}

}  // namespace

// The callbacks stand in the order of libsndfile's struct: length, seek, read, write, tell. `user`
// is the Memory handed to sf_open_virtual.
SF_VIRTUAL_IO InputFile::memory_io_ = {
    [](void* user) -> sf_count_t { return static_cast<Memory*>(user)->size; },
    [](sf_count_t offset, int whence, void* user) -> sf_count_t {
      Memory* m = static_cast<Memory*>(user);
      sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
      const sf_count_t target = base + offset;
      // A target before the start fails and leaves the position as it was; one past the end is
      // accepted.
      if (target < 0) return -1;
      m->position = target;
      return target;
    },
    [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
      Memory* m = static_cast<Memory*>(user);
      // After a seek past the end, say to 120 in 100 bytes, this is max(0, -20) = 0 and nothing is
      // copied.
      const sf_count_t left = std::max<sf_count_t>(0, m->size - m->position);
      const sf_count_t n = std::clamp<sf_count_t>(count, 0, left);
      if (n > 0) std::memcpy(ptr, m->data + m->position, static_cast<size_t>(n));
      m->position += n;
      return n;
    },
    [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
    [](void* user) -> sf_count_t { return static_cast<Memory*>(user)->position; },
};

namespace {

// The frames a file's header gives, where libsndfile found its data chunk shorter than the
// header says and counts only the `frames` there are: its log then holds the chunk's size as
// the header gives it and as it should be ("data : 441000 (should be 16)"; AIFF's SSND counts
// 8 bytes of its own before the frames). `frames` where the log says nothing of it.
int64_t DeclaredFrames(SNDFILE* file, int64_t frames) {
  std::string log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  log.resize(std::strlen(log.c_str()));
  for (const auto& [chunk, before_frames] :
       {std::pair<const char*, long long>{"data : ", 0}, {"SSND : ", 8}}) {
    const size_t at = log.find(chunk);
    if (at == std::string::npos) continue;
    long long given = 0, there = 0;
    if (std::sscanf(log.c_str() + at + std::strlen(chunk), "%lld (should be %lld)", &given,
                    &there) != 2 ||
        there - before_frames <= 0 || given <= there) {
      continue;
    }
    const double per_frame = static_cast<double>(there - before_frames) / static_cast<double>(frames);
    if (frames <= 0 || per_frame <= 0) continue;
    return std::max(frames, static_cast<int64_t>(
                                std::llround(static_cast<double>(given - before_frames) / per_frame)));
  }
  return frames;
}

}  // namespace

InputFile::InputFile(std::string name, SNDFILE* file, const SF_INFO& info,
                     std::unique_ptr<Memory> memory)
    : name_(std::move(name)),
      file_(file),
      info_(info),
      declared_frames_(info.frames > 0 ? DeclaredFrames(file, info.frames) : info.frames),
      memory_(std::move(memory)),
      pcm16_((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {}

int64_t InputFile::held_frames_if_cut_short() const {
  if (ended_at_ >= 0) return ended_at_;
  return declared_frames_ > info_.frames ? info_.frames : -1;
}

// The body runs before the members are destroyed, so memory_ still exists while libsndfile closes.
InputFile::~InputFile() { sf_close(file_); }

std::unique_ptr<InputFile> InputFile::Checked(std::string name, SNDFILE* file, const SF_INFO& info,
                                              std::unique_ptr<Memory> memory) {
  // From here f owns the handle, so each throw below also closes it.
  std::unique_ptr<InputFile> f(new InputFile(std::move(name), file, info, std::move(memory)));
  // A decoder short of memory (libFLAC's) can leave the description empty instead of failing.
  if ((info.channels < 1 || info.samplerate < 1 || info.frames < 1) && MemoryRanOut()) {
    throw std::bad_alloc();
  }
  if (info.channels < 1) throw FileError(f->name(), texts::kEngineNoChannels);
  if (info.samplerate < 1) throw FileError(f->name(), texts::kEngineBadRate);
  if (info.frames < 1) throw FileError(f->name(), texts::kEngineNoFrames);
  return f;
}

namespace {

// A source that could not be opened, said in plain words naming it: missing, closed to the user,
// a folder, not a sound (with libsndfile's words for a damaged one), or the system's reason.
[[noreturn]] void SourceRefused(const std::string& path, int error, int sndfileError) {
  using Said = FileError::Said;
  if (error == ENOENT || error == ENOTDIR) throw FileError(path, texts::kEngineSourceMissing, Said::kSentence);
  if (error == EACCES || error == EPERM) throw FileError(path, texts::kEngineSourceClosed, Said::kSentence);
  if (error == EISDIR) throw FileError(path, texts::kEngineSourceIsFolder, Said::kSentence);
  if (error != 0) {
    throw FileError(path, texts::kEngineSourceUnreadable + files::SystemReason(error),
                    Said::kSentence);
  }
  std::string why = texts::kEngineSourceNoSound;
  if (sndfileError != SF_ERR_UNRECOGNISED_FORMAT)
    why += ": " + LibraryReason(sf_error_number(sndfileError));
  throw FileError(path, why, Said::kSentence);
}

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) SourceRefused(path, errno, 0);
  if (S_ISDIR(st.st_mode)) SourceRefused(path, EISDIR, 0);
  SF_INFO info = {};
  errno = 0;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    const int error = errno;
    const int sndfileError = sf_error(nullptr);
    ThrowIfSndfileOutOfMemory(sndfileError);
    SourceRefused(path, sndfileError == SF_ERR_SYSTEM ? (error != 0 ? error : EIO) : 0,
                  sndfileError);
  }
  return Checked(path, file, info, nullptr);
}

std::unique_ptr<InputFile> InputFile::FromMemory(const std::string& name, const void* data,
                                                 size_t size) {
  // On the heap because libsndfile keeps this pointer: the address stays the same when ownership
  // moves into the InputFile.
  auto memory = std::make_unique<Memory>(
      Memory{static_cast<const unsigned char*>(data), static_cast<sf_count_t>(size), 0});
  SF_INFO info = {};
  SNDFILE* file = sf_open_virtual(&memory_io_, SFM_READ, &info, memory.get());
  if (file == nullptr) SndfileFailed(name, nullptr, "");
  return Checked(name, file, info, std::move(memory));
}

namespace {

// Floating-point files may hold anything: what is not a number becomes silence, and what is
// beyond all reason is held at kInputLimit, so that the transforms stay finite.
void Sanitise(float* x, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const float v = x[i];
    // NaN fails both comparisons and gives 0; an infinity gives 1000 with its own sign.
    const float held = v > 0.0f ? kInputLimit : v < 0.0f ? -kInputLimit : 0.0f;
    x[i] = std::fabs(v) <= kInputLimit ? v : held;
  }
}

}  // namespace

int64_t InputFile::ReadStored(float* dst, int64_t frames) {
  sf_count_t n = 0;
  if (pcm16_) {
    const size_t count = static_cast<size_t>(frames) * info_.channels;
    if (pcm_.size() < count) pcm_.resize(count);
    n = sf_readf_short(file_, pcm_.data(), frames);
  } else {
    n = sf_readf_float(file_, dst, frames);
  }
  if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
    SndfileFailed(name_, file_, texts::kEngineReadFailed);
  }
  n = std::max<sf_count_t>(n, 0);
  position_ += n;
  // A pipe says no length (SF_COUNT_MAX): its end is its length.
  if (n < frames && position_ < declared_frames_ && info_.frames != SF_COUNT_MAX &&
      ended_at_ < 0) {
    ended_at_ = position_;
  }
  return n;
}

int64_t InputFile::Read(float* dst, int64_t frames) {
  const int64_t n = ReadStored(dst, frames);
  const int64_t samples = n * info_.channels;
  if (pcm16_) {
    Pcm16ToFloats(pcm_.data(), samples, dst);
  } else {
    Sanitise(dst, samples);
  }
  return n;
}

int64_t InputFile::ReadPlanar(float* const* rows, int64_t frames) {
  if (!pcm16_ && interleaved_.size() < static_cast<size_t>(frames) * info_.channels) {
    interleaved_.resize(static_cast<size_t>(frames) * info_.channels);
  }
  // For a 16-bit file interleaved_ may still be empty: ReadStored then leaves its `dst` untouched.
  const int64_t n = ReadStored(interleaved_.data(), frames);
  if (pcm16_) {
    SplitFrames(pcm_.data(), n, info_.channels, rows);
  } else {
    Sanitise(interleaved_.data(), n * info_.channels);
    SplitFrames(interleaved_.data(), n, info_.channels, rows);
  }
  return n;
}

void InputFile::Rewind() {
  if (sf_seek(file_, 0, SEEK_SET) < 0) SndfileFailed(name_, file_, texts::kEngineReadFailed);
  position_ = 0;
}

}  // namespace orvane::engine
