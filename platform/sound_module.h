// The player is a module of its own, loaded on the first Play: its libraries (Qt Multimedia and
// its network and PulseAudio libraries, libsndfile and its codecs) then take no part in the
// program's start-up. This header is all the program knows of it: plain C++, no Qt Multimedia.
#pragma once

#include <functional>
#include <string>

#include "core/platform.h"
#include "core/sound_picture.h"
#include "files/status.h"

namespace orvane {

// What the program asks of the module's player.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Stops the sound playing, then starts playing the file from `seconds` and returns at once,
  // as Player::Play says.
  virtual Status Play(const std::string& path, double seconds, SoundEnded ended) = 0;
  // Cuts the sound playing short.
  virtual void Stop() = 0;
  // As Player::Switch, Player::Loop and Player::Now.
  virtual bool Switch(const std::string& path) = 0;
  virtual void Loop(bool loop) = 0;
  virtual PlayingSound Now() = 0;
  // Whether `path` is a sound file it could play, or why not (naming the file); opens nothing
  // that could wait (a named pipe is refused as no regular file).
  virtual Status Check(const std::string& path) = 0;
};

// The module's one entry point, found by this name: a new player, owned by the caller.
using CreateSoundOutput = SoundOutput* (*)();
inline constexpr const char* kCreateSoundOutputSymbol = "orvane_create_sound_output";

}  // namespace orvane
