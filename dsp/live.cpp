#include "dsp/live.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif


namespace orvane::dsp {

namespace {

// Flushes denormal numbers to zero (and reads them as zero) for as long as it lives, and puts the
// thread's floating-point mode back as it was: a vocoder whose input falls silent leaves
// decaying values in its overlap and limiter, which as denormals would cost many times a normal
// number's time on most processors.
class DenormalsFlushed {
 public:
#if defined(__SSE__)
  DenormalsFlushed() : saved_(_mm_getcsr()) {
    _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
  }
  ~DenormalsFlushed() { _mm_setcsr(saved_); }

 private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_;
#elif defined(__aarch64__)
  DenormalsFlushed() {
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved_));
    const unsigned long flushed = saved_ | kFlushToZero;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(flushed));
  }
  ~DenormalsFlushed() { __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_)); }

 private:
  static constexpr unsigned long kFlushToZero = 1ul << 24;
  unsigned long saved_;
#else
  // The fallback where no flush is known for the processor: the mode is left as it is. The sound
  // is the same (a denormal is exact, only slow); what a sound dying away costs may grow many
  // times over for a while, and nothing else changes. A port to such a processor adds its flush
  // here.
  DenormalsFlushed() = default;
#endif
  DenormalsFlushed(const DenormalsFlushed&) = delete;
  DenormalsFlushed& operator=(const DenormalsFlushed&) = delete;
};

}  // namespace

LiveStream::LiveStream(const Settings& settings, int channels, double sample_rate)
    : settings_(settings),
      channels_(channels),
      length_(settings.chunk_length),
      vocoder_(settings.chunk_length, settings.chunk_overlap, settings.band_count, channels,
               sample_rate, 0, 1, settings.envelope_time),
      step_(vocoder_.span()),
      lag_(vocoder_.latency()),
      workspace_(vocoder_),
      tail_(vocoder_, sample_rate, BlendOf(settings)),
      input_(static_cast<size_t>(length_) * (channels + 1), 0.0f),
      vocoded_(static_cast<size_t>(length_) * channels, 0.0f),
      ready_(static_cast<size_t>(step_) * channels, 0.0f),
      input_rows_(channels + 1),
      vocoded_rows_(channels) {
  for (int s = 0; s <= channels; ++s) input_rows_[s] = InputRow(s);
  for (int c = 0; c < channels; ++c) {
    vocoded_rows_[c] = vocoded_.data() + static_cast<size_t>(c) * length_;
  }
}

void LiveStream::Run(const float* modulator, const float* const* carrier, float* const* output,
                     int frames) {
  int done = 0;
  while (done < frames) {
    const int n = std::min(frames - done, step_ - gathered_);
    const size_t bytes = sizeof(float) * n;
    std::memcpy(InputRow(0) + lag_ + gathered_, modulator + done, bytes);
    for (int c = 0; c < channels_; ++c) {
      std::memcpy(InputRow(c + 1) + lag_ + gathered_, carrier[c] + done, bytes);
    }
    for (int c = 0; c < channels_; ++c) {
      std::memcpy(output[c] + done, Ready(c) + gathered_, bytes);
    }
    gathered_ += n;
    done += n;
    if (gathered_ == step_) {
      Step();
      gathered_ = 0;
    }
  }
}

// The gathered step through the render's signal path: vocoded with the input before it,
// finished by the tail, and kept to be handed out; the end of the input then leads the next step.
void LiveStream::Step() {
  const Vocoder::Batch told =
      vocoder_.Process(input_rows_.data(), vocoded_rows_.data(), workspace_);
  double energy = 0.0;
  const float* const* limited =
      tail_.Finish(vocoded_rows_.data(), told.block_energies, &energy, input_rows_.data() + 1);
  recent_output_[steps_done_ % kRecentSteps] = energy;
  recent_modulator_[steps_done_ % kRecentSteps] = told.modulator_energy;
  ++steps_done_;
  for (int c = 0; c < channels_; ++c) std::memcpy(Ready(c), limited[c], sizeof(float) * step_);
  for (int s = 0; s <= channels_; ++s) {
    std::memmove(InputRow(s), InputRow(s) + step_, sizeof(float) * lag_);
  }
}

double LiveStream::RecentRatio() const {
  const int64_t steps =
      std::min<int64_t>({steps_done_, kRecentSteps, (kRecentFrames + step_ - 1) / step_});
  double output = 0.0, modulator = 0.0;
  for (int64_t i = steps_done_ - steps; i < steps_done_; ++i) {
    output += recent_output_[i % kRecentSteps];
    modulator += recent_modulator_[i % kRecentSteps];
  }
  return modulator > 0.0 ? output / modulator : 0.0;
}

void LiveStream::RescaleLevel(const LiveStream& earlier) {
  // Within the level match's own reach (6 dB either way in level).
  constexpr double kMostRatio = 16.0;
  const double mine = RecentRatio();
  const double theirs = earlier.RecentRatio();
  if (mine > 0.0 && theirs > 0.0) {
    tail_.RescaleLevel(std::clamp(mine / theirs, 1.0 / kMostRatio, kMostRatio));
  }
}

LivePath::LivePath(std::unique_ptr<LiveStream> first)
    : channels_(first->channels()),
      current_(std::move(first)),
      history_(static_cast<size_t>(kHistory) * (channels_ + 1), 0.0f),
      scratch_(static_cast<size_t>(kBlock) * channels_, 0.0f),
      fade_(kCrossfade),
      in_rows_(channels_ + 1),
      out_rows_(channels_),
      scratch_rows_(channels_) {
  if (channels_ > kMostChannels) throw std::invalid_argument("too many channels for a live path");
  for (int c = 0; c < channels_; ++c)
    scratch_rows_[c] = scratch_.data() + static_cast<size_t>(c) * kBlock;
  // Equal gain: the two streams' gains (sin^2 and cos^2) sum to one at every frame.
  for (int j = 0; j < kCrossfade; ++j) {
    const double s = std::sin(0.5 * std::numbers::pi * (j + 0.5) / kCrossfade);
    fade_[j] = static_cast<float>(s * s);
  }
}

LivePath::~LivePath() = default;

// The offered stream takes the level from the running one, and is to catch up on the input
// kept from a step boundary of its own as far back as its output depends on (two chunks and the
// limiter's delay) and as its level needs (its latency and kRecentFrames): its steps then fall
// where they would had it run from the first frame, so its output is what it would have been.
bool LivePath::Offer(std::unique_ptr<LiveStream>& next) {
  if (busy()) return false;
  next_ = std::move(next);
  next_->ContinueLevel(*current_);
  const int64_t step = next_->step();
  const int64_t needed = std::min<int64_t>(
      kHistory - step,
      std::max<int64_t>(2 * int64_t{next_->settings().chunk_length} + Tail::kDelay,
                        next_->latency() + LiveStream::kRecentFrames));
  next_from_ = std::max<int64_t>(0, (kept_ - needed) / step * step);
  return true;
}

void LivePath::Feed(LiveStream& stream, int64_t from, int frames, float* const* out) {
  const size_t at = static_cast<size_t>(from % kHistory);
  for (int s = 0; s <= channels_; ++s) in_rows_[s] = HistoryRow(s) + at;
  stream.Run(in_rows_[0], in_rows_.data() + 1, out != nullptr ? out : scratch_rows_.data(), frames);
}

// Feeds the offered stream at most `budget` of the kept frames it has not had yet.
void LivePath::CatchUp(int64_t budget) {
  const int64_t to = std::min(kept_, next_from_ + budget);
  while (next_from_ < to) {
    const int n = static_cast<int>(
        std::min<int64_t>({to - next_from_, kBlock, kHistory - next_from_ % kHistory}));
    Feed(*next_, next_from_, n, nullptr);
    next_from_ += n;
  }
}

// The offered stream, caught up, moves its level to what its own output needs (a few chunks'
// measure of its own would be far from it) and takes over; the running one starts to fade out.
void LivePath::TakeOver() {
  next_->RescaleLevel(*current_);
  fading_ = std::move(current_);
  current_ = std::move(next_);
  faded_ = 0;
}

void LivePath::Run(const float* modulator, const float* const* carrier, float* const* output,
                   int frames) {
  DenormalsFlushed flushed;
  // In parts of at most half of what is kept, however long the host's block.
  constexpr int kPart = kHistory / 2;
  const float* in[kMostChannels];
  float* out[kMostChannels];
  for (int done = 0; done < frames; done += kPart) {
    for (int c = 0; c < channels_; ++c) {
      in[c] = carrier[c] + done;
      out[c] = output[c] + done;
    }
    RunPart(modulator + done, in, out, std::min(frames - done, kPart));
  }
}

void LivePath::RunPart(const float* modulator, const float* const* carrier, float* const* output,
                       int frames) {
  // An offered stream catches up by kCatchUp frames a part more than the part brings, so what it
  // has yet to have never outgrows what is kept.
  if (next_) CatchUp(kCatchUp + int64_t{frames});
  int done = 0;
  while (done < frames) {
    const bool caught_up = next_ && next_from_ == kept_;
    if (caught_up && current_->AtBoundary()) TakeOver();
    int n = std::min(frames - done, kBlock);
    n = std::min<int64_t>(n, kHistory - kept_ % kHistory);
    if (next_ && caught_up) n = std::min(n, current_->ToBoundary());
    if (fading_) n = std::min(n, kCrossfade - faded_);
    // The input is kept first: the output rows may be the input rows.
    const size_t at = static_cast<size_t>(kept_ % kHistory);
    std::memcpy(HistoryRow(0) + at, modulator + done, sizeof(float) * n);
    for (int c = 0; c < channels_; ++c) {
      std::memcpy(HistoryRow(c + 1) + at, carrier[c] + done, sizeof(float) * n);
    }
    const int64_t from = kept_;
    kept_ += n;
    for (int c = 0; c < channels_; ++c) out_rows_[c] = output[c] + done;
    Feed(*current_, from, n, out_rows_.data());
    if (next_ && next_from_ == from) {
      Feed(*next_, from, n, nullptr);
      next_from_ += n;
    }
    if (fading_) {
      Feed(*fading_, from, n, nullptr);
      const float* fade = fade_.data() + faded_;
      for (int c = 0; c < channels_; ++c) {
        float* y = out_rows_[c];
        const float* old = scratch_rows_[c];
        for (int j = 0; j < n; ++j) y[j] = old[j] + fade[j] * (y[j] - old[j]);
      }
      faded_ += n;
      if (faded_ == kCrossfade) retired_ = std::move(fading_);
    }
    done += n;
  }
}

}  // namespace orvane::dsp
