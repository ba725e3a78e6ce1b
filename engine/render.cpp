#include "engine/render.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/texts.h"
#include "engine/limiter.h"
#include "engine/vocoder.h"

namespace orvane::engine {

namespace {

// About this many samples per batch: enough that handing batches between threads costs
// nothing to speak of, little enough that memory stays small.
constexpr int kBatchSamples = 8192;
// Batches in flight between two stages.
constexpr int kSlots = 4;

// One batch of planar samples: `channels` rows of `span` samples.
struct Batch {
  std::vector<float> samples;
  int span = 0;
  int frames = 0;     // valid frames (input: fewer only at the modulator's end)
  bool last = false;  // no batch follows
  float* row(int c) { return samples.data() + static_cast<size_t>(c) * span; }
};

// Hands batches from one thread to another through a ring of slots. Either side may stop the
// other with Abandon, after which every wait returns null.
class Handoff {
 public:
  Handoff(int rows, int span) : slots_(kSlots) {
    for (Batch& b : slots_) {
      b.samples.assign(static_cast<size_t>(rows) * span, 0.0f);
      b.span = span;
    }
  }
  Batch* Empty() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || filled_ < kSlots; });
    return abandoned_ ? nullptr : &slots_[(first_ + filled_) % kSlots];
  }
  void Fill() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++filled_;
    changed_.notify_all();
  }
  Batch* Full() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || filled_ > 0; });
    return abandoned_ ? nullptr : &slots_[first_];
  }
  void Drain() {
    std::lock_guard<std::mutex> lock(mutex_);
    first_ = (first_ + 1) % kSlots;
    --filled_;
    changed_.notify_all();
  }
  void Abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
  }

 private:
  std::vector<Batch> slots_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int first_ = 0;
  int filled_ = 0;
  bool abandoned_ = false;
};

// The first failure of any stage, rethrown by Render.
class Failure {
 public:
  void Keep(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = e;
  }
  void Rethrow() {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr error_;
};

// Reads the modulator (mono, at the carrier's rate) and the carrier (repeating) a batch at a
// time, the carrier split into channels. Past the modulator's end both are silent, so the last
// chunks of a file vocoded with itself stay identical on both sides.
void ReadBatches(ModulatorStream& voice, CarrierStream& synth, int channels, Handoff& to_dsp) {
  Batch* first = to_dsp.Empty();
  if (first == nullptr) return;
  const int span = first->span;
  std::vector<float> interleaved(static_cast<size_t>(span) * channels);
  for (;;) {
    Batch* b = to_dsp.Empty();
    if (b == nullptr) return;
    const int got = voice.Read(b->row(0), span);
    std::fill(b->row(0) + got, b->row(0) + span, 0.0f);
    synth.Read(interleaved.data(), got);
    for (int c = 0; c < channels; ++c) {
      float* row = b->row(c + 1);
      const float* src = interleaved.data() + c;
      for (int i = 0; i < got; ++i) row[i] = src[static_cast<size_t>(i) * channels];
      std::fill(row + got, row + span, 0.0f);
    }
    b->frames = got;
    b->last = got < span;
    to_dsp.Fill();
    if (b->last) return;
  }
}

// Limits each finished batch and writes the frames that belong to the output: frame t of the
// output leaves the limiter `delay` frames after input frame t went in.
void WriteBatches(Handoff& from_dsp, int channels, double rate, int64_t delay, FrameSink& sink,
                  std::atomic<int64_t>& written) {
  Batch* first = from_dsp.Full();
  if (first == nullptr) return;
  const int span = first->span;
  Limiter limiter(channels, kLimiterRelease * rate, span);
  std::vector<const float*> rows(channels);
  std::vector<const float*> from(channels);
  int64_t leaving = 0;
  for (;;) {
    Batch* b = from_dsp.Full();
    if (b == nullptr) return;
    for (int c = 0; c < channels; ++c) rows[c] = b->row(c);
    const float* const* limited = limiter.Process(rows.data(), span);
    const int64_t start = leaving - delay;  // the output frame of this batch's first frame
    leaving += span;
    const int64_t begin = std::max<int64_t>(start, 0);
    const int64_t end = start + b->frames;
    if (end > begin) {
      for (int c = 0; c < channels; ++c) from[c] = limited[c] + (begin - start);
      sink.Write(from.data(), end - begin);
      written.store(written.load(std::memory_order_relaxed) + (end - begin),
                    std::memory_order_release);
    }
    const bool last = b->last;
    from_dsp.Drain();
    if (last) return;
  }
}

// The processors this process may run on.
int Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int64_t Render(InputFile& modulator, InputFile& carrier, const RenderSettings& settings,
               FrameSink& sink, const Progress& progress) {
  const int channels = carrier.channels();
  const int rate = carrier.sample_rate();
  ModulatorStream voice(modulator, rate);
  CarrierStream synth(carrier);
  const int hop = settings.chunk_length - settings.chunk_overlap;
  const int hops = std::max(1, kBatchSamples / hop);
  // A short render does not pay for a large team: about one thread more per second of sound,
  // up to the processors there are.
  const int64_t seconds = voice.expected() / std::max(1, rate);
  const int threads = static_cast<int>(std::min<int64_t>(Processors(), 2 + seconds));
  const int span = hops * hop;
  const int64_t delay = settings.chunk_overlap + Limiter::kDelay;  // the vocoder's, the limiter's

  Handoff to_dsp(channels + 1, span);
  Handoff from_dsp(channels, span);
  Failure failure;
  std::atomic<int64_t> written{0};
  std::thread reader([&] {
    try {
      ReadBatches(voice, synth, channels, to_dsp);
    } catch (...) {
      failure.Keep(std::current_exception());
      to_dsp.Abandon();
    }
  });
  std::thread writer([&] {
    try {
      WriteBatches(from_dsp, channels, rate, delay, sink, written);
    } catch (...) {
      failure.Keep(std::current_exception());
      from_dsp.Abandon();
      to_dsp.Abandon();
    }
  });

  // The vocoder runs here: a batch in, a batch out, and silence after the modulator's end
  // until the output has caught up with it.
  int64_t length = -1;  // the modulator's length, once it has ended
  int64_t fed = 0;
  int64_t out_frames = 0;  // output frames (of the modulator's length) handed to the writer
  const std::vector<float> silence(span, 0.0f);
  std::vector<const float*> inputs(channels + 1, silence.data());
  std::vector<float*> outputs(channels);
  try {
    // Made while the reader starts on the first batch: planning the transforms takes a moment.
    Vocoder vocoder(settings.chunk_length, settings.chunk_overlap, settings.band_count, channels,
                    rate, hops, threads);
    for (bool done = false; !done;) {
      Batch* in = nullptr;
      if (length < 0) {
        in = to_dsp.Full();
        if (in == nullptr) break;
        for (int s = 0; s <= channels; ++s) inputs[s] = in->row(s);
        fed += in->frames;
        if (in->last) length = fed;
      } else {
        std::fill(inputs.begin(), inputs.end(), silence.data());
      }
      Batch* out = from_dsp.Empty();
      if (out == nullptr) break;
      for (int c = 0; c < channels; ++c) outputs[c] = out->row(c);
      vocoder.Process(inputs.data(), outputs.data());
      if (in != nullptr) to_dsp.Drain();
      // This batch's first frame is output frame `start`; it is the last batch once it reaches
      // the modulator's end.
      const int64_t start = out_frames - delay;
      out_frames += span;
      out->frames = span;
      if (length >= 0 && start + span >= length) {
        out->frames = static_cast<int>(std::max<int64_t>(0, length - start));
        done = true;
      }
      out->last = done;
      from_dsp.Fill();
      if (progress) progress(written.load(std::memory_order_acquire), voice.expected());
    }
  } catch (...) {
    failure.Keep(std::current_exception());
    to_dsp.Abandon();
    from_dsp.Abandon();
  }
  reader.join();
  writer.join();
  failure.Rethrow();
  if (length == 0) throw FileError(modulator.name(), texts::kEngineNoFrames);
  if (progress) progress(written.load(), voice.expected());
  return written.load();
}

}  // namespace orvane::engine
