/*
 * Plays the LV2 host's part for one plugin, with audio run, worker and replies all on the calling
 * thread. The constructor sorts the plugin's ports by class and symbol, offers it callbacks that
 * carry this object as their handle, and connects the non-audio ports to slots in controls_.
 * Process cuts a sound into blocks for Run, which connects the audio buffers, activates if needed,
 * runs the plugin and then calls DoWork. Whatever the plugin schedules waits in requests_ until
 * DoWork, and the worker's replies pass through responses_ back to the plugin.
 */
#include "tests/lv2/host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace orvane::lv2test {

LilvWorld* World() {
  // A function-local static, so the bundle is loaded on the first call and the world then stays
  // alive for the whole process, as the plugin pointers taken from it need.
  static LilvWorld* world = [] {
    LilvWorld* w = lilv_world_new();
    // The trailing slash matters: LV2 bundle URIs name a directory and end in one.
    LilvNode* bundle = lilv_new_file_uri(w, nullptr, ORVANE_LV2_BUNDLE "/");
    lilv_world_load_bundle(w, bundle);
    lilv_node_free(bundle);
    return w;
  }();
  return world;
}

// The result belongs to the world, so callers don't free it; it is null when no loaded plugin has
// this URI.
const LilvPlugin* FindPlugin(const char* uri) {
  LilvNode* node = lilv_new_uri(World(), uri);
  const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(World()), node);
  lilv_node_free(node);
  return plugin;
}

// Copies the bytes, so the caller's buffer may be reused at once. A 17th message, or one above 256
// bytes, is refused and leaves the queue as it was; exactly 256 bytes still fit.
bool Host::Queue::Push(uint32_t size, const void* data) {
  if (count == static_cast<int>(messages.size()) || size > messages[0].data.size()) return false;
  messages[count].size = size;
  std::memcpy(messages[count].data.data(), data, size);
  ++count;
  return true;
}

Host::Host(const char* uri, double rate, bool worker) {
  const LilvPlugin* plugin = FindPlugin(uri);
  if (plugin == nullptr) {
    error_ = std::string("no plugin ") + uri + " in " + ORVANE_LV2_BUNDLE;
    return;
  }
  LilvWorld* w = World();
  LilvNode* audio = lilv_new_uri(w, LV2_CORE__AudioPort);
  LilvNode* input = lilv_new_uri(w, LV2_CORE__InputPort);
  LilvNode* control = lilv_new_uri(w, LV2_CORE__ControlPort);
  const uint32_t ports = lilv_plugin_get_num_ports(plugin);
  // Sized once and not resized later: the plugin is given pointers to these elements, and a
  // reallocation would leave them dangling.
  controls_.assign(ports, 0.0f);
  symbols_.resize(ports);
  std::vector<float> defaults(ports, 0.0f);
  // lilv fills in NaN where a port has no default, so only input controls take their value from
  // here; the other slots stay 0.
  lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    symbols_[i] = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    const bool is_input = lilv_port_is_a(plugin, port, input);
    if (lilv_port_is_a(plugin, port, audio)) {
      if (!is_input) {
        output_ports_.push_back(static_cast<int>(i));
      } else if (symbols_[i] == "modulator") {
        modulator_port_ = static_cast<int>(i);
      } else {
        carrier_ports_.push_back(static_cast<int>(i));
      }
    } else if (lilv_port_is_a(plugin, port, control)) {
      if (is_input) {
        controls_[i] = defaults[i];
      } else if (symbols_[i] == "latency") {
        latency_port_ = static_cast<int>(i);
      }
    }
  }
  for (LilvNode* n : {audio, input, control}) lilv_node_free(n);
  channels_ = static_cast<int>(carrier_ports_.size());
  outputs_ = static_cast<int>(output_ports_.size());

  // The feature structs are members, not locals, because the plugin may keep pointers to them as
  // long as it lives. They are filled before instantiation, during which it may already log or map
  // URIs.
  schedule_.handle = this;
  schedule_.schedule_work = Schedule;
  schedule_feature_ = {LV2_WORKER__schedule, &schedule_};
  log_.handle = this;
  log_.printf = LogPrintf;
  log_.vprintf = LogVprintf;
  log_feature_ = {LV2_LOG__log, &log_};
  map_.handle = this;
  map_.map = Map;
  map_feature_ = {LV2_URID__map, &map_};
  // The list ends at its first null, so without a worker the third entry ends it and the plugin
  // sees only log and map.
  const LV2_Feature* features[] = {&log_feature_, &map_feature_,
                                   worker ? &schedule_feature_ : nullptr, nullptr};
  instance_ = lilv_plugin_instantiate(plugin, rate, features);
  if (instance_ == nullptr) {
    error_ = std::string(uri) + " did not instantiate: " + logged_;
    return;
  }
  if (worker) {
    worker_ = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    if (worker_ == nullptr) {
      error_ = std::string(uri) + " has no worker interface";
      // Clearing the pointer after freeing makes ok() false and keeps the destructor from freeing
      // the instance again.
      lilv_instance_free(instance_);
      instance_ = nullptr;
      return;
    }
  }
  // Audio ports are left out here, as Run connects them to new buffers for each block.
  for (uint32_t i = 0; i < ports; ++i) {
    const bool audio_port =
        std::count(carrier_ports_.begin(), carrier_ports_.end(), static_cast<int>(i)) ||
        std::count(output_ports_.begin(), output_ports_.end(), static_cast<int>(i)) ||
        static_cast<int>(i) == modulator_port_;
    if (!audio_port) lilv_instance_connect_port(instance_, i, &controls_[i]);
  }
}

Host::~Host() {
  if (instance_ == nullptr) return;
  Deactivate();
  lilv_instance_free(instance_);
}

void Host::Activate() {
  if (active_) return;
  lilv_instance_activate(instance_);
  active_ = true;
}

void Host::Deactivate() {
  if (!active_) return;
  lilv_instance_deactivate(instance_);
  active_ = false;
}

bool Host::Set(const std::string& symbol, float value) {
  const auto it = std::find(symbols_.begin(), symbols_.end(), symbol);
  if (it == symbols_.end()) return false;
  controls_[it - symbols_.begin()] = value;
  return true;
}

// Text beyond 1023 characters is cut from the log, while the return value is still the full
// formatted length, as with vsnprintf.
int Host::LogVprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
  Host* host = static_cast<Host*>(handle);
  char line[1024];
  const int n = std::vsnprintf(line, sizeof line, format, args);
  host->logged_ += line;
  return n;
}

int Host::LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = LogVprintf(handle, type, format, args);
  va_end(args);
  return n;
}

// An id is the URI's position plus one, since LV2 reserves 0 for failure: the first URI mapped
// gets 1, the second 2, and asking for the first again gives 1.
LV2_URID Host::Map(LV2_URID_Map_Handle handle, const char* uri) {
  Host* host = static_cast<Host*>(handle);
  const auto it = std::find(host->uris_.begin(), host->uris_.end(), uri);
  if (it != host->uris_.end()) return static_cast<LV2_URID>(it - host->uris_.begin() + 1);
  host->uris_.emplace_back(uri);
  return static_cast<LV2_URID>(host->uris_.size());
}

LV2_Worker_Status Host::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                 const void* data) {
  Host* host = static_cast<Host*>(handle);
  return host->requests_.Push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

LV2_Worker_Status Host::Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  Host* host = static_cast<Host*>(handle);
  if (host->refuse_responses > 0) {
    --host->refuse_responses;
    return LV2_WORKER_ERR_NO_SPACE;
  }
  return host->responses_.Push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// Does in one pass what a host's worker thread and the end of its run cycle would do; without a
// worker interface there is nothing to do.
void Host::DoWork() {
  if (worker_ == nullptr) return;
  LV2_Handle handle = lilv_instance_get_handle(instance_);
  if (on_worker) on_worker(true);
  for (int i = 0; i < requests_.count; ++i) {
    const Message& m = requests_.messages[i];
    // A dropped request is used up without reaching work() and isn't counted in work_done_.
    if (drop_requests > 0) {
      --drop_requests;
      continue;
    }
    worker_->work(handle, Respond, this, m.size, m.data.data());
    ++work_done_;
  }
  if (on_worker) on_worker(false);
  // Emptied before the replies are delivered, so that a request the plugin schedules from
  // work_response() survives until the next DoWork.
  requests_.count = 0;
  // Held replies pile up over later runs; once 16 wait, Respond reports no space. end_run() is
  // skipped too.
  if (hold_responses) return;
  if (on_audio_thread) on_audio_thread(true);
  for (int i = 0; i < responses_.count; ++i) {
    const Message& m = responses_.messages[i];
    worker_->work_response(handle, m.size, m.data.data());
  }
  responses_.count = 0;
  if (worker_->end_run != nullptr) worker_->end_run(handle);
  if (on_audio_thread) on_audio_thread(false);
}

// Connecting and activating come before the audio-thread hook, so a test's watch covers only run()
// itself here.
void Host::Run(const float* modulator, const float* const* carrier, float* const* output,
               int frames) {
  for (int c = 0; c < channels_; ++c) {
    lilv_instance_connect_port(instance_, carrier_ports_[c], const_cast<float*>(carrier[c]));
  }
  for (int o = 0; o < outputs_; ++o) lilv_instance_connect_port(instance_, output_ports_[o], output[o]);
  lilv_instance_connect_port(instance_, modulator_port_, const_cast<float*>(modulator));
  Activate();
  if (on_audio_thread) on_audio_thread(true);
  lilv_instance_run(instance_, static_cast<uint32_t>(frames));
  if (on_audio_thread) on_audio_thread(false);
  // Read before DoWork, so a latency changed while replies are handled shows only after the next
  // run.
  if (latency_port_ >= 0) latency_ = controls_[latency_port_];
  DoWork();
}

// The carrier needs at least channels() rows, each no shorter than the modulator, and block must
// be positive or t would not advance.
Planar Host::Process(const std::vector<float>& modulator, const Planar& carrier, int block,
                     const std::function<void(long)>& before) {
  const long frames = static_cast<long>(modulator.size());
  Planar out;
  out.rows.assign(outputs_, std::vector<float>(frames));
  std::vector<const float*> in(channels_);
  std::vector<float*> to(outputs_);
  for (long t = 0; t < frames; t += block) {
    // The last block takes what is left: 100 frames in blocks of 64 run as 64 and 36.
    const int n = static_cast<int>(std::min<long>(block, frames - t));
    if (before) before(t);
    for (int c = 0; c < channels_; ++c) in[c] = carrier.rows[c].data() + t;
    for (int o = 0; o < outputs_; ++o) to[o] = out.rows[o].data() + t;
    Run(modulator.data() + t, in.data(), to.data(), n);
  }
  return out;
}

}  // namespace orvane::lv2test
