// The vocoder's settings: one record, and one table of their limits and defaults that every front
// door follows: the panel's knob scales (core/), the engine's command line (engine/), the
// plugin's controls (lv2/) and its description (orvane.ttl, held to this table by a test). Plain,
// self-contained C++ with no include of ours.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orvane::dsp {

// One setting: how the front doors name it, its default, the range its controls offer (the
// panel's knob from one end to the other, the plugin's control, the ttl's minimum and maximum),
// and what the engine's command line takes (outside it the run is refused; within it the DSP's
// own limits below may still apply). A setting added to Settings gets a row here, and each
// front door that offers it follows the row: the plugin a control port, the ttl a port
// description, the engine a command-line option.
struct SettingRow {
  const char* symbol;  // the plugin's port symbol (orvane.ttl)
  const char* name;    // as the panel and the hosts show it
  double initial;      // the default
  double lowest;       // what the controls offer, lowest to highest
  double highest;
  double least;        // what the engine takes, least to most
  double most;
  bool whole;          // only whole numbers
};

inline constexpr double kUnbounded = std::numeric_limits<int>::max();

// The rows, in the order of the plugin's control ports. The panel's knobs are the first
// kPanelSettingCount; the engine takes those as its numbered arguments and the others as options
// (--dry, --output-gain, --envelope-time), which at their defaults (each 0, as hosts that fill
// in no default set them) leave the sound as it is:
// - Dry: the dry/wet mix, the carrier's share of the output as it comes in, in per cent; the
//   rest is the vocoded sound;
// - Output Gain: in dB, after the level match (which follows the modulator's level);
// - Envelope Time: how long, in ms, the bands take to follow the modulator's energy (a running
//   average over about that time); 0 follows it chunk by chunk.
enum SettingIndex {
  kChunkLengthSetting,
  kChunkOverlapSetting,
  kBandCountSetting,
  kDrySetting,
  kOutputGainSetting,
  kEnvelopeTimeSetting,
  kSettingCount
};
inline constexpr int kPanelSettingCount = 3;
inline constexpr std::array<SettingRow, kSettingCount> kSettingRows = {{
    {"chunk_length", "Chunk Length", 1024, 256, 4096, 16, 65536, true},
    {"chunk_overlap", "Chunk Overlap", 124, 0, 512, 0, kUnbounded, true},
    {"band_count", "Band Count", 32, 1, 128, 1, kUnbounded, true},
    {"dry", "Dry", 0, 0, 100, 0, 100, false},
    {"output_gain", "Output Gain", 0, -24, 12, -60, 24, false},
    {"envelope_time", "Envelope Time", 0, 0, 500, 0, 5000, false},
}};

// The settings of one render, file or live: at first the rows' defaults, the panel's at start.
struct Settings {
  int chunk_length = static_cast<int>(kSettingRows[kChunkLengthSetting].initial);
  int chunk_overlap = static_cast<int>(kSettingRows[kChunkOverlapSetting].initial);
  int band_count = static_cast<int>(kSettingRows[kBandCountSetting].initial);
  double dry = kSettingRows[kDrySetting].initial;                     // per cent
  double output_gain = kSettingRows[kOutputGainSetting].initial;      // dB
  double envelope_time = kSettingRows[kEnvelopeTimeSetting].initial;  // ms
  bool operator==(const Settings&) const = default;
};

// A setting's value in the record, by its row, and the record with one value set (rounded to
// a whole number where the row takes only those).
constexpr double ValueOf(const Settings& s, SettingIndex i) {
  switch (i) {
    case kChunkLengthSetting: return s.chunk_length;
    case kChunkOverlapSetting: return s.chunk_overlap;
    case kBandCountSetting: return s.band_count;
    case kDrySetting: return s.dry;
    case kOutputGainSetting: return s.output_gain;
    case kEnvelopeTimeSetting: return s.envelope_time;
    case kSettingCount: break;
  }
  return 0.0;
}
inline void SetValue(Settings& s, SettingIndex i, double value) {
  const int whole = static_cast<int>(std::lround(value));
  switch (i) {
    case kChunkLengthSetting: s.chunk_length = whole; break;
    case kChunkOverlapSetting: s.chunk_overlap = whole; break;
    case kBandCountSetting: s.band_count = whole; break;
    case kDrySetting: s.dry = value; break;
    case kOutputGainSetting: s.output_gain = value; break;
    case kEnvelopeTimeSetting: s.envelope_time = value; break;
    case kSettingCount: break;
  }
}

// What the tail does with the vocoded sound for the dry/wet mix and the output gain: out = gain *
// (wet * vocoded + dry * carrier). At the defaults, wet 1, dry 0 and gain 1: nothing.
struct Blend {
  float wet = 1.0f;
  float dry = 0.0f;
  float gain = 1.0f;
  bool identity() const { return wet == 1.0f && dry == 0.0f && gain == 1.0f; }
};
inline Blend BlendOf(const Settings& s) {
  Blend b;
  b.dry = static_cast<float>(std::clamp(s.dry, 0.0, 100.0) / 100.0);
  b.wet = 1.0f - b.dry;
  b.gain = s.output_gain == 0.0 ? 1.0f : static_cast<float>(std::pow(10.0, s.output_gain / 20.0));
  return b;
}

// The chunk lengths the controls offer, a power of two apart from the row's lowest to its
// highest: the Chunk Length knob's five steps, the plugin's enumeration.
inline constexpr std::array<int, 5> kOfferedChunkLengths = {256, 512, 1024, 2048, 4096};
static_assert(kOfferedChunkLengths.front() == kSettingRows[kChunkLengthSetting].lowest &&
              kOfferedChunkLengths.back() == kSettingRows[kChunkLengthSetting].highest);

// The plugin's Chunk Length choices: the knob's, and a shorter one for singing live, whose
// latency (the chunk and the limiter's 128 frames of look-ahead, 240 frames) is within 5.5 ms at
// 44.1 kHz and 48 kHz.
inline constexpr int kLowLatencyChunkLength = 112;
inline constexpr std::array<int, 6> kLiveChunkLengths = {kLowLatencyChunkLength, 256, 512,
                                                         1024, 2048, 4096};
static_assert(kLiveChunkLengths.back() == kOfferedChunkLengths.back() &&
              kLiveChunkLengths[1] == kOfferedChunkLengths.front());

// The chunk lengths the engine takes; it refuses any other.
inline constexpr int kMinChunkLength = static_cast<int>(kSettingRows[kChunkLengthSetting].least);
inline constexpr int kMaxChunkLength = static_cast<int>(kSettingRows[kChunkLengthSetting].most);

// Chunks always cross-fade over at least this fraction of their length, and over at least
// kShortestCrossfade samples (as far as half the chunk allows): chunks that meet with a shorter
// crossfade (or none) and different band gains leave a click at every edge, and short chunks
// follow each other so fast that the clicks are a buzz at the chunk rate.
inline constexpr int kShortestCrossfadeDivisor = 16;
inline constexpr int kShortestCrossfade = 64;

// The longest overlap: half the chunk, so that the hop (length - overlap) is positive and at
// least as long as the overlap.
constexpr int LongestOverlap(int chunk_length) { return chunk_length / 2; }

// The shortest overlap: a sixteenth of the chunk or kShortestCrossfade samples, whichever is
// longer, but never more than half the chunk (and at least one sample).
constexpr int ShortestOverlap(int chunk_length) {
  return std::max(1,
                  std::min(LongestOverlap(chunk_length),
                           std::max(chunk_length / kShortestCrossfadeDivisor, kShortestCrossfade)));
}

// The overlap a render of chunk_length samples uses for the asked overlap (0 or more): limited
// to the longest, then raised to the shortest.
constexpr int OverlapUsed(int chunk_length, int overlap) {
  return std::max(std::min(overlap, LongestOverlap(chunk_length)), ShortestOverlap(chunk_length));
}

// The number of frequency bins of a real FFT of `chunk_length` samples: the most bands a chunk
// of that length has.
constexpr int BinCount(int chunk_length) { return chunk_length / 2 + 1; }

// The settings the DSP runs with for settings within the engine's range: the overlap used, and
// no more bands than bins. Every front door renders with these (the engine says on standard
// error what it changed).
constexpr Settings WithinLimits(Settings s) {
  s.chunk_overlap = OverlapUsed(s.chunk_length, s.chunk_overlap);
  s.band_count = std::min(s.band_count, BinCount(s.chunk_length));
  return s;
}

}  // namespace orvane::dsp
