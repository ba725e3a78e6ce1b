// The Eject dialog's first filter lists every kind of file the engine reads: each major format
// libsndfile (the engine's reader) knows, by the extension libsndfile gives it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

#include "core/texts.h"

namespace orvane {
namespace {

TEST(SourceFilter, SoundFilesComeFirstAndListEveryFormatTheEngineReads) {
  const std::string filter = texts::kSourceFilter;
  const std::string first = filter.substr(0, filter.find('|'));
  EXPECT_EQ(first, "Sound files");
  const size_t patternsEnd = filter.find('|', first.size() + 1);
  const std::string patterns = ";" + filter.substr(first.size() + 1, patternsEnd - first.size() - 1) + ";";
  int count = 0;
  ASSERT_EQ(sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count), 0);
  ASSERT_GT(count, 10);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info = {};
    info.format = i;
    ASSERT_EQ(sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info), 0);
    // Headerless sound: the engine cannot know its rate and channels.
    if (info.format == SF_FORMAT_RAW) continue;
    EXPECT_NE(patterns.find(";*." + std::string(info.extension) + ";"), std::string::npos)
        << info.name << " (*." << info.extension << ")";
  }
  // WAV alone and every file stay after it.
  EXPECT_NE(filter.find("|WAV (*.wav)|*.wav|All Files (*.*)|*.*"), std::string::npos);
}

}  // namespace
}  // namespace orvane
