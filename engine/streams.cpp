#include "engine/streams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <new>
#include <numbers>

#include "engine/texts.h"

namespace orvane::engine {

namespace {

// The rate converter: libsoxr's high quality (20-bit, linear phase, its own default), beyond what
// a 16-bit render can show, at about a fifth of a millisecond of processor time per second of
// 48 kHz sound. Its very high quality (28-bit) computes in double precision, at 1.3 times the
// time, for nothing a 16-bit output keeps.
constexpr unsigned long kConverterQuality = SOXR_HQ;
// The ratios converted (output rate / input rate); further apart, the run is refused.
constexpr double kMostRatio = 256.0;

// A converter's failure as the run's reason: running out of memory is reported as such
// wherever it happens (libsoxr says so in one of two ways, or, inside a codec, in none).
[[noreturn]] void ConverterFailed(const InputFile& file, soxr_error_t error) {
  const std::string reason = error != nullptr ? error : "";
  if (reason == "malloc failed" || reason == "out of memory" || MemoryRanOut()) {
    throw std::bad_alloc();
  }
  throw FileError(file.name(), texts::kEngineResampleFailed + LibraryReason(error));
}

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
  if (!(ratio_ <= kMostRatio && ratio_ >= 1.0 / kMostRatio)) {
    throw FileError(file.name(), texts::kEngineRatesApart);
  }
  const soxr_quality_spec_t quality = soxr_quality_spec(kConverterQuality, 0);
  soxr_error_t error = nullptr;
  converter_ = soxr_create(file.sample_rate(), sample_rate, 1, &error, nullptr, &quality, nullptr);
  if (converter_ == nullptr || error != nullptr) {
    soxr_delete(converter_);
    converter_ = nullptr;
    ConverterFailed(file, error);
  }
  // Room for a block's worth of input once converted (soxr gives no more than there is room for).
  converted_.resize(static_cast<size_t>(std::max(block_frames_, 256)));
}

ModulatorStream::~ModulatorStream() { soxr_delete(converter_); }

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
    // With all of the file taken, no input (a null one) asks the converter for what it holds.
    const bool ending = file_ended_ && mono_used_ == mono_size_;
    size_t used = 0;
    size_t made = 0;
    const soxr_error_t error =
        soxr_process(converter_, ending ? nullptr : mono_.data() + mono_used_,
                     static_cast<size_t>(mono_size_ - mono_used_), &used, converted_.data(),
                     converted_.size(), &made);
    if (error != nullptr) ConverterFailed(file_, error);
    mono_used_ += static_cast<int>(used);
    taken_ += static_cast<int64_t>(used);
    converted_size_ = static_cast<int>(made);
    converted_used_ = 0;
    if (ending && made == 0) flushed_ = true;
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
