/*
 * Checks the scales that turn a knob position into a face, chunk length, overlap and band count,
 * at chosen edges and then at whole positions 0 to 800. The panel defaults are then run through
 * the same scales.
 */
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
  // The faces fit twice the position rounded to a multiple of 32, ties to the even step: 8 is 0.5
  // steps and gives 0, 24 is 1.5 and gives 64. Length can change while the face stays, as from 100
  // to 101.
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
    // The cap matters only at 800, where 4 * 800 / 25 + 1 is 129.
    EXPECT_EQ(BandCountOf(static_cast<Int16>(p)), std::min(4 * p / 25 + 1, 128));
    const int face = FaceOf(static_cast<Int16>(p));
    EXPECT_EQ(face % 32, 0);
    EXPECT_LE(face, 1600);
  }
}

// Only exact ties go to the even neighbour; 2.4999 and -2.6 go to the nearest.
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
  SetPanelDefaults(s);
  EXPECT_FALSE(s.recorded);
  EXPECT_EQ(s.litKnob, 1);
  EXPECT_EQ(s.knobs[0].position, 405);
  EXPECT_EQ(s.knobs[1].position, 195);
  EXPECT_EQ(s.knobs[2].position, 195);
  EXPECT_EQ(FaceOf(s.knobs[0].position), 800);  // the face the knob shows
  EXPECT_EQ(FaceOf(s.knobs[1].position), 384);
  EXPECT_EQ(FaceOf(s.knobs[2].position), 384);
  EXPECT_EQ(s.knobs[0].value, 1024);
  EXPECT_EQ(s.knobs[1].value, 124);
  EXPECT_EQ(s.knobs[2].value, 32);
  EXPECT_EQ(s.display, "1024");
  EXPECT_EQ(s.drag.what, Drag::Nothing);
  // The defaults agree with the scales.
  EXPECT_EQ(ChunkLengthOf(s.knobs[0].position), s.knobs[0].value);
  // Position and value are separate fields, so a default changed in only one fails here: 16 * 195
  // / 25 is 124.
  EXPECT_EQ(ChunkOverlapOf(s.knobs[1].position), s.knobs[1].value);
  EXPECT_EQ(BandCountOf(s.knobs[2].position), s.knobs[2].value);
}

TEST(State, PreviewPathJoinsWithoutDoubledSeparator) {
  EXPECT_EQ(PreviewPath("/home/ann/music"), "/home/ann/music/vocoder.tmp");
  // The root already ends in the separator.
  EXPECT_EQ(PreviewPath("/"), "/vocoder.tmp");
}

TEST(State, DisplayTextHasNoLeadingBlank) {
  EXPECT_EQ(ValueText(1024), "1024");
  EXPECT_EQ(ValueText(0), "0");
  EXPECT_EQ(ValueText(-5), "-5");
}

}  // namespace
}  // namespace orvane
