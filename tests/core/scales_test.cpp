#include "core/scales.h"

#include <gtest/gtest.h>

#include "core/state.h"

namespace orvane {
namespace {

struct ScaleRow {
  Int16 p, face, length, overlap, bands;
};

// The positions that mark the edges of the scales and the halves-to-even cases.
TEST(Scales, PositionsGiveFaceAndValues) {
  const ScaleRow rows[] = {
      {0, 0, 256, 0, 1},          {8, 0, 256, 5, 2},           {24, 64, 256, 15, 4},
      {100, 192, 256, 64, 17},    {101, 192, 512, 64, 17},     {195, 384, 512, 124, 32},
      {405, 800, 1024, 259, 65},  {500, 992, 1024, 320, 81},   {501, 992, 2048, 320, 81},
      {510, 1024, 2048, 326, 82}, {792, 1600, 4096, 506, 127}, {800, 1600, 4096, 512, 128},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.p);
    EXPECT_EQ(FaceOf(r.p), r.face);
    EXPECT_EQ(ChunkLengthOf(r.p), r.length);
    EXPECT_EQ(ChunkOverlapOf(r.p), r.overlap);
    EXPECT_EQ(BandCountOf(r.p), r.bands);
  }
}

// Every whole position against the exact integer forms of the scales.
TEST(Scales, MatchIntegerFormsOverTheWholeTravel) {
  for (int p = 0; p <= 800; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(ChunkOverlapOf(static_cast<Int16>(p)), 16 * p / 25);
    EXPECT_EQ(BandCountOf(static_cast<Int16>(p)), std::min(4 * p / 25 + 1, 128));
    const int face = FaceOf(static_cast<Int16>(p));
    EXPECT_EQ(face % 32, 0);
    EXPECT_LE(face, 1600);
  }
}

TEST(Scales, RoundHalfEven) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(RoundHalfEven(-1.5), -2);
  EXPECT_EQ(RoundHalfEven(2.4999), 2);
  EXPECT_EQ(RoundHalfEven(-2.6), -3);
}

TEST(State, LoadSetsDefaults) {
  PanelState s;
  Form1_Load(s);
  EXPECT_EQ(s.Recorded, kFalse);
  EXPECT_EQ(s.LitKnob, 1);
  EXPECT_EQ(s.W1, 405);
  EXPECT_EQ(s.W2, 195);
  EXPECT_EQ(s.W3, 195);
  EXPECT_EQ(s.Face1, 800);
  EXPECT_EQ(s.Face2, 384);
  EXPECT_EQ(s.Face3, 384);
  EXPECT_EQ(s.ChunkLength, 1024);
  EXPECT_EQ(s.ChunkOverlap, 124);
  EXPECT_EQ(s.BandCount, 32);
  EXPECT_EQ(s.Text1, "1024");
  EXPECT_EQ(s.MouseDrag, 0);
  EXPECT_EQ(s.KnobPos, 0);
  // The defaults agree with the scales.
  EXPECT_EQ(FaceOf(s.W1), s.Face1);
  EXPECT_EQ(ChunkLengthOf(s.W1), s.ChunkLength);
  EXPECT_EQ(ChunkOverlapOf(s.W2), s.ChunkOverlap);
  EXPECT_EQ(BandCountOf(s.W3), s.BandCount);
}

TEST(State, TempWavJoinsWithoutDoubledSeparator) {
  EXPECT_EQ(MakeTempWav("/home/ann/music"), "/home/ann/music/vocoder.tmp");
  EXPECT_EQ(MakeTempWav("/"), "/vocoder.tmp");
}

TEST(State, DisplayTextHasNoLeadingBlank) {
  EXPECT_EQ(ValueText(1024), "1024");
  EXPECT_EQ(ValueText(0), "0");
  EXPECT_EQ(ValueText(-5), "-5");
}

}  // namespace
}  // namespace orvane
