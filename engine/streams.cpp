#include "engine/streams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/texts.h"

namespace orvane::engine {

ModulatorStream::ModulatorStream(InputFile& file, int sample_rate)
    : file_(file),
      channels_(file.channels()),
      ratio_(static_cast<double>(sample_rate) / file.sample_rate()),
      // A pipe gives no length (libsndfile says SF_COUNT_MAX): no more than 1e18 is expected.
      expected_(std::llround(std::min(static_cast<double>(file.frames()) * ratio_, 1e18))),
      block_(channels_ > 1 ? static_cast<size_t>(kBlockFrames) * channels_ : 0),
      mono_(kBlockFrames) {
  if (file.sample_rate() == sample_rate) return;
  if (!src_is_valid_ratio(ratio_)) throw FileError(file.name(), texts::kEngineRatesApart);
  int error = 0;
  converter_ = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
  if (converter_ == nullptr) {
    throw FileError(file.name(), texts::kEngineResampleFailed + LibraryReason(src_strerror(error)));
  }
  converted_.resize(kBlockFrames);
}

ModulatorStream::~ModulatorStream() {
  if (converter_ != nullptr) src_delete(converter_);
}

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
    if (error != 0) {
      throw FileError(file_.name(),
                      texts::kEngineResampleFailed + LibraryReason(src_strerror(error)));
    }
    mono_used_ += static_cast<int>(d.input_frames_used);
    taken_ += d.input_frames_used;
    converted_size_ = static_cast<int>(d.output_frames_gen);
    converted_used_ = 0;
    if (file_ended_ && mono_used_ == mono_size_ && d.output_frames_gen == 0) flushed_ = true;
  }
  return done;
}

CarrierStream::CarrierStream(InputFile& file)
    : file_(file), channels_(file.channels()), rows_(channels_) {
  if (file.frames() <= kBlockFrames) {
    block_.resize(static_cast<size_t>(kBlockFrames) * channels_);
    for (int c = 0; c < channels_; ++c) rows_[c] = Row(c);
    size_ = static_cast<int>(file_.ReadPlanar(rows_.data(), kBlockFrames));
    if (size_ == 0) throw FileError(file_.name(), texts::kEngineNoFrames);
  }
}

void CarrierStream::Read(float* const* rows, int frames) {
  int done = 0;
  if (block_.empty()) {
    // Read straight into place, from the start again at the end.
    bool rewound = false;
    while (done < frames) {
      for (int c = 0; c < channels_; ++c) rows_[c] = rows[c] + done;
      const int64_t n = file_.ReadPlanar(rows_.data(), frames - done);
      if (n == 0) {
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
    if (used_ == size_) used_ = 0;
    const int n = std::min(frames - done, size_ - used_);
    for (int c = 0; c < channels_; ++c) {
      std::memcpy(rows[c] + done, Row(c) + used_, sizeof(float) * n);
    }
    used_ += n;
    done += n;
  }
}

}  // namespace orvane::engine
