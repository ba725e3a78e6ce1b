// A small LV2 host over lilv for the plugin's tests and benchmark: loads the bundle from the
// build folder, instantiates one of its plugins, connects its ports to buffers of its own and
// runs it in blocks of any size, with a worker that does the plugin's work between two runs.
#pragma once

#include <lilv/lilv.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdarg>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace orvane::lv2test {

inline constexpr char kStereoUri[] = "urn:orvane:lv2:vocoder";
inline constexpr char kMonoUri[] = "urn:orvane:lv2:vocoder-mono";
inline constexpr char kVoiceUri[] = "urn:orvane:lv2:vocoder-voice";
inline constexpr char kPairUri[] = "urn:orvane:lv2:vocoder-pair";

// Sounds as the host hands them over: one row per channel.
struct Planar {
  std::vector<std::vector<float>> rows;
  long frames() const { return rows.empty() ? 0 : static_cast<long>(rows[0].size()); }
};

// The bundle in the build folder, loaded once per process.
LilvWorld* World();
const LilvPlugin* FindPlugin(const char* uri);

class Host {
 public:
  // Instantiates `uri` at `rate`; with `worker` the host offers the plugin its worker, and it
  // always offers its log. If the plugin does not load, the host is not ok() and error() says
  // why, with what the plugin logged. The carrier's ports are the audio inputs other than the
  // one named "modulator". The first Run activates
  // the plugin, so the controls set before it are the plugin's settings from the start.
  Host(const char* uri, double rate, bool worker = true);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool ok() const { return instance_ != nullptr; }
  const std::string& error() const { return error_; }
  int channels() const { return channels_; }
  int outputs() const { return outputs_; }
  // What the plugin wrote to the host's log.
  const std::string& logged() const { return logged_; }
  // Sets a control input by its symbol (false: no such port); takes effect from the next Run.
  bool Set(const std::string& symbol, float value);
  // The latency the plugin reported in its last run.
  float latency() const { return latency_; }
  // What the latency port holds now, before any run too.
  float LatencyPort() const { return latency_port_ >= 0 ? controls_[latency_port_] : -1.0f; }
  void Activate();
  void Deactivate();

  // One run of `frames` frames: modulator, carrier[c] and output[o] rows,
  // then the worker's work for it and its responses, as a host's worker thread would do them
  // between two runs.
  void Run(const float* modulator, const float* const* carrier, float* const* output, int frames);
  // Whole sounds in blocks of `block` frames; before each block, `before(frame)` may change
  // the controls. The output has the plugin's outputs and the modulator's length.
  Planar Process(const std::vector<float>& modulator, const Planar& carrier, int block,
                 const std::function<void(long)>& before = nullptr);

  // Called around the plugin's run() and work_response() (the audio thread's calls), and
  // around its work() (the worker's), for a test that watches what they do.
  std::function<void(bool)> on_audio_thread;
  std::function<void(bool)> on_worker;
  int work_done() const { return work_done_; }

  // A host at fault, for the tests of what the plugin does then: the next `refuse_responses`
  // replies of the worker are refused (a full reply queue), the next `drop_requests` requests
  // are accepted and never worked on, and while `hold_responses` the worker's replies wait in
  // their queue (those still there when the host ends are never handed to the plugin).
  int refuse_responses = 0;
  int drop_requests = 0;
  bool hold_responses = false;

 private:
  struct Message {
    uint32_t size = 0;
    std::array<char, 256> data;
  };
  // Fixed queues, so that scheduling allocates nothing.
  struct Queue {
    std::array<Message, 16> messages;
    int count = 0;
    bool Push(uint32_t size, const void* data);
  };
  static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                    const void* data);
  static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size,
                                   const void* data);
  void DoWork();
  static int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
  static int LogVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args);
  static LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri);

  std::string error_;
  LilvInstance* instance_ = nullptr;
  const LV2_Worker_Interface* worker_ = nullptr;
  int channels_ = 0;
  int outputs_ = 0;
  bool active_ = false;
  std::vector<float> controls_;  // per port: the value of a control port
  std::vector<std::string> symbols_;
  std::vector<int> carrier_ports_, output_ports_;
  int modulator_port_ = -1;
  int latency_port_ = -1;
  float latency_ = 0.0f;
  LV2_Worker_Schedule schedule_{};
  LV2_Feature schedule_feature_{};
  LV2_Log_Log log_{};
  LV2_Feature log_feature_{};
  LV2_URID_Map map_{};
  LV2_Feature map_feature_{};
  std::vector<std::string> uris_;
  std::string logged_;
  Queue requests_, responses_;
  int work_done_ = 0;
};

}  // namespace orvane::lv2test
