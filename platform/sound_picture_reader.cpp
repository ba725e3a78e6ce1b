#include "platform/sound_picture_reader.h"

#include <algorithm>
#include <vector>

#include "platform/sound_file.h"

namespace orvane {

SoundPicture ReadSoundPicture(const std::string& path, int columns) {
  SoundPicture picture;
  SF_INFO info;
  Result<SoundFile> opened = OpenSoundFile(path, info);
  if (!opened.ok()) {
    picture.unreadable = opened.reason();
    return picture;
  }
  const SoundFile file = std::move(opened).value();
  picture.frames = info.frames;
  picture.rate = info.samplerate;
  picture.channels = info.channels;
  if (columns <= 0) return picture;  // the facts only
  // No more columns than frames: every column holds at least one frame.
  columns = static_cast<int>(std::clamp<long long>(columns, 1, info.frames));
  picture.low.assign(static_cast<size_t>(columns), 1.0f);
  picture.high.assign(static_cast<size_t>(columns), -1.0f);

  // Frame i falls into column i * columns / frames.
  constexpr sf_count_t kBlockFrames = 8192;
  std::vector<float> block(static_cast<size_t>(kBlockFrames * info.channels));
  sf_count_t at = 0;
  while (at < info.frames) {
    const sf_count_t got = sf_readf_float(file.get(), block.data(), kBlockFrames);
    if (got <= 0) break;  // a file cut short: the rest of the picture is silence
    for (sf_count_t i = 0; i < got; ++i, ++at) {
      const auto column =
          static_cast<size_t>(std::min<long long>(at * columns / info.frames, columns - 1));
      float& low = picture.low[column];
      float& high = picture.high[column];
      for (int c = 0; c < info.channels; ++c) {
        const float v = std::clamp(block[static_cast<size_t>(i * info.channels + c)], -1.0f, 1.0f);
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
  }
  for (size_t c = 0; c < picture.low.size(); ++c)
    if (picture.low[c] > picture.high[c]) picture.low[c] = picture.high[c] = 0;  // never reached
  return picture;
}

}  // namespace orvane
