#pragma once
// One instance of the bundle's plugins (lv2/plugin.cpp) and what its audio thread and the host's
// worker thread tell each other (lv2/worker.cpp).
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/live.h"
#include "dsp/settings.h"

namespace orvane::lv2plugin {

// Where one plugin of the bundle takes its sound. Its ports, in index order: the audio inputs
// (the voice's, then the carrier's channels, or the other way round), the outputs, the controls
// of the settings' first kBeforeLatency rows, the latency, the controls of the other rows.
struct Variant {
  const char* uri;
  int channels;       // the carrier's, which the vocoder shapes
  int outputs;        // output ports: one per channel, or two for the plain-input plugin's one
  bool voice_first;   // the voice's input comes before the carrier's
  bool needs_worker;  // makes no stream in run(): hard real-time capable
};
constexpr int kBeforeLatency = dsp::kPanelSettingCount;  // ported before the latency
constexpr int kMostOutputs = 2;

// What an input sample may be: beyond it (a sound 24 dB over full scale), it is held there; a
// sample that is no number (NaN, infinite) is silence.
constexpr float kLoudest = 16.0f;
// The most an output sample may be, whatever happened on the way.
constexpr float kFullScale = 1.0f;
// The host's blocks go through the path in pieces of at most this many frames, each cleaned first.
constexpr int kPiece = 256;
// Streams between the audio thread and the worker, in flight at once at most.
constexpr int kSlots = 16;
// A reply the worker has not sent within this many seconds of audio is given up: the next run
// asks again.
constexpr double kPatience = 1.0;

// One instance: its ports, its path, and what has been asked of the worker.
struct Plugin {
  const Variant* variant = nullptr;
  int channels = 0;
  double sample_rate = 0.0;
  const float* carrier[2] = {nullptr, nullptr};
  const float* modulator = nullptr;
  float* output[kMostOutputs] = {nullptr, nullptr};
  const float* controls[dsp::kSettingCount] = {};  // by the settings' rows
  float* latency = nullptr;
  const LV2_Worker_Schedule* worker = nullptr;  // null: the host has no worker

  std::unique_ptr<dsp::LivePath> path;
  dsp::Settings asked;  // what the path runs, or the stream awaited will
  // The request whose reply run() waits for (0: none), the last request's number, and the frames
  // run since it was asked.
  uint32_t awaited = 0;
  uint32_t tickets = 0;
  int64_t waited = 0;
  // The last request whose reply the worker could not hand the host (its stream freed).
  std::atomic<uint32_t> unanswered{0};
  // Streams between the threads: made by the worker and not yet taken by run(), or retired by
  // run() for the worker to free. Each is owned by the one message that names its slot.
  std::array<std::atomic<dsp::LiveStream*>, kSlots> parked{};
  // Retired streams not yet handed to the worker (its queue was full), the audio thread's.
  std::array<dsp::LiveStream*, kSlots> to_free{};

  // The inputs of one piece, cleaned.
  std::array<float, kPiece> clean_modulator{};
  std::array<std::array<float, kPiece>, 2> clean_carrier{};

  ~Plugin() {
    for (auto& slot : parked) delete slot.exchange(nullptr);
    for (dsp::LiveStream* s : to_free) delete s;
  }
};

// What run() and the worker tell each other: make a stream for `settings` (request `ticket`;
// the reply names the slot that holds the stream made, or -1 where there was no memory for
// it), or free the stream in `slot`.
struct Message {
  enum Kind { kMake, kFree };
  Kind kind = kMake;
  dsp::Settings settings;
  uint32_t ticket = 0;
  int slot = -1;
};

// The audio thread's side of the exchange (lv2/worker.cpp), called from run().
// Without the host's worker: makes a stream for `wanted` in run() itself and offers it.
void MakeHere(Plugin& p, const dsp::Settings& wanted);
// Asks the worker for a stream for `wanted` (asked again next run if its queue is full).
void AskWorker(Plugin& p, const dsp::Settings& wanted);
// Keeps a stream the audio thread is done with, for the worker to free.
void Retire(Plugin& p, dsp::LiveStream* stream);
// Hands the retired streams to the worker.
void HandOverRetired(Plugin& p);
// Gives up a request whose reply could not be sent or has not come in time.
void GiveUpLostReply(Plugin& p, uint32_t frames);

// The worker's side: LV2's work() and work_response().
LV2_Worker_Status Work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
LV2_Worker_Status WorkResponse(LV2_Handle instance, uint32_t size, const void* body);

}  // namespace orvane::lv2plugin
