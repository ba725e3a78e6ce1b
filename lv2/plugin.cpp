// Orvane's vocoder as an LV2 plugin: the carrier on the main inputs, the modulator on a sidechain
// input, the panel's three settings as controls, and the latency reported to the host. Two
// plugins in one bundle, stereo and mono, the same code with one or two carrier channels.
//
// The sound is the engine's own signal path in its live form (dsp/live.h). run() does no
// more than hand the ports' buffers to it: every buffer and transform is made at instantiation,
// and a stream for new settings is made by the host's worker thread, offered to the path in the
// audio thread, and freed by the worker again once it has faded out. A host without the worker
// feature (an offline tool) has them made and freed in run().
#include <fftw3.h>
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "dsp/live.h"
#include "dsp/settings.h"
#include "dsp/transforms.h"

namespace orvane::lv2plugin {

namespace {

using dsp::LivePath;
using dsp::LiveStream;
using dsp::Settings;

constexpr char kStereoUri[] = "urn:orvane:lv2:vocoder";
constexpr char kMonoUri[] = "urn:orvane:lv2:vocoder-mono";

// One instance: its ports, its path, and what has been asked of the worker.
struct Plugin {
  int channels = 0;
  double sample_rate = 0.0;
  const float* carrier[2] = {nullptr, nullptr};
  const float* modulator = nullptr;
  float* output[2] = {nullptr, nullptr};
  const float* controls[dsp::kSettingCount] = {};  // by the settings' rows
  float* latency = nullptr;
  const LV2_Worker_Schedule* worker = nullptr;  // null: the host has no worker

  std::unique_ptr<LivePath> path;
  Settings asked;             // what the path runs, or the stream being made will
  bool making = false;            // the worker is making a stream
  // A stream retired or refused, for the worker to free. One slot is enough: run() asks for no
  // new stream while it is full, the worker is making one or the path is busy, so at most one
  // stream at a time is on its way out; a full slot is offered to the worker again each run.
  LiveStream* to_free = nullptr;
};

// What run() and the worker tell each other: make a stream for `settings` (and the stream
// made, or null when there was no memory for it), or free `stream`.
struct Message {
  enum Kind { kMake, kFree };
  Kind kind = kMake;
  Settings settings;
  LiveStream* stream = nullptr;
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
  const dsp::SettingRow& lengths = dsp::kSettingRows[dsp::kChunkLengthSetting];
  const double length = std::clamp(ValueOf(p.controls[dsp::kChunkLengthSetting], lengths.initial),
                                   lengths.lowest, lengths.highest);
  int nearest = dsp::kOfferedChunkLengths[0];
  for (int candidate : dsp::kOfferedChunkLengths) {
    if (std::fabs(std::log2(length / candidate)) < std::fabs(std::log2(length / nearest))) {
      nearest = candidate;
    }
  }
  s.chunk_length = nearest;
  return dsp::WithinLimits(s);
}

std::unique_ptr<LivePath> NewPath(const Plugin& p, const Settings& s) {
  return std::make_unique<LivePath>(std::make_unique<LiveStream>(s, p.channels, p.sample_rate));
}

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double sample_rate, const char*,
                       const LV2_Feature* const* features) {
  if (!(sample_rate > 0.0)) return nullptr;
  try {
    auto p = std::make_unique<Plugin>();
    p->channels = std::strcmp(descriptor->URI, kMonoUri) == 0 ? 1 : 2;
    p->sample_rate = sample_rate;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
      // (lv2file ends its list with a feature that has no URI.)
      const char* uri = features[i]->URI;
      if (uri != nullptr && std::strcmp(uri, LV2_WORKER__schedule) == 0) {
        p->worker = static_cast<const LV2_Worker_Schedule*>(features[i]->data);
      }
    }
    // The host may run other plugins that plan FFTW's transforms on threads of their own.
    fftwf_make_planner_thread_safe();
    // Every chunk length's transforms now, so that no stream made later plans one.
    for (int length : dsp::kOfferedChunkLengths) dsp::TransformsFor(length);
    p->path = NewPath(*p, p->asked);
    return p.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

void ConnectPort(LV2_Handle instance, uint32_t port, void* data) {
  Plugin& p = *static_cast<Plugin*>(instance);
  const uint32_t channels = static_cast<uint32_t>(p.channels);
  float* buffer = static_cast<float*>(data);
  // The carrier's channels, the modulator, the outputs, the settings' controls in the order of
  // their rows, the latency.
  const uint32_t first_control = 2 * channels + 1;
  const uint32_t latency = first_control + dsp::kSettingCount;
  if (port < channels) {
    p.carrier[port] = buffer;
  } else if (port == channels) {
    p.modulator = buffer;
  } else if (port < first_control) {
    p.output[port - channels - 1] = buffer;
  } else if (port < latency) {
    p.controls[port - first_control] = buffer;
  } else if (port == latency) {
    p.latency = buffer;
  }
}

// A fresh start with the settings the controls hold (not in the audio thread).
void Activate(LV2_Handle instance) {
  Plugin& p = *static_cast<Plugin*>(instance);
  try {
    const Settings wanted = Wanted(p);
    p.path = NewPath(p, wanted);
    p.asked = wanted;
  } catch (const std::bad_alloc&) {
    // The path there is goes on.
  }
}

// Without the host's worker, a stream for new settings is made here, in run() itself, and a
// retired one freed here: hosts without it are offline tools (lv2file, lv2apply); every
// real-time host offers the worker.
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
  if (p.worker->schedule_work(p.worker->handle, sizeof(m), &m) == LV2_WORKER_SUCCESS) {
    p.making = true;
    p.asked = wanted;
  }
}

void Run(LV2_Handle instance, uint32_t frames) {
  Plugin& p = *static_cast<Plugin*>(instance);
  // One change at a time: the next once the last has faded in.
  if (!p.making && p.to_free == nullptr && !p.path->busy()) {
    const Settings wanted = Wanted(p);
    if (!(wanted == p.asked)) {
      if (p.worker == nullptr) {
        MakeHere(p, wanted);
      } else {
        AskWorker(p, wanted);
      }
    }
  }
  if (p.modulator != nullptr && p.carrier[0] != nullptr && p.output[0] != nullptr &&
      (p.channels == 1 || (p.carrier[1] != nullptr && p.output[1] != nullptr))) {
    p.path->Run(p.modulator, p.carrier, p.output, static_cast<int>(frames));
  }
  std::unique_ptr<LiveStream> retired = p.path->TakeRetired();
  if (retired != nullptr && p.worker == nullptr) retired.reset();
  if (retired != nullptr) p.to_free = retired.release();
  if (p.to_free != nullptr && p.worker != nullptr) {
    Message m;
    m.kind = Message::kFree;
    m.stream = p.to_free;
    if (p.worker->schedule_work(p.worker->handle, sizeof(m), &m) == LV2_WORKER_SUCCESS) {
      p.to_free = nullptr;
    }
  }
  if (p.latency != nullptr) *p.latency = static_cast<float>(p.path->latency());
}

LV2_Worker_Status Work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  const Plugin& p = *static_cast<const Plugin*>(instance);
  if (size != sizeof(Message)) return LV2_WORKER_ERR_UNKNOWN;
  Message m;
  std::memcpy(&m, data, sizeof(m));
  if (m.kind == Message::kFree) {
    delete m.stream;
    return LV2_WORKER_SUCCESS;
  }
  try {
    m.stream = new LiveStream(m.settings, p.channels, p.sample_rate);
  } catch (const std::bad_alloc&) {
    m.stream = nullptr;  // the settings stay as they are
  }
  if (respond(handle, sizeof(m), &m) != LV2_WORKER_SUCCESS) {
    delete m.stream;
    return LV2_WORKER_ERR_NO_SPACE;
  }
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status WorkResponse(LV2_Handle instance, uint32_t size, const void* body) {
  Plugin& p = *static_cast<Plugin*>(instance);
  if (size != sizeof(Message)) return LV2_WORKER_ERR_UNKNOWN;
  Message m;
  std::memcpy(&m, body, sizeof(m));
  p.making = false;
  std::unique_ptr<LiveStream> made(m.stream);
  // The path takes it unless the host activated the plugin afresh meanwhile with a stream of
  // these settings; then the worker frees it.
  if (made != nullptr && (made->settings() == p.path->settings() || !p.path->Offer(made))) {
    p.to_free = made.release();
  }
  return LV2_WORKER_SUCCESS;
}

void Cleanup(LV2_Handle instance) {
  Plugin* p = static_cast<Plugin*>(instance);
  delete p->to_free;
  delete p;
}

const void* ExtensionData(const char* uri) {
  static const LV2_Worker_Interface worker = {Work, WorkResponse, nullptr};
  return std::strcmp(uri, LV2_WORKER__interface) == 0 ? &worker : nullptr;
}

const LV2_Descriptor kDescriptors[] = {
    {kStereoUri, Instantiate, ConnectPort, Activate, Run, nullptr, Cleanup, ExtensionData},
    {kMonoUri, Instantiate, ConnectPort, Activate, Run, nullptr, Cleanup, ExtensionData},
};

}  // namespace

}  // namespace orvane::lv2plugin

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  const auto& all = orvane::lv2plugin::kDescriptors;
  return index < std::size(all) ? &all[index] : nullptr;
}
