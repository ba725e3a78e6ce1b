// The figures on voices as a room and a microphone give them (run.sh: reverb, a floor of room
// tone, breaths): how far ahead of a word's start the output already sounds, and whether the
// gains' step is heard over music.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench.h"

namespace quality {

namespace {

constexpr int kMs = 44;  // 1 ms windows at 44.1 kHz (44 samples)

// The onsets of a voice: the 1 ms windows where its power first reaches 35 dB under its loudest
// window after 100 ms or more all 40 dB or more under it (the start of a phrase out of
// near-silence, not a breath before it), as sample positions.
std::vector<int64_t> OnsetsOf(const Sound& voice) {
  const std::vector<double> p = FramePower(voice, kMs);
  const double loudest = *std::max_element(p.begin(), p.end());
  std::vector<int64_t> onsets;
  int quiet = 0;  // windows in a row under -40 dB
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] >= loudest * std::pow(10.0, -3.5) && quiet >= 100) {
      onsets.push_back(static_cast<int64_t>(i) * kMs);
    }
    quiet = p[i] < loudest * 1e-4 ? quiet + 1 : 0;
  }
  return onsets;
}

// Mean power per sample (over the channels' mean) over [from, to).
double MeanPower(const Sound& s, int64_t from, int64_t to) {
  from = std::max<int64_t>(0, from);
  to = std::min(to, s.frames());
  double sum = 0.0;
  for (const auto& row : s.ch) {
    for (int64_t i = from; i < to; ++i) sum += static_cast<double>(row[i]) * row[i];
  }
  return to > from ? sum / (to - from) / s.channels() : 0.0;
}

}  // namespace

// The phrases over floors of -60 to -40 dBFS: the output's level over the 50 ms before each
// onset (found on the voice without its floor) over its level over the whole file, less the
// same for the modulator: how much louder than the voice the output is just before a word. The
// median over the onsets at most 3 dB at 1024/124/32 and 4096/512/128 (info elsewhere); the worst
// onset for reading.
void Bench::Onsets(const Setting& s) {
  const std::vector<int64_t> onsets = OnsetsOf(Input("phrases-clean"));
  const bool judged = s.Name() == "1024/124/32" || s.Name() == "4096/512/128";
  for (const char* v : kRoomFloors) {
    const Sound& mod = Input(v);
    const double mod_level = MeanPower(mod, 0, mod.frames());
    for (const char* c : kOnsetCarriers) {
      const Sound* out = Output(Pair(v, c, s));
      if (out == nullptr || onsets.empty()) continue;
      const double out_level = MeanPower(*out, 0, out->frames());
      std::vector<double> louder;
      for (int64_t t : onsets) {
        const int64_t before = t - 50 * kMs;
        louder.push_back(PowerDb(MeanPower(*out, before, t) / out_level) -
                         PowerDb(MeanPower(mod, before, t) / mod_level));
      }
      const double median = Median(louder);
      const std::string what = std::string(v) + " / " + c + " (" +
                               std::to_string(onsets.size()) + " onsets)";
      const std::string value = Fixed(median, 1, true) + " dB";
      if (judged) {
        report_.Add("onsets", s.Name(), what, value, "<= 3 dB", 3.0 - median);
      } else {
        report_.Info("onsets", s.Name(), what, value);
      }
      report_.Info("onsets", s.Name(), std::string(v) + " / " + c + ": the worst onset",
                   Fixed(*std::max_element(louder.begin(), louder.end()), 1, true) + " dB");
    }
  }
}

// The zipper figure (Zipper) over the room voices and the music carriers: at 1024/124/32 and
// 256/0/16 each pair at most 1 dB and their median at most 0.5 dB (info elsewhere).
void Bench::RoomZipper(const Setting& s, int hop) {
  const bool judged = s.Name() == "1024/124/32" || s.Name() == "256/0/16";
  std::vector<double> excesses;
  for (const char* v : kRoomVoices) {
    for (const char* c : kMusicCarriers) {
      const Sound* out = Output(Pair(v, c, s));
      if (out == nullptr) continue;
      double stray = 0.0;
      const double excess = ZipperExcess(*out, hop, &stray);
      excesses.push_back(excess);
      const std::string what = std::string(v) + " / " + c;
      const std::string value =
          Fixed(excess, 2, true) + " dB (decoys up to " + Fixed(stray, 2, true) + ")";
      if (judged) {
        report_.Add("room zipper", s.Name(), what, value, "<= 1 dB over decoys", 1.0 - excess);
      } else {
        report_.Info("room zipper", s.Name(), what, value);
      }
    }
  }
  if (excesses.empty()) return;
  const double median = Median(excesses);
  const std::string what = "median of " + std::to_string(excesses.size()) + " pairs";
  if (judged) {
    report_.Add("room zipper", s.Name(), what, Fixed(median, 2, true) + " dB", "<= 0.5 dB",
                0.5 - median);
  } else {
    report_.Info("room zipper", s.Name(), what, Fixed(median, 2, true) + " dB");
  }
}

}  // namespace quality
