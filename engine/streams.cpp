#include "engine/streams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <numbers>

#include "engine/texts.h"

namespace orvane::engine {

namespace {

// Rate converters kept for the process once made: making one fills a large filter state, and a
// process that renders again (a test, a benchmark, the fuzz target) takes one back, reset.
// libsamplerate's error number for an allocation that failed (its error list is not in its
// public header; the number has stood since its first release).
constexpr int kConverterOutOfMemory = 1;

// A converter's failure as the run's reason: running out of memory is reported as such
// wherever it happens.
[[noreturn]] void ConverterFailed(const InputFile& file, int error) {
  if (error == kConverterOutOfMemory) throw std::bad_alloc();
  throw FileError(file.name(), texts::kEngineResampleFailed + LibraryReason(src_strerror(error)));
}

class KeptConverters {
 public:
  static KeptConverters& Shared() {
    static KeptConverters* kept = new KeptConverters;  // never destroyed: converters may be
    return *kept;                                      // handed back while the program ends
  }
  SRC_STATE* Take(int* error) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!kept_.empty()) {
        SRC_STATE* s = kept_.back();
        kept_.pop_back();
        src_reset(s);
        return s;
      }
    }
    return src_new(SRC_SINC_MEDIUM_QUALITY, 1, error);
  }
  void Give(SRC_STATE* s) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() < kMostKept) {
      kept_.push_back(s);
    } else {
      src_delete(s);
    }
  }

 private:
  static constexpr size_t kMostKept = 4;
  std::mutex mutex_;
  std::vector<SRC_STATE*> kept_;
};

}  // namespace

int64_t ExpectedFrames(const InputFile& modulator, int sample_rate) {
  const double ratio = static_cast<double>(sample_rate) / modulator.sample_rate();
  return std::llround(std::min(static_cast<double>(modulator.frames()) * ratio, 1e18));
}

ModulatorStream::ModulatorStream(InputFile& file, int sample_rate)
    : file_(file),
      channels_(file.channels()),
      ratio_(static_cast<double>(sample_rate) / file.sample_rate()),
      expected_(ExpectedFrames(file, sample_rate)),
      block_frames_(static_cast<int>(std::clamp<int64_t>(file.frames(), 1, kBlockFrames))),
      block_(channels_ > 1 ? static_cast<size_t>(block_frames_) * channels_ : 0),
      mono_(block_frames_) {
  if (file.sample_rate() == sample_rate) return;
  if (!src_is_valid_ratio(ratio_)) throw FileError(file.name(), texts::kEngineRatesApart);
  int error = 0;
  converter_ = KeptConverters::Shared().Take(&error);
  if (converter_ == nullptr) ConverterFailed(file, error);
  converted_.resize(block_frames_);
}

ModulatorStream::~ModulatorStream() {
  if (converter_ != nullptr) KeptConverters::Shared().Give(converter_);
}

bool ModulatorStream::FillMono() {
  if (file_ended_) return false;
  int64_t n = 0;
  if (channels_ == 1) {
    n = file_.Read(mono_.data(), block_frames_);
  } else {
    n = file_.Read(block_.data(), block_frames_);
    const float scale = 1.0f / channels_;
    const float* f = block_.data();
    for (int64_t i = 0; i < n; ++i, f += channels_) {
      float sum = 0.0f;
      for (int c = 0; c < channels_; ++c) sum += f[c];
      mono_[i] = sum * scale;
    }
  }
  if (n < block_frames_) file_ended_ = true;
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
  int done = 0;
  while (done < count) {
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
    if (flushed_) {
      const int64_t n = std::min<int64_t>(count - done, target - delivered_);
      std::fill(dst + done, dst + done + n, 0.0f);
      delivered_ += n;
      done += static_cast<int>(n);
      continue;
    }
    if (mono_used_ == mono_size_) FillMono();
    SRC_DATA d = {};
    d.data_in = mono_.data() + mono_used_;
    d.input_frames = mono_size_ - mono_used_;
    d.data_out = converted_.data();
    d.output_frames = static_cast<long>(converted_.size());
    d.end_of_input = file_ended_ ? 1 : 0;
    d.src_ratio = ratio_;
    const int error = src_process(converter_, &d);
    if (error != 0) ConverterFailed(file_, error);
    mono_used_ += static_cast<int>(d.input_frames_used);
    taken_ += d.input_frames_used;
    converted_size_ = static_cast<int>(d.output_frames_gen);
    converted_used_ = 0;
    if (file_ended_ && mono_used_ == mono_size_ && d.output_frames_gen == 0) flushed_ = true;
  }
  return done;
}

CarrierStream::CarrierStream(InputFile& file, int64_t needed)
    : file_(file), channels_(file.channels()), needed_(needed), rows_(channels_) {
  if (file.frames() <= kBlockFrames) {
    stride_ = file.frames();
    block_.resize(static_cast<size_t>(stride_) * channels_);
    for (int c = 0; c < channels_; ++c) rows_[c] = Row(c);
    length_ = file_.ReadPlanar(rows_.data(), stride_);
    if (length_ == 0) throw FileError(file_.name(), texts::kEngineNoFrames);
  } else {
    length_ = file.frames();
  }
  fade_ = static_cast<int>(
      std::min<int64_t>(std::lround(kLoopCrossfade * file.sample_rate()), length_ / 4));
  head_.resize(static_cast<size_t>(fade_) * channels_);
  skip_.resize(head_.size());
}

int CarrierStream::ReadPass(float* const* rows, int at, int frames) {
  if (!block_.empty()) {
    for (int c = 0; c < channels_; ++c) {
      std::memcpy(rows[c] + at, Row(c) + position_, sizeof(float) * frames);
    }
    return frames;
  }
  int done = 0;
  while (done < frames) {
    for (int c = 0; c < channels_; ++c) rows_[c] = rows[c] + at + done;
    const int64_t n = file_.ReadPlanar(rows_.data(), frames - done);
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

void CarrierStream::NextPass() {
  position_ = 0;
  if (block_.empty()) file_.Rewind();
  if (fade_ == 0) return;
  // The first fade_ frames went into the end of the pass before.
  if (block_.empty()) {
    std::vector<float*> rows(channels_);
    for (int c = 0; c < channels_; ++c) rows[c] = skip_.data() + static_cast<size_t>(c) * fade_;
    if (ReadPass(rows.data(), 0, fade_) < fade_)
      throw FileError(file_.name(), texts::kEngineNoFrames);
  }
  position_ = fade_;
}

void CarrierStream::Read(float* const* rows, int frames) {
  int done = 0;
  while (done < frames) {
    if (position_ == length_) {
      NextPass();
      pass_start_ = delivered_ - fade_;
    }
    const int want = static_cast<int>(std::min<int64_t>(frames - done, length_ - position_));
    const int got = ReadPass(rows, done, want);
    if (got == 0) {
      // The file ended before its header said: that is its length from now on.
      if (position_ <= fade_) throw FileError(file_.name(), texts::kEngineNoFrames);
      length_ = position_;
      continue;
    }
    // The first pass keeps the carrier's start for the crossfades.
    for (int64_t p = position_;
         delivered_ == position_ && p < std::min<int64_t>(position_ + got, fade_); ++p) {
      for (int c = 0; c < channels_; ++c) {
        head_[static_cast<size_t>(c) * fade_ + p] = rows[c][done + (p - position_)];
      }
    }
    // The pass's last fade_ frames cross-fade into the start, when another pass follows.
    const int64_t fade_from = length_ - fade_;
    if (fade_ > 0 && position_ + got > fade_from && pass_start_ + length_ < needed_) {
      for (int64_t p = std::max(position_, fade_from); p < position_ + got; ++p) {
        const int j = static_cast<int>(p - fade_from);
        const double angle = std::numbers::pi / 2.0 * (j + 0.5) / fade_;
        const float out = static_cast<float>(std::cos(angle));
        const float in = static_cast<float>(std::sin(angle));
        for (int c = 0; c < channels_; ++c) {
          float& v = rows[c][done + (p - position_)];
          v = v * out + head_[static_cast<size_t>(c) * fade_ + j] * in;
        }
      }
    }
    position_ += got;
    delivered_ += got;
    done += got;
  }
}

}  // namespace orvane::engine
