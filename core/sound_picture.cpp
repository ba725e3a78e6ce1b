/*
 * Reads a meter level out of a picture's columns and words levels, lengths and facts for display.
 * Durations all go through LengthText, so the facts line and the render notification round alike.
 */
#include "core/sound_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

float LevelAt(const SoundPicture& p, double seconds) {
  const double length = p.Seconds();
  if (p.high.empty() || length <= 0 || seconds < 0 || seconds > length) return 0;
  const auto columns = static_cast<double>(p.high.size());
  // At seconds == length the quotient equals the column count, one past the end; the cap keeps the
  // last column.
  const auto last = static_cast<size_t>(std::min(columns - 1, seconds / length * columns));
  const auto first = static_cast<size_t>(
      std::clamp((seconds - kLevelSeconds) / length * columns, 0.0, static_cast<double>(last)));
  float level = 0;
  for (size_t c = first; c <= last; ++c)
    level = std::max({level, std::abs(p.low[c]), std::abs(p.high[c])});
  return level;
}

std::string LevelText(float level) {
  if (level <= 0) return texts::kLevelSilent;
  char text[32];
  // Zero has returned above, before the logarithm; samples beyond full scale read 0.0 dB.
  std::snprintf(text, sizeof text, "%.1f", 20 * std::log10(std::min(level, 1.0f)));
  return text + std::string(texts::kLevelDb);
}

std::string LengthText(double seconds) {
  // Rounding to whole tenths first lets the carry through: 59.96 becomes 600 tenths, hence 1:00.0.
  const long tenths = std::lround(std::max(seconds, 0.0) * 10);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

std::string FactsText(const SoundPicture& p) {
  return LengthText(p.Seconds()) + ", " + std::to_string(p.rate) + texts::kFactsHz +
         std::to_string(p.channels) +
         (p.channels == 1 ? texts::kFactsChannel : texts::kFactsChannels);
}

std::string RenderDoneSummary(const std::string& path) {
  return files::LastPart(path) + texts::kRenderDoneAfter;
}

std::string RenderDoneBody(const std::string& path, double seconds) {
  return LengthText(seconds) + texts::kRenderDoneLong + files::FolderOf(path);
}

}  // namespace orvane
