#include "engine/render.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "dsp/tail.h"
#include "dsp/vocoder.h"
#include "engine/pipeline.h"
#include "engine/streams.h"
#include "engine/texts.h"
#include "engine/threads.h"

namespace orvane::engine {

namespace {

using dsp::Tail;
using dsp::Vocoder;

// About this many samples per block, the steps the tail matches the level over (Tail).
constexpr int kBatchSamples = 8192;
// Blocks per batch: fewer batches hand over between threads and pass through the tail for the
// same sound (one batch of two blocks cost about a tenth less processor time than two of one,
// at the same memory for the batches in flight), and memory stays small.
constexpr int kBlocksPerBatch = 2;
// Batches are vocoded on at most this many threads: a few of them already keep ahead of the
// reader and the writer, which work in order on one thread each.
constexpr int kMostWorkers = 6;
// The batches in flight (read, being vocoded or waiting to be written) take at most about this
// much memory (as many batches of two blocks as there were of one in 1.5 MiB, so as many
// workers keep busy), but there are always at least kFewestSlots of them.
constexpr size_t kSlotMemory = 3 << 20;
constexpr int kFewestSlots = 3;
// The most memory a render's buffers may take: a carrier with more channels than fit is refused.
constexpr int64_t kMostRenderBytes = int64_t{1} << 30;

// The shape of the batches of one render.
struct Layout {
  int channels;   // carrier channels
  int span;       // samples per batch
  int latency;    // the vocoder's
  int64_t delay;  // from input frame to output frame: the vocoder's latency and the tail's
  size_t input_stride() const { return static_cast<size_t>(latency) + span; }
  size_t output_stride() const { return static_cast<size_t>(span) + latency; }
  size_t input_floats() const { return input_stride() * (channels + 1); }
  size_t output_floats() const { return output_stride() * channels; }
};

// Reads the modulator (mono, at the carrier's rate) and the carrier (repeating) a batch at a
// time, the carrier split into channels, each row led by the last samples of the batch before.
// Past the modulator's end both are silent (the carrier has nothing to give where the voice
// has ended); batches go on until the output has caught up with the modulator's end. Returns
// the modulator's length.
int64_t ReadBatches(ModulatorStream& voice, CarrierStream& synth, const Layout& layout,
                    Pipeline& pipeline) {
  const int channels = layout.channels;
  const int span = layout.span;
  const int lead = layout.latency;
  std::vector<float> history(static_cast<size_t>(lead) * (channels + 1), 0.0f);
  std::vector<float*> rows(channels);
  int64_t length = -1;  // once the modulator has ended
  int64_t fed = 0;
  for (int64_t n = 0;; ++n) {
    Slot* b = pipeline.ToFill(n);
    if (b == nullptr) return length;
    auto row = [&](int s) { return b->input.get() + s * layout.input_stride(); };
    int got = 0;
    if (length < 0) {
      got = voice.Read(row(0) + lead, span);
      for (int c = 0; c < channels; ++c) rows[c] = row(c + 1) + lead;
      synth.Read(rows.data(), got);
      fed += got;
      if (got < span) length = fed;
    }
    for (int s = 0; s <= channels; ++s) std::fill(row(s) + lead + got, row(s) + lead + span, 0.0f);
    for (int s = 0; s <= channels; ++s) {
      float* kept = history.data() + static_cast<size_t>(s) * lead;
      std::memcpy(row(s), kept, sizeof(float) * lead);
      std::memcpy(kept, row(s) + span, sizeof(float) * lead);
    }
    // This batch's first frame is output frame `start`; it is the last batch once it reaches
    // the modulator's end.
    const int64_t start = n * span - layout.delay;
    b->frames = span;
    b->last = length >= 0 && start + span >= length;
    if (b->last) b->frames = static_cast<int>(std::max<int64_t>(0, length - start));
    pipeline.Filled(n);
    if (b->last) return length;
  }
}

// Vocodes batches, whichever comes next, until there are no more.
void VocodeBatches(const Vocoder& vocoder, Vocoder::Workspace& workspace, const Layout& layout,
                   Pipeline& pipeline) {
  std::vector<const float*> inputs(layout.channels + 1);
  std::vector<float*> outputs(layout.channels);
  for (int64_t n; (n = pipeline.ToVocode()) >= 0;) {
    Slot& b = pipeline.At(n);
    for (int s = 0; s <= layout.channels; ++s) {
      inputs[s] = b.input.get() + s * layout.input_stride();
    }
    for (int c = 0; c < layout.channels; ++c) {
      outputs[c] = b.output.get() + c * layout.output_stride();
    }
    b.told = vocoder.Process(inputs.data(), outputs.data(), workspace);
    pipeline.Vocoded(n);
  }
}

// Finishes each vocoded batch in order through the signal's tail and writes the frames that
// belong to the output: frame t of the output leaves the tail `delay` frames after input frame t
// went in. Returns the frames written.
int64_t WriteBatches(const Vocoder& vocoder, const Layout& layout, double rate,
                     const dsp::Blend& blend, Pipeline& pipeline, FrameSink& sink,
                     const Progress& progress, int64_t expected) {
  const int channels = layout.channels;
  const int span = layout.span;
  Tail tail(vocoder, rate, blend);
  std::vector<float*> rows(channels);
  std::vector<const float*> carrier(channels);
  std::vector<const float*> from(channels);
  int64_t written = 0;
  for (int64_t n = 0;; ++n) {
    Slot* b = pipeline.ToWrite(n);
    if (b == nullptr) return written;
    for (int c = 0; c < channels; ++c) {
      rows[c] = b->output.get() + c * layout.output_stride();
      // The batch's carrier rows: they line up with the vocoded frames from their start.
      carrier[c] = b->input.get() + (c + 1) * layout.input_stride();
    }
    const float* const* limited =
        tail.Finish(rows.data(), b->told.block_energies, nullptr, carrier.data());
    const int64_t start = n * span - layout.delay;  // the output frame of this batch's first
    const int64_t begin = std::max<int64_t>(start, 0);
    const int64_t end = start + b->frames;
    if (end > begin) {
      for (int c = 0; c < channels; ++c) from[c] = limited[c] + (begin - start);
      sink.Write(from.data(), end - begin);
      written += end - begin;
    }
    const bool last = b->last;
    pipeline.Written(n);
    if (progress) progress(written, expected);
    if (last) return written;
  }
}

// About the memory a render's buffers take, per channel and in all: the batches in flight, each
// worker's spectra, the limiter's line and the blocks read and written.
int64_t RenderBytes(const Layout& layout, int slots, int workers, int bins) {
  const int64_t floats =
      static_cast<int64_t>(slots) * (layout.input_stride() + layout.output_stride()) + layout.span +
      Tail::kDelay + 3 * int64_t{kBlockFrames};
  const int64_t spectra = static_cast<int64_t>(workers) * (bins + 8);
  return (layout.channels + 1) * (floats * 4 + spectra * 8);
}

// The processors this process may run on.
int Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The hops a render needs, with the vocoder's reach and the tail's.
int64_t NeededHops(const dsp::Settings& settings, int64_t expected) {
  const int hop = settings.chunk_length - settings.chunk_overlap;
  return (expected + settings.chunk_length + Tail::kDelay) / hop + 1;
}

// The hops per block: about kBatchSamples samples, and no more than a short render needs.
int BatchHops(const dsp::Settings& settings, int64_t expected) {
  const int hop = settings.chunk_length - settings.chunk_overlap;
  return static_cast<int>(std::clamp<int64_t>(NeededHops(settings, expected), 1,
                                              std::max(1, kBatchSamples / hop)));
}

// The blocks per batch: kBlocksPerBatch, or as many as a short render needs.
int BatchBlocks(const dsp::Settings& settings, int64_t expected, int hops) {
  return static_cast<int>(
      std::clamp<int64_t>(NeededHops(settings, expected) / hops, 1, kBlocksPerBatch));
}

// How many workers vocode and how many batches are in flight.
struct Crowd {
  int workers;
  int slots;
};

// Threads: the reader, the writer (the calling thread) and the workers that vocode, one per
// processor (the reader and the writer wait much of the time, so a processor each would often
// stand idle), at most kMostWorkers, and no more than there are batches of the `expected` frames.
// Each worker has a batch in flight and two more let the reader and the writer work alongside.
// Memory grows with the channels: every buffer holds a row per channel. Near the bound, one
// worker does; past it, the run is refused before it starts (FileError on `carrier`).
Crowd CrowdFor(const Layout& layout, int64_t expected, int chunk_length,
               const std::string& carrier) {
  const int64_t batches = (expected + layout.delay) / layout.span + 1;
  const size_t slot_bytes = sizeof(float) * (layout.input_floats() + layout.output_floats());
  Crowd c;
  c.workers = static_cast<int>(std::min<int64_t>({Processors(), kMostWorkers, batches}));
  c.slots = std::clamp(static_cast<int>(kSlotMemory / slot_bytes), kFewestSlots,
                       c.workers + kFewestSlots - 1);
  c.workers = std::min(c.workers, c.slots - kFewestSlots + 1);
  const int bins = dsp::BinCount(chunk_length);
  if (RenderBytes(layout, c.slots, c.workers, bins) > kMostRenderBytes) {
    c.workers = 1;
    c.slots = kFewestSlots;
  }
  const int64_t bytes = RenderBytes(layout, c.slots, c.workers, bins);
  if (bytes > kMostRenderBytes) {
    throw FileError(carrier, std::to_string(layout.channels) + texts::kEngineChannelsNeed +
                                 std::to_string(bytes >> 20) + texts::kEngineMiBAtChunkLength +
                                 std::to_string(chunk_length) + texts::kEngineMemoryLimit +
                                 std::to_string(kMostRenderBytes >> 20) + texts::kEngineMiB);
  }
  return c;
}

}  // namespace

int64_t Render(InputFile& modulator, InputFile& carrier, const dsp::Settings& settings,
               FrameSink& sink, const Progress& progress) {
  const int channels = carrier.channels();
  const int rate = carrier.sample_rate();
  ModulatorStream voice(modulator, rate);
  CarrierStream synth(carrier, voice.expected());
  const int hops = BatchHops(settings, voice.expected());
  const int blocks = BatchBlocks(settings, voice.expected(), hops);
  // The vocoder's transforms are planned as its workspaces are made, while the reader starts on
  // the first batch.
  const Vocoder vocoder(settings.chunk_length, settings.chunk_overlap, settings.band_count,
                        channels, rate, hops, blocks, settings.envelope_time);
  Layout layout;
  layout.channels = channels;
  layout.span = vocoder.span();
  layout.latency = vocoder.latency();
  layout.delay = vocoder.latency() + Tail::kDelay;

  const Crowd crowd = CrowdFor(layout, voice.expected(), settings.chunk_length, carrier.name());
  // A running envelope makes each batch depend on the one before: one worker, in order.
  const int workers = settings.envelope_time > 0.0 ? 1 : crowd.workers;
  const int slots = crowd.slots;

  Pipeline pipeline(slots, layout.input_floats(), layout.output_floats());
  Failure failure;
  int64_t length = -1;
  // The reader and the workers run on the process's kept threads; the crew waits for them
  // however this function is left.
  Crew crew;
  crew.Start([&] {
    try {
      length = ReadBatches(voice, synth, layout, pipeline);
    } catch (...) {
      failure.Keep(std::current_exception());
      pipeline.Abandon();
    }
  });
  // Each worker's buffers, allocated here before it starts (a render short of memory fails
  // before its first batch is vocoded), and kept until every worker has returned.
  std::vector<std::unique_ptr<Vocoder::Workspace>> workspaces;
  int64_t written = 0;
  try {
    for (int w = 0; w < workers; ++w) {
      try {
        workspaces.push_back(std::make_unique<Vocoder::Workspace>(vocoder));
        Vocoder::Workspace* workspace = workspaces.back().get();
        crew.Start([&, workspace] {
          try {
            VocodeBatches(vocoder, *workspace, layout, pipeline);
          } catch (...) {
            failure.Keep(std::current_exception());
            pipeline.Abandon();
          }
        });
      } catch (...) {
        if (w == 0) throw;
        break;  // the workers there are will do
      }
    }
    written = WriteBatches(vocoder, layout, rate, dsp::BlendOf(settings), pipeline, sink, progress,
                           voice.expected());
  } catch (...) {
    failure.Keep(std::current_exception());
    pipeline.Abandon();
  }
  crew.Wait();
  failure.Rethrow();
  if (length == 0) throw FileError(modulator.name(), texts::kEngineNoFrames);
  return written;
}

}  // namespace orvane::engine
