/*
 * Decodes sound files through libsndfile into floats, shapes them into a mono modulator stream and
 * a looping carrier stream, and writes rendered frames out as a 16-bit WAV. Both streams pull from
 * an InputFile they hold by reference, so it must outlive them. On the way out, Write fills one
 * block of a ring and Submit passes it to a writer thread under mutex_; from then on that thread
 * alone uses the output's libsndfile handle, until StopWriting has joined it. The target path
 * changes only at the rename in Commit, and until then g_temporary tells the signal handler which
 * file to unlink.
 */
#include "engine/audio_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <system_error>

#include "core/state.h"
#include "core/texts.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::engine {

namespace {

// libsndfile's reasons end in a full stop; ours are phrases.
std::string Reason(const char* text) {
  // A null pointer counts as empty text, because building a std::string from null is undefined.
  std::string r = text != nullptr ? text : "";
  while (!r.empty() && (r.back() == '.' || r.back() == '\n' || r.back() == ' ')) r.pop_back();
  return r;
}

// Writeback of the output is started after every this many bytes.
constexpr int64_t kWritebackBytes = 1 << 20;

// The temporary output of this run, for the signal handler; null when there is none.
const char* volatile g_temporary = nullptr;

// Runs inside a signal handler, so it keeps to calls that POSIX allows there: unlink, signal and
// raise. With the default action back in place, the raised signal ends the process with the status
// its parent expects. It is blocked while the handler runs and takes effect on return.
void RemoveTemporaryAndDie(int sig) {
  const char* path = g_temporary;
  if (path != nullptr) unlink(path);
  signal(sig, SIG_DFL);
  raise(sig);
}

// One list serves both the mask in SignalsHeld and the handlers in RemoveTemporaryOnSignals, so a
// signal added here gets both.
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
  // Puts the earlier mask back instead of unblocking the three signals, so one that was already
  // blocked stays blocked. A signal that arrived meanwhile is delivered now.
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

}  // namespace

// The base class is built first, from the still intact arguments; only then are they moved into
// the members.
FileError::FileError(std::string file, std::string reason)
    : std::runtime_error(file + ": " + reason),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

// ---------------------------------------------------------------------------------------------
// InputFile

SF_VIRTUAL_IO InputFile::memory_io_ = {
    [](void* user) -> sf_count_t { return static_cast<Memory*>(user)->size; },
    [](sf_count_t offset, int whence, void* user) -> sf_count_t {
      Memory* m = static_cast<Memory*>(user);
      sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
      const sf_count_t target = base + offset;
      // A target before the start fails and leaves the position alone. One past the end is
      // accepted, and reads from there give 0 bytes.
      if (target < 0) return -1;
      m->position = target;
      return target;
    },
    [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
      Memory* m = static_cast<Memory*>(user);
      // Held at zero because a seek may have put the position beyond the end. At position 990 of
      // 1000, a request for 64 bytes gives the last 10.
      const sf_count_t left = std::max<sf_count_t>(0, m->size - m->position);
      const sf_count_t n = std::clamp<sf_count_t>(count, 0, left);
      if (n > 0) std::memcpy(ptr, m->data + m->position, static_cast<size_t>(n));
      m->position += n;
      return n;
    },
    [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
    [](void* user) -> sf_count_t { return static_cast<Memory*>(user)->position; },
};

// Takes over the open handle, which the destructor closes. The mask strips the container from the
// format, so 16-bit PCM takes the short path whether it comes in WAV, AIFF or another wrapper.
InputFile::InputFile(std::string name, SNDFILE* file, const SF_INFO& info,
                     std::unique_ptr<Memory> memory)
    : name_(std::move(name)),
      file_(file),
      info_(info),
      memory_(std::move(memory)),
      pcm16_((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {}

// The body runs before memory_ is destroyed, so the callbacks still have their data if libsndfile
// uses them while closing.
InputFile::~InputFile() { sf_close(file_); }

std::unique_ptr<InputFile> InputFile::Checked(std::string name, SNDFILE* file, const SF_INFO& info,
                                              std::unique_ptr<Memory> memory) {
  // The handle gets its owner before the checks, so a throw below closes it. The constructor is
  // private, which rules out make_unique.
  std::unique_ptr<InputFile> f(new InputFile(std::move(name), file, info, std::move(memory)));
  if (info.channels < 1) throw FileError(f->name(), texts::kEngineNoChannels);
  if (info.samplerate < 1) throw FileError(f->name(), texts::kEngineBadRate);
  if (info.frames < 1) throw FileError(f->name(), texts::kEngineNoFrames);
  return f;
}

std::unique_ptr<InputFile> InputFile::Open(const std::string& path) {
  struct stat st;
  // A failing stat is not reported here: sf_open then fails on the same path and supplies the
  // reason.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    throw FileError(path, texts::kEngineIsDirectory);
  }
  SF_INFO info = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // With no handle to ask, sf_strerror(nullptr) gives the error of the failed open.
  if (file == nullptr) throw FileError(path, Reason(sf_strerror(nullptr)));
  return Checked(path, file, info, nullptr);
}

std::unique_ptr<InputFile> InputFile::FromMemory(const std::string& name, const void* data,
                                                 size_t size) {
  // Kept on the heap because libsndfile holds this address as its user pointer; moving the
  // unique_ptr into the InputFile leaves the object where it is.
  auto memory = std::make_unique<Memory>(
      Memory{static_cast<const unsigned char*>(data), static_cast<sf_count_t>(size), 0});
  SF_INFO info = {};
  SNDFILE* file = sf_open_virtual(&memory_io_, SFM_READ, &info, memory.get());
  if (file == nullptr) throw FileError(name, Reason(sf_strerror(nullptr)));
  return Checked(name, file, info, std::move(memory));
}

namespace {

// Floating-point files may hold anything: what is not a number becomes silence, and what is
// beyond all reason is held at kInputLimit, so that the transforms stay finite.
void Sanitise(float* x, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const float v = x[i];
    // A NaN fails both comparisons and becomes 0. Infinity becomes 1000 and -2500 becomes -1000.
    // The value is used only where the test below fails, which a NaN does too.
    const float held = v > 0.0f ? kInputLimit : v < 0.0f ? -kInputLimit : 0.0f;
    x[i] = std::fabs(v) <= kInputLimit ? v : held;
  }
}

// Splits interleaved frames into rows, scaled, for a channel count known at compile time (the
// common ones), so the loops vectorise.
template <int kChannels, typename T>
void Deinterleave(const T* src, int64_t frames, int channels, float scale, float* const* rows) {
  // A kChannels of 0 means the count is known only at run time and comes from the argument.
  const int width = kChannels > 0 ? kChannels : channels;
  for (int c = 0; c < width; ++c) {
    float* row = rows[c];
    for (int64_t i = 0; i < frames; ++i) row[i] = static_cast<float>(src[i * width + c]) * scale;
  }
}

template <typename T>
void Deinterleave(const T* src, int64_t frames, int channels, float scale, float* const* rows) {
  if (channels == 1) {
    Deinterleave<1>(src, frames, 1, scale, rows);
  } else if (channels == 2) {
    Deinterleave<2>(src, frames, 2, scale, rows);
  } else {
    Deinterleave<0>(src, frames, channels, scale, rows);
  }
}

// The same scale as libsndfile's own: full scale is 0x8000.
constexpr float kPcm16Scale = 1.0f / 32768.0f;

}  // namespace

// For 16-bit files `dst` is not touched and the samples wait in pcm_ for the caller to convert, so
// ReadPlanar may pass the pointer of an empty vector.
int64_t InputFile::ReadStored(float* dst, int64_t frames) {
  sf_count_t n = 0;
  if (pcm16_) {
    const size_t count = static_cast<size_t>(frames) * info_.channels;
    // The buffer grows and is not shrunk, so repeated reads of one block size allocate once.
    if (pcm_.size() < count) pcm_.resize(count);
    n = sf_readf_short(file_, pcm_.data(), frames);
  } else {
    n = sf_readf_float(file_, dst, frames);
  }
  // A short read by itself is the normal end of the file; it is a failure only when libsndfile has
  // recorded an error as well.
  if (n < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
    throw FileError(name_, texts::kEngineReadFailed + Reason(sf_strerror(file_)));
  }
  return std::max<sf_count_t>(n, 0);
}

int64_t InputFile::Read(float* dst, int64_t frames) {
  const int64_t n = ReadStored(dst, frames);
  const int64_t samples = n * info_.channels;
  if (pcm16_) {
    const short* src = pcm_.data();
    for (int64_t i = 0; i < samples; ++i) dst[i] = static_cast<float>(src[i]) * kPcm16Scale;
  } else {
    Sanitise(dst, samples);
  }
  return n;
}

int64_t InputFile::ReadPlanar(float* const* rows, int64_t frames) {
  // Only files that are not 16-bit pass through interleaved_, so for the others it stays empty.
  if (!pcm16_ && interleaved_.size() < static_cast<size_t>(frames) * info_.channels) {
    interleaved_.resize(static_cast<size_t>(frames) * info_.channels);
  }
  const int64_t n = ReadStored(interleaved_.data(), frames);
  if (pcm16_) {
    Deinterleave(pcm_.data(), n, info_.channels, kPcm16Scale, rows);
  } else {
    Sanitise(interleaved_.data(), n * info_.channels);
    Deinterleave(interleaved_.data(), n, info_.channels, 1.0f, rows);
  }
  return n;
}

void InputFile::Rewind() {
  if (sf_seek(file_, 0, SEEK_SET) < 0) {
    throw FileError(name_, texts::kEngineReadFailed + Reason(sf_strerror(file_)));
  }
}

// ---------------------------------------------------------------------------------------------
// ModulatorStream

ModulatorStream::ModulatorStream(InputFile& file, int sample_rate)
    : file_(file),
      channels_(file.channels()),
      ratio_(static_cast<double>(sample_rate) / file.sample_rate()),
      // A pipe gives no length (libsndfile says SF_COUNT_MAX): no more than 1e18 is expected.
      expected_(std::llround(std::min(static_cast<double>(file.frames()) * ratio_, 1e18))),
      block_(channels_ > 1 ? static_cast<size_t>(kBlockFrames) * channels_ : 0),
      mono_(kBlockFrames) {
  // With equal rates converter_ stays null, and that is how Read chooses its path.
  if (file.sample_rate() == sample_rate) return;
  // libsamplerate converts by factors from 1/256 to 256 and refuses anything beyond.
  if (!src_is_valid_ratio(ratio_)) throw FileError(file.name(), texts::kEngineRatesApart);
  int error = 0;
  // One channel is enough because FillMono mixes before the conversion.
  converter_ = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
  if (converter_ == nullptr) {
    throw FileError(file.name(), texts::kEngineResampleFailed + Reason(src_strerror(error)));
  }
  converted_.resize(kBlockFrames);
}

ModulatorStream::~ModulatorStream() {
  if (converter_ != nullptr) src_delete(converter_);
}

// Replaces the whole of mono_ and starts it again at 0, so it may be called only once mono_used_
// has reached mono_size_. Several channels are averaged, not summed: 0.6 and 0.2 give 0.4, and the
// mix cannot be louder than its loudest channel.
bool ModulatorStream::FillMono() {
  if (file_ended_) return false;
  int64_t n = 0;
  if (channels_ == 1) {
    n = file_.Read(mono_.data(), kBlockFrames);
  } else {
    n = file_.Read(block_.data(), kBlockFrames);
    const float scale = 1.0f / channels_;
    const float* f = block_.data();
    for (int64_t i = 0; i < n; ++i, f += channels_) {
      float sum = 0.0f;
      for (int c = 0; c < channels_; ++c) sum += f[c];
      mono_[i] = sum * scale;
    }
  }
  // A short block marks the end. A file of exactly 16384 frames fills two blocks, and the third
  // call reads 0 frames and ends it.
  if (n < kBlockFrames) file_ended_ = true;
  mono_size_ = static_cast<int>(n);
  mono_used_ = 0;
  return n > 0;
}

int ModulatorStream::Read(float* dst, int count) {
  if (converter_ != nullptr) return ReadConverted(dst, count);
  if (channels_ == 1) {
    // Nothing to mix or convert: read straight into place.
    if (file_ended_) return 0;
    const int n = static_cast<int>(file_.Read(dst, count));
    if (n < count) file_ended_ = true;
    return n;
  }
  int done = 0;
  while (done < count) {
    // Leftover samples in mono_ are used before the next block is read, so `count` need not match
    // the block size.
    if (mono_used_ == mono_size_ && !FillMono()) break;
    const int n = std::min(count - done, mono_size_ - mono_used_);
    std::memcpy(dst + done, mono_.data() + mono_used_, sizeof(float) * n);
    mono_used_ += n;
    done += n;
  }
  return done;
}

// The converted modulator lasts round(input length * ratio) samples: the converter's last
// output is cut there, or padded with silence up to there.
int ModulatorStream::ReadConverted(float* dst, int count) {
  // Each turn does one of four things: stop at the target length, hand out converted samples, pad
  // with silence, or run the converter once more. The converter is reached only when converted_ is
  // used up, so overwriting it loses nothing.
  int done = 0;
  while (done < count) {
    // The final length is known only when the file has ended and the converter has taken its last
    // sample; until then there is no limit. It rests on the samples really read, not on the
    // header: 1000 samples from 44100 to 48000 Hz give 1088.4, so 1088.
    const int64_t target = file_ended_ && mono_used_ == mono_size_
                               ? std::llround(static_cast<double>(taken_) * ratio_)
                               : INT64_MAX;
    if (delivered_ >= target) break;
    if (converted_used_ < converted_size_) {
      const int64_t n =
          std::min<int64_t>({count - done, converted_size_ - converted_used_, target - delivered_});
      std::memcpy(dst + done, converted_.data() + converted_used_, sizeof(float) * n);
      converted_used_ += static_cast<int>(n);
      delivered_ += n;
      done += static_cast<int>(n);
      continue;
    }
    // flushed_ is set only when the input is used up, so the target is finite here and the padding
    // ends.
    if (flushed_) {
      const int64_t n = std::min<int64_t>(count - done, target - delivered_);
      std::fill(dst + done, dst + done + n, 0.0f);
      delivered_ += n;
      done += static_cast<int>(n);
      continue;
    }
    // The result is not needed: at the end of the file mono_ is left empty, and the call below,
    // with end_of_input set, draws out what the converter still holds.
    if (mono_used_ == mono_size_) FillMono();
    SRC_DATA d = {};
    d.data_in = mono_.data() + mono_used_;
    d.input_frames = mono_size_ - mono_used_;
    d.data_out = converted_.data();
    d.output_frames = static_cast<long>(converted_.size());
    d.end_of_input = file_ended_ ? 1 : 0;
    d.src_ratio = ratio_;
    const int error = src_process(converter_, &d);
    if (error != 0) {
      throw FileError(file_.name(), texts::kEngineResampleFailed + Reason(src_strerror(error)));
    }
    // The converter may take only part of the input, as its output space is limited; the rest
    // stays in mono_ for the next turn.
    mono_used_ += static_cast<int>(d.input_frames_used);
    taken_ += d.input_frames_used;
    converted_size_ = static_cast<int>(d.output_frames_gen);
    converted_used_ = 0;
    // Only an empty result after the last input proves that the converter has nothing left. An
    // empty result earlier merely means that it wants more input.
    if (file_ended_ && mono_used_ == mono_size_ && d.output_frames_gen == 0) flushed_ = true;
  }
  return done;
}

// ---------------------------------------------------------------------------------------------
// CarrierStream

CarrierStream::CarrierStream(InputFile& file)
    : file_(file), channels_(file.channels()), rows_(channels_) {
  // A short carrier kept in memory repeats without a seek and a decode on every round.
  if (file.frames() <= kBlockFrames) {
    block_.resize(static_cast<size_t>(kBlockFrames) * channels_);
    for (int c = 0; c < channels_; ++c) rows_[c] = Row(c);
    size_ = static_cast<int>(file_.ReadPlanar(rows_.data(), kBlockFrames));
    // The header may promise frames that cannot be decoded. With size_ at 0, Read would copy
    // nothing and loop forever.
    if (size_ == 0) throw FileError(file_.name(), texts::kEngineNoFrames);
  }
}

void CarrierStream::Read(float* const* rows, int frames) {
  int done = 0;
  // An empty block_ marks a carrier longer than one block, as the constructor fills it only for
  // short ones.
  if (block_.empty()) {
    // Read straight into place, from the start again at the end.
    bool rewound = false;
    while (done < frames) {
      for (int c = 0; c < channels_; ++c) rows_[c] = rows[c] + done;
      const int64_t n = file_.ReadPlanar(rows_.data(), frames - done);
      if (n == 0) {
        // Two empty reads with a rewind between them mean the file gives nothing even from its
        // start, so this throws instead of looping forever.
        if (rewound) throw FileError(file_.name(), texts::kEngineNoFrames);
        file_.Rewind();
        rewound = true;
        continue;
      }
      rewound = false;
      done += static_cast<int>(n);
    }
    return;
  }
  while (done < frames) {
    // With 3000 frames kept and 8192 wanted, the copies are 3000, 3000 and 2192 frames; used_
    // stays at 2192 and the next call goes on from there without a gap.
    if (used_ == size_) used_ = 0;
    const int n = std::min(frames - done, size_ - used_);
    for (int c = 0; c < channels_; ++c) {
      std::memcpy(rows[c] + done, Row(c) + used_, sizeof(float) * n);
    }
    used_ += n;
    done += n;
  }
}

// ---------------------------------------------------------------------------------------------
// OutputFile

short ToPcm16(float v) {
  // The limits differ because 16 bits reach from -32768 to 32767: 1.0 scales to 32768 and is held
  // at 32767. Adding the half afterwards gives at most 32767.5 or -32768.5, which the cast cuts
  // back into range.
  const float s = v == v ? std::clamp(v * 32768.0f, -32768.0f, 32767.0f) : 0.0f;  // NaN: 0
  // Rounded half away from zero, in a form the compiler turns into vector instructions.
  return static_cast<short>(static_cast<int>(s + std::copysign(0.5f, s)));
}

// One call serves the whole process: the handler looks up g_temporary when a signal arrives, and
// if that is null it only ends the process.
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
      channels_(channels),
      blocks_(kBlocks, std::vector<short>(static_cast<size_t>(kBlockFrames) * channels)),
      frames_(kBlocks, 0) {
  // The temporary sits in the target's own folder because rename cannot move a file to another
  // file system. mkstemp overwrites the six X characters in temp_path_ with the name it picks.
  temp_path_ = JoinPath(FolderOf(path), std::string(texts::kEngineTempPrefix) + "XXXXXX");
  int fd = -1;
  {
    SignalsHeld held;
    fd = mkstemp(temp_path_.data());
    // The handler reads temp_path_'s own buffer, so the string must not change until g_temporary
    // is null again.
    if (fd >= 0) g_temporary = temp_path_.c_str();
  }
  if (fd < 0) {
    const int error = errno;
    temp_path_.clear();
    throw FileError(path_, std::strerror(error));
  }
  // mkstemp makes the file private; the output gets the permissions of any new file.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so the value just taken is put back at once.
  umask(mask);
  // With a mask of 022 this gives 0644.
  fchmod(fd, 0666 & ~mask);

  SF_INFO info = {};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  fd_ = fd;
  // SF_TRUE hands the descriptor to libsndfile, so sf_close closes it too.
  file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (file_ == nullptr) {
    const std::string reason = Reason(sf_strerror(nullptr));
    close(fd);
    // A constructor that throws gets no destructor call, so Fail has to remove the temporary file
    // itself.
    Fail(reason);
  }
  try {
    // Started last, because the thread uses file_, the blocks and the counters from its first
    // moment.
    writer_ = std::thread([this] { WriteBlocks(); });
  } catch (const std::system_error& e) {
    Fail(texts::kEngineNoThread + e.code().message());
  }
}

OutputFile::~OutputFile() {
  // The thread may still be writing through file_, so it is joined before the handle is closed.
  StopWriting();
  if (file_ != nullptr) sf_close(file_);
  // After Fail the path is empty, so nothing is unlinked a second time.
  if (!committed_ && !temp_path_.empty()) {
    unlink(temp_path_.c_str());
    g_temporary = nullptr;
  }
}

// Leaves nothing for the destructor to do, then throws. The caller must not hold mutex_, since
// StopWriting locks it.
void OutputFile::Fail(const std::string& reason) {
  StopWriting();
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  unlink(temp_path_.c_str());
  // Cleared before temp_path_, whose buffer it points into, and after the unlink, so a signal in
  // between still finds the name.
  g_temporary = nullptr;
  temp_path_.clear();
  throw FileError(path_, reason);
}

namespace {

// Interleaves and converts n frames at once, for a channel count known at compile time (the
// common ones), so the loop vectorises.
template <int kChannels>
void Interleave(const float* const* rows, int64_t from, int64_t n, int channels, short* dst) {
  // `from` counts frames into the rows, while `dst` already points at the first free place in the
  // block.
  const int width = kChannels > 0 ? kChannels : channels;
  for (int64_t i = 0; i < n; ++i) {
    for (int c = 0; c < width; ++c) dst[i * width + c] = ToPcm16(rows[c][from + i]);
  }
}

#if defined(__SSE2__)
// ToPcm16 on four samples, step for step.
inline __m128i ToPcm16x4(__m128 v) {
  // All bits set for a number, none for a NaN. The limits below turn a NaN into an ordinary value,
  // so the mask is taken from the input first and applied after them.
  const __m128 ordered = _mm_cmpord_ps(v, v);
  __m128 s = _mm_mul_ps(v, _mm_set1_ps(32768.0f));
  s = _mm_min_ps(_mm_max_ps(s, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  s = _mm_and_ps(s, ordered);  // NaN: 0
  // Puts the sign bit of s onto 0.5, as copysign does: -2.5 becomes -3.0 and is cut to -3.
  const __m128 half = _mm_or_ps(_mm_and_ps(s, _mm_set1_ps(-0.0f)), _mm_set1_ps(0.5f));
  return _mm_cvttps_epi32(_mm_add_ps(s, half));
}

// Eight samples of a row, as 16-bit values (already in range, so the saturating pack is exact).
inline __m128i ToPcm16x8(const float* x) {
  return _mm_packs_epi32(ToPcm16x4(_mm_loadu_ps(x)), ToPcm16x4(_mm_loadu_ps(x + 4)));
}

// The compiler's own vectors for these two need a long chain of shuffles for the 16-bit
// interleave; SSE2's pack and unpack do it in three instructions.
template <>
void Interleave<1>(const float* const* rows, int64_t from, int64_t n, int, short* dst) {
  const float* x = rows[0] + from;
  int64_t i = 0;
  // Whole groups of eight go through the vectors and the rest through ToPcm16, with equal results:
  // of 20 samples, 16 and then 4. The loads and stores are the unaligned kind because a call may
  // start anywhere in a row or block.
  for (; i + 8 <= n; i += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), ToPcm16x8(x + i));
  }
  for (; i < n; ++i) dst[i] = ToPcm16(x[i]);
}

template <>
void Interleave<2>(const float* const* rows, int64_t from, int64_t n, int, short* dst) {
  const float* left = rows[0] + from;
  const float* right = rows[1] + from;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i l = ToPcm16x8(left + i);
    const __m128i r = ToPcm16x8(right + i);
    // The low halves give l0 r0 to l3 r3 and the high halves l4 r4 to l7 r7, so eight frames fill
    // sixteen places in `dst`.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 8), _mm_unpackhi_epi16(l, r));
  }
  for (; i < n; ++i) {
    dst[2 * i] = ToPcm16(left[i]);
    dst[2 * i + 1] = ToPcm16(right[i]);
  }
}
#endif

}  // namespace

// Fills the block without the lock, since the thread touches only blocks numbered below
// submitted_. With 8000 frames pending, a call with 500 puts 192 into this block, submits it and
// starts the next with 308.
void OutputFile::Write(const float* const* rows, int64_t frames) {
  const int64_t capacity = kBlockFrames;
  int64_t done = 0;
  while (done < frames) {
    const int64_t n = std::min(frames - done, capacity - pending_);
    short* dst = Block(submitted_).data() + pending_ * channels_;
    if (channels_ == 1) {
      Interleave<1>(rows, done, n, 1, dst);
    } else if (channels_ == 2) {
      Interleave<2>(rows, done, n, 2, dst);
    } else {
      Interleave<0>(rows, done, n, channels_, dst);
    }
    pending_ += n;
    done += n;
    // Submitting at once when full keeps pending_ below the capacity, so each turn of the loop has
    // room to make progress.
    if (pending_ == capacity) Submit();
  }
}

void OutputFile::Submit() {
  std::unique_lock<std::mutex> lock(mutex_);
  frames_[static_cast<size_t>(submitted_ % kBlocks)] = pending_;
  ++submitted_;
  pending_ = 0;
  changed_.notify_all();
  // The next block reuses the place of the one four before it. With 4 submitted and 0 written,
  // block 4 would overwrite block 0, so the caller waits until written_ is 1.
  changed_.wait(lock, [&] { return !error_.empty() || submitted_ - written_ < kBlocks; });
  if (!error_.empty()) {
    // The reason is copied and the lock released first, because Fail joins the thread and that
    // needs mutex_.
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
    // The lock is not held during the write, so the caller can fill and submit other blocks
    // meanwhile. Block n stays untouched because written_ has not passed it yet.
    lock.unlock();
    const bool ok = sf_writef_short(file_, Block(n).data(), frames) == frames;
    const std::string reason = ok ? "" : texts::kEngineWriteFailed + Reason(sf_strerror(file_));
    if (ok) {
      // Starts writing the data out as it comes, instead of leaving all of it to the rename at
      // the end (where the file system would allocate and flush the whole file at once). It
      // does not wait for the disk.
      unsynced_ += frames * channels_ * static_cast<int64_t>(sizeof(short));
      // A full stereo block is 8192 * 2 * 2 = 32768 bytes, so this comes round every 32 blocks.
      if (unsynced_ >= kWritebackBytes) {
        // Offset 0 with length 0 covers the whole file. The result is ignored, as this only starts
        // the writing early and does not alter the contents.
        sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        unsynced_ = 0;
      }
    }
    lock.lock();
    if (!ok) {
      // The thread ends here without advancing written_; a waiting Submit wakes because error_ is
      // no longer empty.
      error_ = reason;
      changed_.notify_all();
      return;
    }
    ++written_;
    changed_.notify_all();
  }
}

void OutputFile::StopWriting() {
  // Lets Commit, Fail and the destructor each call this in turn: once joined, or if it never
  // started, the thread is not joinable.
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that the thread cannot miss it between testing its condition and going
    // to sleep. Blocks already submitted are still written before it ends.
    stopping_ = true;
    changed_.notify_all();
  }
  writer_.join();
}

void OutputFile::Commit() {
  // The last block is usually only part full, and Submit records its true length in frames_.
  if (pending_ > 0) Submit();
  StopWriting();
  // Read without the lock, as the thread has been joined.
  if (!error_.empty()) Fail(error_);
  // Closing completes the WAV header, so its failure counts as a failed write, and it must come
  // before the rename.
  const int error = sf_close(file_);
  // Cleared before the check so that Fail does not close the handle again.
  file_ = nullptr;
  if (error != 0) Fail(texts::kEngineWriteFailed + Reason(sf_error_number(error)));
  // rename swaps the file in as one step, so the target path holds either the old file or the
  // complete new one.
  if (rename(temp_path_.c_str(), path_.c_str()) != 0) Fail(std::strerror(errno));
  committed_ = true;
  g_temporary = nullptr;
}

}  // namespace orvane::engine
