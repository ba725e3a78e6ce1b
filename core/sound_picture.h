// A sound file as the sound window shows it (its length, rate and channels and a picture of its
// waveform), and how those facts are said: in the sound window and in the notification of a
// complete render. Plain C++: the player module reads the file (platform/sound_picture_reader.h).
#pragma once

#include <string>
#include <vector>

namespace orvane {

struct SoundPicture {
  long long frames = 0;
  int rate = 0;
  int channels = 0;
  // Per column of the picture, from the start to the end of the sound, the lowest and the
  // highest sample of any channel in it (-1 to 1). Empty for a file that is not sound.
  std::vector<float> low, high;
  // Why the file could not be read ("" when it was).
  std::string unreadable;

  bool ok() const { return unreadable.empty() && rate > 0; }
  double Seconds() const { return rate > 0 ? static_cast<double>(frames) / rate : 0; }
  bool operator==(const SoundPicture&) const = default;
};

// What plays now, as the player says it: which file, and where in it (seconds from its start).
// An empty path while nothing plays.
struct PlayingSound {
  std::string path;
  double seconds = 0;
  bool operator==(const PlayingSound&) const = default;
};

// The level of a sound around `seconds` (the loudest sample of the columns that the last
// kLevelSeconds up to it fall into), 0 to 1; 0 outside the sound.
inline constexpr double kLevelSeconds = 0.05;
float LevelAt(const SoundPicture& picture, double seconds);

// A level in decibels below full scale, for the level meter: "-6.0 dB"; "-inf dB" for silence.
std::string LevelText(float level);

// A length as minutes, seconds and tenths: "0:04.2", "1:02.5", "61:00.0".
std::string LengthText(double seconds);

// "1:02.5, 44100 Hz, 2 channels" ("1 channel").
std::string FactsText(const SoundPicture& picture);

// The notification of a complete render into `path`: "out.wav is written" over
// "0:04.2 long, in /home/me/renders".
std::string RenderDoneSummary(const std::string& path);
std::string RenderDoneBody(const std::string& path, double seconds);

}  // namespace orvane
