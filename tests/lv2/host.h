// A small LV2 host over lilv for the plugin's tests and benchmark: loads the bundle from the
// build folder, instantiates one of its plugins, connects its ports to buffers of its own and
// runs it in blocks of any size, with a worker that does the plugin's work between two runs.
#pragma once

#include <lilv/lilv.h>
#include <lv2/worker/worker.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace orvane::lv2test {

inline constexpr char kStereoUri[] = "urn:orvane:lv2:vocoder";
inline constexpr char kMonoUri[] = "urn:orvane:lv2:vocoder-mono";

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
  // Instantiates `uri` at `rate`; with `worker` the host offers the plugin its worker. If the
  // plugin does not load, the host is not ok() and error() says why. The first Run activates
  // the plugin, so the controls set before it are the plugin's settings from the start.
  Host(const char* uri, double rate, bool worker = true);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool ok() const { return instance_ != nullptr; }
  const std::string& error() const { return error_; }
  int channels() const { return channels_; }
  // Sets a control input by its symbol (false: no such port); takes effect from the next Run.
  bool Set(const std::string& symbol, float value);
  // The latency the plugin reported in its last run.
  float latency() const { return latency_; }
  void Activate();
  void Deactivate();

  // One run of `frames` frames: modulator, carrier[c] and output[c] rows,
  // then the worker's work for it and its responses, as a host's worker thread would do them
  // between two runs.
  void Run(const float* modulator, const float* const* carrier, float* const* output, int frames);
  // Whole sounds in blocks of `block` frames; before each block, `before(frame)` may change
  // the controls. The output has the carrier's channels and the modulator's length.
  Planar Process(const std::vector<float>& modulator, const Planar& carrier, int block,
                 const std::function<void(long)>& before = nullptr);

  // Called around the plugin's run() and work_response() (the audio thread's calls), and
  // around its work() (the worker's), for a test that watches what they do.
  std::function<void(bool)> on_audio_thread;
  std::function<void(bool)> on_worker;
  int work_done() const { return work_done_; }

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

  std::string error_;
  LilvInstance* instance_ = nullptr;
  const LV2_Worker_Interface* worker_ = nullptr;
  int channels_ = 0;
  bool active_ = false;
  std::vector<float> controls_;  // per port: the value of a control port
  std::vector<std::string> symbols_;
  std::vector<int> carrier_ports_, output_ports_;
  int modulator_port_ = -1;
  int latency_port_ = -1;
  float latency_ = 0.0f;
  LV2_Worker_Schedule schedule_{};
  LV2_Feature schedule_feature_{};
  Queue requests_, responses_;
  int work_done_ = 0;
};

}  // namespace orvane::lv2test
