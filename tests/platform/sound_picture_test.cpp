// The sound window's picture of a file, read by the player module's reader.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <vector>

#include "platform/sound_picture_reader.h"

namespace orvane {
namespace {

// One second of 8 kHz stereo: a square wave at +-0.5 in the left channel for the first half,
// +-0.25 in the right for the whole second.
void WriteHalfLoud(const std::string& path) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> samples;
  for (int i = 0; i < 8000; ++i) {
    const float sign = (i / 20) % 2 ? -1.0f : 1.0f;
    samples.push_back(i < 4000 ? 0.5f * sign : 0.0f);
    samples.push_back(0.25f * sign);
  }
  ASSERT_EQ(sf_writef_float(f, samples.data(), 8000), 8000);
  sf_close(f);
}

TEST(SoundPicture, ColumnsHoldTheLowestAndHighestSampleOfAnyChannel) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("half.wav").toStdString();
  WriteHalfLoud(path);
  const SoundPicture p = ReadSoundPicture(path, 10);
  ASSERT_TRUE(p.ok()) << p.unreadable;
  EXPECT_EQ(p.frames, 8000);
  EXPECT_EQ(p.rate, 8000);
  EXPECT_EQ(p.channels, 2);
  ASSERT_EQ(p.low.size(), 10u);
  ASSERT_EQ(p.high.size(), 10u);
  for (size_t c = 0; c < 10; ++c) {
    SCOPED_TRACE(c);
    const float loudest = c < 5 ? 0.5f : 0.25f;
    EXPECT_FLOAT_EQ(p.high[c], loudest);
    EXPECT_FLOAT_EQ(p.low[c], -loudest);
  }
  // More columns asked for than there are frames: a column a frame, none empty.
  const SoundPicture fine = ReadSoundPicture(path, 20000);
  ASSERT_EQ(fine.high.size(), 8000u);
  EXPECT_FLOAT_EQ(fine.high.front(), 0.5f);
  EXPECT_FLOAT_EQ(fine.low.back(), -0.25f);  // the last frame: 0 left, -0.25 right
  EXPECT_FLOAT_EQ(fine.high.back(), 0.0f);
  // No columns: the facts alone.
  const SoundPicture facts = ReadSoundPicture(path, 0);
  EXPECT_TRUE(facts.ok());
  EXPECT_EQ(facts.frames, 8000);
  EXPECT_TRUE(facts.high.empty());
}

TEST(SoundPicture, WhatIsNotSoundIsUnreadable) {
  QTemporaryDir dir;
  const std::string text = dir.filePath("notes.wav").toStdString();
  std::ofstream(text) << "not a sound\n";
  for (const std::string& path : {text, dir.filePath("missing.wav").toStdString()}) {
    SCOPED_TRACE(path);
    const SoundPicture p = ReadSoundPicture(path, 10);
    EXPECT_FALSE(p.ok());
    EXPECT_NE(p.unreadable, "");
    EXPECT_TRUE(p.high.empty());
  }
}

}  // namespace
}  // namespace orvane
