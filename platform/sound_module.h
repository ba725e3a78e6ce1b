// The player is a module of its own, loaded on the first Play: its libraries (Qt Multimedia and
// its network and PulseAudio libraries, libsndfile and its codecs) then take no part in the
// program's start-up. This header is all the program knows of it: plain C++, no Qt Multimedia.
#pragma once

#include <functional>
#include <string>

#include "files/status.h"

namespace orvane {

// What the program asks of the module's player.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Stops the sound playing, then starts playing the file and returns at once; as Player::Play
  // says, fails only when no sound output could be reached.
  virtual Status Play(const std::string& path, std::function<void()> ended) = 0;
  // Cuts the sound playing short.
  virtual void Stop() = 0;
};

// The module's one entry point, found by this name: a new player, owned by the caller.
using CreateSoundOutput = SoundOutput* (*)();
inline constexpr const char* kCreateSoundOutputSymbol = "orvane_create_sound_output";

}  // namespace orvane
