// The signal path in real time: the vocoder, the level match and the limiter over streams that
// arrive a few frames at a time, as a plugin host hands them over.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "dsp/settings.h"
#include "dsp/tail.h"
#include "dsp/vocoder.h"

namespace orvane::dsp {

// One setting's path over a stream: the file render's signal path (Render), one step of the
// vocoder's chunks at a time. Each step of new input is gathered, vocoded (a batch of one step)
// with the vocoder's latency of input before it and finished by the signal's tail (Tail); the
// finished step is handed out while the next is gathered. Everything is
// allocated by the constructor; Run allocates nothing, takes no lock and calls no system
// function.
//
// The output is the file render's (output frame t is rendered frame t - latency()), but for the
// level match, which moves its gain once a step rather than once a batch of many.
class LiveStream {
 public:
  // `settings` within the limits (WithinLimits), `channels` >= 1 carrier channels at
  // `sample_rate`. Throws std::bad_alloc.
  LiveStream(const Settings& settings, int channels, double sample_rate);
  LiveStream(const LiveStream&) = delete;
  LiveStream& operator=(const LiveStream&) = delete;

  const Settings& settings() const { return settings_; }
  int channels() const { return channels_; }
  // Frames per step: the chunks' time step.
  int step() const { return step_; }
  // From an input frame to the output frame that holds it: a step to gather, the vocoder's
  // latency and the limiter's look-ahead, so a whole chunk length and the limiter's delay.
  int latency() const { return step_ + vocoder_.latency() + Tail::kDelay; }
  // Frames until the next step is vocoded: a whole step right after one was (at a chunk
  // boundary).
  int ToBoundary() const { return step_ - gathered_; }
  bool AtBoundary() const { return gathered_ == 0; }

  // Takes `frames` frames of the modulator and of carrier[c], channel c, and writes as many
  // output frames to output[c]. Every input frame of a call is read before any output frame is
  // written, so output rows may be the input rows.
  void Run(const float* modulator, const float* const* carrier, float* const* output, int frames);

  // Takes over the level match's state from `earlier`, a stream over the same input with the
  // same channels, so the level goes on from where it was.
  void ContinueLevel(const LiveStream& earlier) { tail_.ContinueLevel(earlier.tail_); }
  // Then, once it has run over the same recent input as `earlier`, tells the level match how
  // much louder than earlier's its output comes out of the vocoder for the same modulator, so
  // the gain moves to what this stream needs (its output's energy over the modulator's, over
  // the last kRecentFrames frames of each).
  void RescaleLevel(const LiveStream& earlier);

  // The frames over which RescaleLevel compares the two streams' output.
  static constexpr int kRecentFrames = 8192;

 private:
  float* InputRow(int stream) { return input_.data() + static_cast<size_t>(stream) * length_; }
  float* Ready(int channel) { return ready_.data() + static_cast<size_t>(channel) * step_; }
  void Step();

  const Settings settings_;
  const int channels_;
  const int length_;
  Vocoder vocoder_;
  const int step_;  // the vocoder's
  const int lag_;   // the vocoder's latency
  Vocoder::Workspace workspace_;
  Tail tail_;
  // Per stream (the modulator, then each carrier channel): the vocoder's latency of input, then
  // the step being gathered: a chunk length.
  std::vector<float> input_;
  std::vector<float> vocoded_;  // per channel: the step's overlap-add, a chunk length
  std::vector<float> ready_;    // per channel: the last finished step, being handed out
  std::vector<const float*> input_rows_;
  std::vector<float*> vocoded_rows_;
  int gathered_ = 0;  // frames of the step gathered so far
  // Per step, the vocoded output's energy (all channels, before the level match) and the
  // modulator's over the same frames, for the last steps that make kRecentFrames: a ring.
  static constexpr int kRecentSteps = 128;
  double recent_output_[kRecentSteps] = {};
  double recent_modulator_[kRecentSteps] = {};
  int64_t steps_done_ = 0;
  // The output's energy over the modulator's over the last kRecentFrames (0: no modulator).
  double RecentRatio() const;
};

// The live path with its settings changing while it runs. A stream made for new settings
// (outside the audio thread) is offered; it is brought up to date on the recent input, a few
// thousand frames a run (so its output is what it would be had it run all along), with the
// level where the old stream had it, then takes over at the running stream's next step
// boundary, and the old stream's output crossfades into the new one's over kCrossfade frames. The
// old stream is then retired, for the caller to free outside the audio thread. Run allocates
// nothing, takes no lock and calls no system function, and flushes denormal numbers to zero while
// it runs.
class LivePath {
 public:
  // The recent input kept for bringing a new stream up to date: two of the longest chunks the
  // plugin offers and the limiter's delay fit.
  static constexpr int kHistory = 16384;
  static constexpr int kCrossfade = 1024;
  // How many frames a run an offered stream catches up by, beyond the run's own.
  static constexpr int kCatchUp = 2048;

  // The most carrier channels a path takes.
  static constexpr int kMostChannels = 8;

  // Takes the first stream, of at most kMostChannels channels (std::invalid_argument
  // otherwise). Throws std::bad_alloc.
  explicit LivePath(std::unique_ptr<LiveStream> first);
  ~LivePath();
  LivePath(const LivePath&) = delete;
  LivePath& operator=(const LivePath&) = delete;

  // Threads: Run, Offer, busy, TakeRetired and the accessors are called from one thread at a
  // time, the audio thread (in the plugin: run() and work_response()), never alongside each
  // other; the streams offered are made, and the retired ones freed, on any other thread.

  // As LiveStream::Run, through whichever streams are running.
  void Run(const float* modulator, const float* const* carrier, float* const* output, int frames);

  // Offers a stream with the same channels for new settings; false (and `next` kept) while
  // another is still waiting, fading or retired and not yet taken.
  bool Offer(std::unique_ptr<LiveStream>& next);
  // Whether a stream is waiting, fading or retired: Offer would refuse one.
  bool busy() const { return next_ || fading_ || retired_; }
  // The stream that has faded out, if any, now the caller's.
  std::unique_ptr<LiveStream> TakeRetired() { return std::move(retired_); }

  // The settings and latency of the stream whose output is heard (the new one from the moment
  // it takes over).
  const Settings& settings() const { return current_->settings(); }
  int latency() const { return current_->latency(); }

 private:
  float* HistoryRow(int stream) { return history_.data() + static_cast<size_t>(stream) * kHistory; }
  void RunPart(const float* modulator, const float* const* carrier, float* const* output,
               int frames);
  void CatchUp(int64_t budget);
  void TakeOver();
  // Runs `stream` over the kept input frames [from, from + frames), writing its output to `out`
  // rows (at most kBlock frames a call) or, with `out` null, into the scratch rows, unheard.
  void Feed(LiveStream& stream, int64_t from, int frames, float* const* out);

  static constexpr int kBlock = 256;  // frames through the streams at a time

  const int channels_;
  std::unique_ptr<LiveStream> current_;
  std::unique_ptr<LiveStream> next_;     // offered, catching up, then waiting for current_'s
                                         // step boundary
  int64_t next_from_ = 0;                // the first kept frame next_ has not had
  std::unique_ptr<LiveStream> fading_;   // the one current_ took over from
  std::unique_ptr<LiveStream> retired_;  // faded out, for the caller to free
  int faded_ = 0;                        // frames of the crossfade done
  std::vector<float> history_;           // per stream: the last kHistory input frames, a ring
  int64_t kept_ = 0;                     // input frames taken so far
  std::vector<float> scratch_;           // per channel: kBlock frames of a stream unheard
  std::vector<float> fade_;              // the crossfade's gain of the new stream, per frame
  std::vector<const float*> in_rows_;
  std::vector<float*> out_rows_;
  std::vector<float*> scratch_rows_;
};

}  // namespace orvane::dsp
