// Plays a sound file asynchronously: libsndfile decodes it, a QAudioSink plays it.
//
// Every Play opens the file afresh (a preview rewritten under the same name is heard as it is
// now) and streams it (PlaybackStream): the file is read a period at a time while it plays, so a
// long file takes no more memory than a short one. The sound playing can go over to another
// file where it is (a new render of the preview), crossfading, and can loop. libsndfile reads every
// WAV flavour (8/16/24/32-bit PCM, float, WAVE_FORMAT_EXTENSIBLE) and whatever else it knows; a
// file it cannot read is refused at once.
#pragma once

#include <QAudioSink>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/sound_picture.h"
#include "files/status.h"

class QTimer;

namespace orvane {

class PlayedStream;

class Player {
 public:
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Stops the sound playing, then starts playing the file and returns at once. Fails, saying
  // why, when the file is no sound it plays (OpenSoundFile: missing, no regular file, no sound;
  // a named pipe is never waited on) or no sound output could be reached
  // (texts::kSoundNoOutput...); Playing() then stays false. `ended` (may be empty) is called once
  // when this sound is over: when it has played out, is stopped or replaced, or, for a sound
  // that does not start, before Play returns.
  Status Play(const std::string& path, SoundEnded ended = {});
  // The same, from `seconds` into the file.
  Status PlayFrom(const std::string& path, double seconds, SoundEnded ended = {});

  // The sound playing goes over to `path` where it is, crossfading (it stays the same sound: no
  // end is told). False, and nothing changes, when nothing plays or `path` cannot take over: it
  // is not sound, or its rate or channel count differs.
  bool Switch(const std::string& path);
  // Whether the sound playing starts again at its end; a new sound starts without.
  void Loop(bool loop);
  // The file playing and the second of it being heard now (allowing for what the sound output
  // holds but has not played yet); an empty path when nothing plays.
  PlayingSound Now() const;

  // Cuts the sound playing short.
  void Stop();

  // Whether a sound is still being played (until its last sample has had time to be heard).
  bool Playing() const { return sink_ != nullptr; }

 private:
  void Release();  // ends the sound playing and says so
  void Retire();   // stops the sink and puts it aside for deletion
  QAudioSink* sink_ = nullptr;
  void Feed();  // tops the sink up, and once the sound is all there, lets it play out
  std::unique_ptr<PlayedStream> stream_;  // what sink_ plays
  QIODevice* device_ = nullptr;           // sink_'s, written to
  // Sinks stopped and waiting for the event loop to delete them; the player deletes those still
  // there when it goes, so that none outlives the audio engine.
  std::vector<QPointer<QAudioSink>> retired_;
  std::unique_ptr<QTimer> tail_;  // lets the last buffered samples play out before release
  std::unique_ptr<QTimer> feed_;  // tops the sink up while the sound has samples left
  SoundEnded ended_;              // the sound playing's end
};

}  // namespace orvane
