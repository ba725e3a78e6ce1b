// Orvane's vocoder as an LV2 plugin: a voice (the modulator) and a carrier in, the settings'
// controls, and the latency reported to the host. Four plugins in one bundle, the same code with
// the voice and the carrier on other ports (kVariants): the carrier on the main inputs and the
// voice on a sidechain (stereo and mono), the voice on the main input and the carrier on the
// sidechain (for a host that delays only the main input by the latency it compensates), and the
// voice and the carrier side by side on plain inputs (for a host without sidechains).
//
// The sound is the engine's own signal path in its live form (dsp/live.h). run() does no
// more than hand the ports' buffers to it, cleaned of what no sound holds (kLoudest): every
// buffer and transform is made at instantiation, and a stream for new settings is made by the
// host's worker thread, offered to the path in the audio thread, and freed by the worker again
// once it has faded out. Every stream between the two threads is parked in the plugin's own
// slots, so one the host never hands back is freed at cleanup. Only the plain-input plugin runs
// without a worker (offline tools, hosts without one): it makes and frees streams in run(), and
// does not claim to be hard real-time capable.
#include <fftw3.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "dsp/live.h"
#include "dsp/settings.h"
#include "dsp/transforms.h"
#include "lv2/texts.h"

namespace orvane::lv2plugin {

namespace {

using dsp::LivePath;
using dsp::LiveStream;
using dsp::Settings;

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
constexpr Variant kVariants[] = {
    {"urn:orvane:lv2:vocoder", 2, 2, false, true},
    {"urn:orvane:lv2:vocoder-mono", 1, 1, false, true},
    {"urn:orvane:lv2:vocoder-voice", 2, 2, true, true},
    {"urn:orvane:lv2:vocoder-pair", 1, 2, true, false},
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

  std::unique_ptr<LivePath> path;
  Settings asked;  // what the path runs, or the stream awaited will
  // The request whose reply run() waits for (0: none), the last request's number, and the frames
  // run since it was asked.
  uint32_t awaited = 0;
  uint32_t tickets = 0;
  int64_t waited = 0;
  // The last request whose reply the worker could not hand the host (its stream freed).
  std::atomic<uint32_t> unanswered{0};
  // Streams between the threads: made by the worker and not yet taken by run(), or retired by
  // run() for the worker to free. Each is owned by the one message that names its slot.
  std::array<std::atomic<LiveStream*>, kSlots> parked{};
  // Retired streams not yet handed to the worker (its queue was full), the audio thread's.
  std::array<LiveStream*, kSlots> to_free{};

  // The inputs of one piece, cleaned.
  std::array<float, kPiece> clean_modulator{};
  std::array<std::array<float, kPiece>, 2> clean_carrier{};

  ~Plugin() {
    for (auto& slot : parked) delete slot.exchange(nullptr);
    for (LiveStream* s : to_free) delete s;
  }
};

// What run() and the worker tell each other: make a stream for `settings` (request `ticket`;
// the reply names the slot that holds the stream made, or -1 where there was no memory for
// it), or free the stream in `slot`.
struct Message {
  enum Kind { kMake, kFree };
  Kind kind = kMake;
  Settings settings;
  uint32_t ticket = 0;
  int slot = -1;
};

// A control's value, or `otherwise` where the port is not connected or holds no number.
double ValueOf(const float* port, double otherwise) {
  return port != nullptr && std::isfinite(*port) ? *port : otherwise;
}

// The settings the controls ask for: each within its row's range (dsp/settings.h), the chunk
// length the offered one nearest (on its logarithmic scale), then within the DSP's limits as the
// command line's numbers are.
Settings Wanted(const Plugin& p) {
  Settings s;
  for (int i = 0; i < dsp::kSettingCount; ++i) {
    const auto index = static_cast<dsp::SettingIndex>(i);
    const dsp::SettingRow& row = dsp::kSettingRows[index];
    dsp::SetValue(s, index,
                  std::clamp(ValueOf(p.controls[i], row.initial), row.lowest, row.highest));
  }
  // The chunk length: the choice nearest the control's value on a logarithmic scale.
  const dsp::SettingRow& lengths = dsp::kSettingRows[dsp::kChunkLengthSetting];
  const double length = std::clamp(ValueOf(p.controls[dsp::kChunkLengthSetting], lengths.initial),
                                   double{dsp::kLiveChunkLengths.front()},
                                   double{dsp::kLiveChunkLengths.back()});
  // (How far apart two lengths are on that scale: the larger over the smaller.)
  const auto apart = [length](double candidate) {
    return std::max(length / candidate, candidate / length);
  };
  int nearest = dsp::kLiveChunkLengths[0];
  for (int candidate : dsp::kLiveChunkLengths) {
    if (apart(candidate) < apart(nearest)) nearest = candidate;
  }
  s.chunk_length = nearest;
  return dsp::WithinLimits(s);
}

std::unique_ptr<LivePath> NewPath(const Plugin& p, const Settings& s) {
  return std::make_unique<LivePath>(std::make_unique<LiveStream>(s, p.channels, p.sample_rate));
}

const Variant* VariantOf(const char* uri) {
  for (const Variant& v : kVariants) {
    if (std::strcmp(v.uri, uri) == 0) return &v;
  }
  return nullptr;
}

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double sample_rate, const char*,
                       const LV2_Feature* const* features) {
  const LV2_Worker_Schedule* worker = nullptr;
  LV2_Log_Log* log = nullptr;
  LV2_URID_Map* map = nullptr;
  for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
    // (lv2file ends its list with a feature that has no URI.)
    const char* uri = features[i]->URI;
    if (uri == nullptr) continue;
    if (std::strcmp(uri, LV2_WORKER__schedule) == 0) {
      worker = static_cast<const LV2_Worker_Schedule*>(features[i]->data);
    } else if (std::strcmp(uri, LV2_LOG__log) == 0) {
      log = static_cast<LV2_Log_Log*>(features[i]->data);
    } else if (std::strcmp(uri, LV2_URID__map) == 0) {
      map = static_cast<LV2_URID_Map*>(features[i]->data);
    }
  }
  // Why it cannot start goes to the host's log (or standard error, where it has none).
  LV2_Log_Logger logger;
  lv2_log_logger_init(&logger, map, log);
  const Variant* variant = VariantOf(descriptor->URI);
  if (variant == nullptr) return nullptr;
  if (!(sample_rate > 0.0) || !std::isfinite(sample_rate)) {
    lv2_log_error(&logger, texts::kBadRate, sample_rate);
    return nullptr;
  }
  if (variant->needs_worker && worker == nullptr) {
    lv2_log_error(&logger, texts::kNoWorker);
    return nullptr;
  }
  try {
    auto p = std::make_unique<Plugin>();
    p->variant = variant;
    p->channels = variant->channels;
    p->sample_rate = sample_rate;
    p->worker = worker;
    // The host may run other plugins that plan FFTW's transforms on threads of their own.
    fftwf_make_planner_thread_safe();
    // Every chunk length's transforms now, so that no stream made later plans one.
    for (int length : dsp::kLiveChunkLengths) dsp::TransformsFor(length);
    p->path = NewPath(*p, p->asked);
    return p.release();
  } catch (const std::bad_alloc&) {
    lv2_log_error(&logger, texts::kNoMemory);
  } catch (const std::exception& e) {
    lv2_log_error(&logger, texts::kCannotStart, e.what());
  }
  return nullptr;
}

void ConnectPort(LV2_Handle instance, uint32_t port, void* data) {
  Plugin& p = *static_cast<Plugin*>(instance);
  const Variant& v = *p.variant;
  const uint32_t channels = static_cast<uint32_t>(v.channels);
  const uint32_t inputs = channels + 1;
  const uint32_t first_control = inputs + static_cast<uint32_t>(v.outputs);
  float* buffer = static_cast<float*>(data);
  if (port < inputs) {
    const uint32_t voice = v.voice_first ? 0 : channels;
    if (port == voice) {
      p.modulator = buffer;
    } else {
      p.carrier[v.voice_first ? port - 1 : port] = buffer;
    }
  } else if (port < first_control) {
    p.output[port - inputs] = buffer;
  } else {
    const uint32_t control = port - first_control;
    if (control < kBeforeLatency) {
      p.controls[control] = buffer;
    } else if (control == kBeforeLatency) {
      // Told at once: a host may read it before the first run (Audacity does).
      p.latency = buffer;
      if (buffer != nullptr) *buffer = static_cast<float>(p.path->latency());
    } else if (control - 1 < dsp::kSettingCount) {
      p.controls[control - 1] = buffer;
    }
  }
}

// A fresh start with the settings the controls hold (not in the audio thread): a reply still on
// its way belongs to the run before and is freed when it comes.
void Activate(LV2_Handle instance) {
  Plugin& p = *static_cast<Plugin*>(instance);
  p.awaited = 0;
  p.waited = 0;
  try {
    const Settings wanted = Wanted(p);
    p.path = NewPath(p, wanted);
    p.asked = wanted;
  } catch (const std::bad_alloc&) {
    // The path there is goes on.
    p.asked = p.path->settings();
  }
  if (p.latency != nullptr) *p.latency = static_cast<float>(p.path->latency());
}

// Without the host's worker (the plain-input plugin only), a stream for new settings is made
// here, in run() itself, and a retired one freed here.
void MakeHere(Plugin& p, const Settings& wanted) {
  p.asked = wanted;  // not tried again until the controls change, should it fail
  try {
    auto made = std::make_unique<LiveStream>(wanted, p.channels, p.sample_rate);
    p.path->Offer(made);
  } catch (const std::bad_alloc&) {
    // The settings stay as they are.
  }
}

// Asks the worker for a stream with new settings (tried again next run if its queue is full).
void AskWorker(Plugin& p, const Settings& wanted) {
  Message m;
  m.kind = Message::kMake;
  m.settings = wanted;
  m.ticket = ++p.tickets == 0 ? ++p.tickets : p.tickets;
  if (p.worker->schedule_work(p.worker->handle, sizeof(m), &m) == LV2_WORKER_SUCCESS) {
    p.awaited = m.ticket;
    p.waited = 0;
    p.asked = wanted;
  }
}

// A stream the audio thread is done with, for the worker to free.
void Retire(Plugin& p, LiveStream* stream) {
  for (LiveStream*& s : p.to_free) {
    if (s == nullptr) {
      s = stream;
      return;
    }
  }
  delete stream;  // more retired at once than there are slots: not met in use
}

// Hands the retired streams to the worker, each in a slot of its own.
void HandOverRetired(Plugin& p) {
  for (LiveStream*& stream : p.to_free) {
    if (stream == nullptr) continue;
    for (int slot = 0; slot < kSlots; ++slot) {
      LiveStream* empty = nullptr;
      if (!p.parked[slot].compare_exchange_strong(empty, stream)) continue;
      Message m;
      m.kind = Message::kFree;
      m.slot = slot;
      if (p.worker->schedule_work(p.worker->handle, sizeof(m), &m) == LV2_WORKER_SUCCESS) {
        stream = nullptr;
      } else {
        p.parked[slot].store(nullptr);  // kept, for the next run
      }
      break;
    }
  }
}

// A request whose reply could not be sent, or has not come in time, is given up: the settings
// it was for are asked again.
void GiveUpLostReply(Plugin& p, uint32_t frames) {
  if (p.awaited == 0) return;
  p.waited += frames;
  if (p.unanswered.load() == p.awaited || p.waited > kPatience * p.sample_rate) {
    p.awaited = 0;
    p.asked = p.path->settings();
  }
}

// Whether a sample is a number: its exponent's bits are not all set (NaN and the infinities).
// Written on the bits, without a branch, so the loops below go a vector at a time.
inline bool Finite(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits & 0x7f800000u) != 0x7f800000u;
}

// `frames` samples from `from` to `to` (which may be the same), each within ±most, and silence
// for a sample that is no number.
void Within(const float* from, float* to, int frames, float most) {
  for (int j = 0; j < frames; ++j) {
    const float x = from[j];
    const float held = std::min(std::max(x, -most), most);
    to[j] = Finite(x) ? held : 0.0f;
  }
}

// What no sound holds, out of the input: no number is silence, and beyond kLoudest is held there.
void Clean(const float* from, float* to, int frames) { Within(from, to, frames, kLoudest); }

// Whatever happened on the way, the output is a number within full scale.
void Guard(float* out, int frames) { Within(out, out, frames, kFullScale); }

bool Connected(const Plugin& p) {
  if (p.modulator == nullptr) return false;
  for (int c = 0; c < p.channels; ++c) {
    if (p.carrier[c] == nullptr) return false;
  }
  for (int o = 0; o < p.variant->outputs; ++o) {
    if (p.output[o] == nullptr) return false;
  }
  return true;
}

void Run(LV2_Handle instance, uint32_t frames) {
  Plugin& p = *static_cast<Plugin*>(instance);
  if (p.worker != nullptr) GiveUpLostReply(p, frames);
  // One change at a time: the next once the last has faded in.
  if (p.awaited == 0 && !p.path->busy()) {
    const Settings wanted = Wanted(p);
    if (!(wanted == p.asked)) {
      if (p.worker == nullptr) {
        MakeHere(p, wanted);
      } else {
        AskWorker(p, wanted);
      }
    }
  }
  if (Connected(p)) {
    const int outputs = p.variant->outputs;
    const float* in[2];
    float* out[2];
    for (uint32_t done = 0; done < frames;) {
      const int n = static_cast<int>(std::min<uint32_t>(kPiece, frames - done));
      Clean(p.modulator + done, p.clean_modulator.data(), n);
      for (int c = 0; c < p.channels; ++c) {
        Clean(p.carrier[c] + done, p.clean_carrier[c].data(), n);
        in[c] = p.clean_carrier[c].data();
        out[c] = p.output[c] + done;
      }
      p.path->Run(p.clean_modulator.data(), in, out, n);
      for (int c = 0; c < p.channels; ++c) Guard(out[c], n);
      // The plain-input plugin's one channel on both outputs.
      for (int o = p.channels; o < outputs; ++o) {
        std::memcpy(p.output[o] + done, out[0], sizeof(float) * n);
      }
      done += n;
    }
  }
  std::unique_ptr<LiveStream> retired = p.path->TakeRetired();
  if (p.worker == nullptr) {
    retired.reset();
  } else {
    if (retired != nullptr) Retire(p, retired.release());
    HandOverRetired(p);
  }
  if (p.latency != nullptr) *p.latency = static_cast<float>(p.path->latency());
}

LV2_Worker_Status Work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  Plugin& p = *static_cast<Plugin*>(instance);
  if (size != sizeof(Message)) return LV2_WORKER_ERR_UNKNOWN;
  Message m;
  std::memcpy(&m, data, sizeof(m));
  if (m.slot >= kSlots) return LV2_WORKER_ERR_UNKNOWN;
  if (m.kind == Message::kFree) {
    if (m.slot >= 0) delete p.parked[m.slot].exchange(nullptr);
    return LV2_WORKER_SUCCESS;
  }
  LiveStream* made = nullptr;
  try {
    made = new LiveStream(m.settings, p.channels, p.sample_rate);
  } catch (const std::bad_alloc&) {
    // The settings stay as they are.
  }
  m.slot = -1;
  for (int slot = 0; made != nullptr && slot < kSlots; ++slot) {
    LiveStream* empty = nullptr;
    if (p.parked[slot].compare_exchange_strong(empty, made)) {
      m.slot = slot;
      made = nullptr;
    }
  }
  delete made;  // no slot free: as if there were no memory for it
  if (respond(handle, sizeof(m), &m) != LV2_WORKER_SUCCESS) {
    if (m.slot >= 0) delete p.parked[m.slot].exchange(nullptr);
    p.unanswered.store(m.ticket);
    return LV2_WORKER_ERR_NO_SPACE;
  }
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status WorkResponse(LV2_Handle instance, uint32_t size, const void* body) {
  Plugin& p = *static_cast<Plugin*>(instance);
  if (size != sizeof(Message)) return LV2_WORKER_ERR_UNKNOWN;
  Message m;
  std::memcpy(&m, body, sizeof(m));
  if (m.slot >= kSlots) return LV2_WORKER_ERR_UNKNOWN;
  std::unique_ptr<LiveStream> made(m.slot >= 0 ? p.parked[m.slot].exchange(nullptr) : nullptr);
  if (m.ticket != p.awaited) {
    // The reply to a request given up, or asked before the host activated the plugin afresh.
    if (made != nullptr) Retire(p, made.release());
    return LV2_WORKER_SUCCESS;
  }
  p.awaited = 0;
  // The path takes it unless it already runs these settings.
  if (made != nullptr && (made->settings() == p.path->settings() || !p.path->Offer(made))) {
    Retire(p, made.release());
  }
  return LV2_WORKER_SUCCESS;
}

void Cleanup(LV2_Handle instance) { delete static_cast<Plugin*>(instance); }

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker = {Work, WorkResponse, nullptr};
  return std::strcmp(uri, LV2_WORKER__interface) == 0 ? &worker : nullptr;
}

constexpr LV2_Descriptor DescriptorOf(const Variant& v) {
  return {v.uri, Instantiate, ConnectPort, Activate, Run, nullptr, Cleanup, ExtensionData};
}
const LV2_Descriptor kDescriptors[] = {DescriptorOf(kVariants[0]), DescriptorOf(kVariants[1]),
                                       DescriptorOf(kVariants[2]), DescriptorOf(kVariants[3])};
static_assert(std::size(kDescriptors) == std::size(kVariants));

}  // namespace

}  // namespace orvane::lv2plugin

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  const auto& all = orvane::lv2plugin::kDescriptors;
  return index < std::size(all) ? &all[index] : nullptr;
}
