#include "core/sound_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

std::string LengthText(double seconds) {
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
  const size_t slash = path.find_last_of(files::kPathSeparator);
  return (slash == std::string::npos ? path : path.substr(slash + 1)) + texts::kRenderDoneAfter;
}

std::string RenderDoneBody(const std::string& path, double seconds) {
  return LengthText(seconds) + texts::kRenderDoneLong + files::FolderOf(path);
}

}  // namespace orvane
