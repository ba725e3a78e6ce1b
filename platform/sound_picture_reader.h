// Reads a sound file into its SoundPicture (core/sound_picture.h) with libsndfile. Part of the
// player module (orvane-player.so), like the player, so that libsndfile stays out of the
// program's start-up; the program finds it by kReadSoundPictureSymbol. Safe to call from any
// thread: every call opens the file afresh and shares nothing.
#pragma once

#include <string>

#include "core/sound_picture.h"

namespace orvane {

// The picture of `path` in `columns` columns (at most one a frame); 0 columns: only its facts
// (length, rate, channels), read from its header. A file libsndfile cannot read gives
// a picture with `unreadable` set.
SoundPicture ReadSoundPicture(const std::string& path, int columns);

// The module's entry point for it: fills *out.
using ReadSoundPictureEntry = void (*)(const std::string& path, int columns, SoundPicture* out);
inline constexpr const char* kReadSoundPictureSymbol = "orvane_read_sound_picture";

}  // namespace orvane
