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
#include "lv2/instance.h"
#include "lv2/texts.h"

namespace orvane::lv2plugin {

namespace {

using dsp::LivePath;
using dsp::LiveStream;
using dsp::Settings;

// The bundle's plugins (Variant, lv2/instance.h).
constexpr Variant kVariants[] = {
    {"urn:orvane:lv2:vocoder", 2, 2, false, true},
    {"urn:orvane:lv2:vocoder-mono", 1, 1, false, true},
    {"urn:orvane:lv2:vocoder-voice", 2, 2, true, true},
    {"urn:orvane:lv2:vocoder-pair", 1, 2, true, false},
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
  const double length =
      std::clamp(ValueOf(p.controls[dsp::kChunkLengthSetting], lengths.initial),
                 double{dsp::kLiveChunkLengths.front()}, double{dsp::kLiveChunkLengths.back()});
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
