// Plays a sound file asynchronously: libsndfile decodes it, a QAudioSink plays it.
//
// Every Play opens the file afresh (a preview rewritten under the same name is heard as it is
// now) and streams it (PlaybackStream): the file is read a few milliseconds at a time while it
// plays, so a long file takes no more memory than a short one. The sound playing can go over to
// another file where it is (a new render of the preview), crossfading, and can loop. libsndfile
// reads every WAV flavour (8/16/24/32-bit PCM, float, WAVE_FORMAT_EXTENSIBLE) and whatever else it
// knows; a file it cannot read is refused at once.
//
// The sound output is fed from the player's own thread (one for the whole program, started by
// the first player): nothing the caller's thread does (painting, a modal dialog, a slow load)
// can starve it, and the caller never waits on it: every call only reads a file's header or
// leaves a word for the player's thread, and the sound's end is told on the caller's event loop.
#pragma once

#include <memory>
#include <string>

#include "core/platform.h"
#include "core/sound_picture.h"
#include "files/status.h"

class QObject;

namespace orvane {

class SoundFeeder;

class Player {
 public:
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Stops the sound playing, then starts playing the file and returns at once. Fails, saying
  // why, when the file is no sound it plays (OpenSoundFile: missing, no regular file, no sound;
  // a named pipe is never waited on); Playing() then stays false. `ended` (may be empty) is
  // called once when this sound is over: when it has played out, is stopped or replaced, or, for
  // a file refused, before Play returns. Its `why` fails, with the whole message for the user,
  // when the sound did not start (no sound output could be reached: texts::kSoundNotPlayed...)
  // or stopped before its end (texts::kSoundStopped...: its file cut short or gone, the sound
  // output lost).
  Status Play(const std::string& path, SoundEnded ended = {});
  // The same, from `seconds` into the file.
  Status PlayFrom(const std::string& path, double seconds, SoundEnded ended = {});

  // The sound playing goes over to `path` where it is, crossfading (it stays the same sound: no
  // end is told). False, and nothing changes, when nothing plays, the sound has been read to its
  // end, or `path` cannot take over: it is not sound, or its rate or channel count differs.
  bool Switch(const std::string& path);
  // Whether the sound playing starts again at its end; a new sound starts without.
  void Loop(bool loop);
  // The file playing and the second of it being heard now (allowing for what the sound output
  // holds but has not played yet); an empty path when nothing plays.
  PlayingSound Now() const;

  // Cuts the sound playing short; its end is told at once.
  void Stop();

  // Whether a sound is still being played (until its end has been told).
  bool Playing() const { return sound_ != 0; }

 private:
  friend class SoundFeeder;
  // What the player's thread tells the caller's side: shared by both (either may go first).
  struct Shared;

  // Tells the player's thread (in order, after what was told before).
  void Tell(int sound, int what, const std::string& path = "", double seconds = 0, bool on = false);
  void Ended(int sound, const Status& why);  // the player's thread's word that a sound is over

  std::shared_ptr<Shared> shared_;
  SoundFeeder* feeder_;                 // on the player's thread; deleted there
  std::unique_ptr<QObject> context_;    // on the caller's thread: where ends are told
  int sound_ = 0;                       // the sound playing (its number), 0 for none
  int lastSound_ = 0;
  SoundEnded ended_;                    // its end
  std::string path_;                    // its file (the last switched to)
  int rate_ = 0, channels_ = 0;
  double startSeconds_ = 0;             // where it was asked to start
  long long started_ = 0;               // the word that started it
  long long told_ = 0;                  // words told to the player's thread
};

}  // namespace orvane
