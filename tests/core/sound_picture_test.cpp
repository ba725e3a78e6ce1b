// How a sound's facts are said: in the sound window and in the notification of a render.
#include "core/sound_picture.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(SoundFacts, LengthsRatesAndChannelsInWords) {
  EXPECT_EQ(LengthText(0), "0:00.0");
  EXPECT_EQ(LengthText(4.24), "0:04.2");
  EXPECT_EQ(LengthText(59.96), "1:00.0");  // rounded to the tenth, carried into the minute
  EXPECT_EQ(LengthText(62.5), "1:02.5");
  EXPECT_EQ(LengthText(3660), "61:00.0");
  SoundPicture p;
  p.frames = 44100 * 62 + 22050;
  p.rate = 44100;
  p.channels = 2;
  EXPECT_EQ(FactsText(p), "1:02.5, 44100 Hz, 2 channels");
  p.channels = 1;
  EXPECT_EQ(FactsText(p), "1:02.5, 44100 Hz, 1 channel");
}

TEST(SoundFacts, TheRenderDoneNotificationNamesTheFileItsLengthAndFolder) {
  EXPECT_EQ(RenderDoneSummary("/home/me/renders/take 2.wav"), "take 2.wav is written");
  EXPECT_EQ(RenderDoneBody("/home/me/renders/take 2.wav", 4.2), "0:04.2 long, in /home/me/renders");
  EXPECT_EQ(RenderDoneBody("/out.wav", 1), "0:01.0 long, in /");
}

// A 10-second sound in 100 columns of 0.1 s: silent but for column 42 (4.2 to 4.3 s) at half
// of full scale.
TEST(SoundFacts, TheLevelIsTheLoudestSampleJustBeforeThePosition) {
  SoundPicture p;
  p.frames = 100'000;
  p.rate = 10'000;
  p.channels = 1;
  p.low.assign(100, -0.01f);
  p.high.assign(100, 0.01f);
  p.low[42] = -0.5f;
  EXPECT_FLOAT_EQ(LevelAt(p, 4.25), 0.5f);
  EXPECT_FLOAT_EQ(LevelAt(p, 4.33), 0.5f);   // 50 ms back still reaches column 42
  EXPECT_FLOAT_EQ(LevelAt(p, 4.45), 0.01f);  // past it
  EXPECT_FLOAT_EQ(LevelAt(p, 4.15), 0.01f);  // before it
  EXPECT_FLOAT_EQ(LevelAt(p, 10.0), 0.01f);  // the very end
  EXPECT_EQ(LevelAt(p, 10.5), 0);
  EXPECT_EQ(LevelAt(p, -1), 0);
  EXPECT_EQ(LevelAt(SoundPicture{}, 1), 0);
  EXPECT_EQ(LevelText(0.5f), "-6.0 dB");
  EXPECT_EQ(LevelText(1.0f), "0.0 dB");
  EXPECT_EQ(LevelText(0), "-inf dB");
}

}  // namespace
}  // namespace orvane
