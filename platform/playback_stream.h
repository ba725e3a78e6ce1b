// What the player sends to the sound output: a sound file read as it plays, which can give way
// to another file at the position reached (a new render of the preview while it plays) or to its
// own start (looping), crossfading over kCrossfadeSeconds so that neither a gap nor a click is
// heard. Plain C++ over libsndfile, part of the player module; used from one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sound_file.h"

namespace orvane {

class PlaybackStream {
 public:
  // How long a switch or a loop's seam crossfades.
  static constexpr double kCrossfadeSeconds = 0.03;

  // Opens `path` to play from frame `from` (past its end: from the end). Null when libsndfile
  // cannot read it or it holds no frames.
  static std::unique_ptr<PlaybackStream> Open(const std::string& path, long long from = 0);
  ~PlaybackStream();

  int Rate() const { return rate_; }
  int Channels() const { return channels_; }
  // The length of the sound playing, in frames.
  long long Frames() const;
  // The file of the sound playing (during a crossfade, of the sound coming in; once the sound
  // has ended, of the sound that ended, at its end).
  const std::string& Path() const;
  // Where the stream is in the sound playing: the frames delivered since its start (after a
  // loop, since the start of the turn). During a crossfade, the position of the sound coming in.
  long long Position() const;

  // Gives way to `path` at the position reached, crossfading. False (and nothing changes) when
  // it cannot: libsndfile cannot read it, it holds no frames, or its rate or channel count is
  // not the stream's.
  bool SwitchTo(const std::string& path);

  // Whether the sound starts again when it ends (crossfading its end into its start).
  void SetLoop(bool loop) { loop_ = loop; }
  bool Loop() const { return loop_; }

  // Fills `out` with up to `frames` interleaved float frames; fewer only at the end of a sound
  // that does not loop, 0 once it has ended. A file cut short while it plays (another program
  // truncated it) gives what it still holds and ends there; with the loop on, the sound starts
  // again from what the file holds now, and ends once that is no sound or a turn reads nothing.
  // A loop whose file is gone at the seam, or holds another kind of sound, plays out and ends.
  // Every call returns.
  long long Read(float* out, long long frames);
  bool AtEnd() const { return !current_ && Pending() == 0; }
  // Why the sound ended before its end, naming the file (after texts::kSoundStopped); "" when
  // it played out or plays on.
  const std::string& StopReason() const { return stopReason_; }

 private:
  struct Reader;
  PlaybackStream(std::unique_ptr<Reader> reader);
  static std::unique_ptr<Reader> OpenReader(const std::string& path, long long from);
  // Reads up to `frames` frames of `reader` into `out`, zeros past its end; returns those read.
  long long Fill(Reader& reader, float* out, long long frames);

  // The reader of `path` from `from`, or, in `why`, why not (it is gone, no sound, or a sound
  // of another rate or channel count).
  std::unique_ptr<Reader> OpenLike(const std::string& path, long long from, std::string& why) const;
  // The current sound has been read to its end (or to where its file was cut short): it starts
  // again (looping) or is over.
  void AtFileEnd();
  // Mixes the current sound into the incoming one (mixed_), which then is the current one.
  void Crossfade();
  long long Pending() const {
    return static_cast<long long>(mixed_.size()) / channels_ - mixedServed_;
  }

  std::unique_ptr<Reader> current_;
  std::unique_ptr<Reader> incoming_;  // until the crossfade into it is mixed
  long long fadeFrames_ = 0;          // the crossfade's length
  long long faded_ = 0;               // where it starts (a loop's seam starts part-way)
  int rate_ = 0;
  int channels_ = 0;
  bool loop_ = false;
  std::string stopReason_;
  std::string endedPath_;  // the sound that played to its end
  long long endedFrames_ = 0;
  std::vector<float> a_, b_;
  std::vector<float> mixed_;     // the crossfade, handed over before the current sound
  long long mixedServed_ = 0;    // its frames handed over
};

}  // namespace orvane
