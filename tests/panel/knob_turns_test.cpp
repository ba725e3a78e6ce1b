// Turning the knobs by steps and the panel's sizes, places and drops, without a window.
#include <gtest/gtest.h>

#include "core/scales.h"
#include "panel/knob_rules.h"
#include "panel/panel_view.h"

namespace orvane {
namespace {

PanelState Started() {
  PanelState s;
  SetPanelDefaults(s);
  return s;
}

// One step is one value of the scale: Chunk Length's next value, in the middle of its range;
// Chunk Overlap's and Band Count's smallest change of value.
TEST(KnobSteps, OneStepIsOneValueOfTheScale) {
  struct Row {
    int knob;
    Int16 from;
    int dir;
    Int16 to;
  };
  const Row rows[] = {
      {1, 405, +1, 600}, {1, 405, -1, 200}, {1, 600, -1, 400}, {1, 150, +1, 400},
      {1, 100, +1, 200}, {1, 800, +1, 800}, {1, 0, -1, 0},     {1, 2000, -1, 600},
      {2, 195, +1, 196}, {2, 196, +1, 197}, {2, 195, -1, 193}, {2, 800, +1, 800},
      {2, 1, -1, 1},     {3, 195, +1, 200}, {3, 195, -1, 193}, {3, 793, +1, 794},
      {3, 794, +1, 794}, {3, 0, -1, 0},     {3, -40, +1, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "knob " << r.knob << " from " << r.from << " dir " << r.dir);
    const Int16 to = StepPosition(r.knob, r.from, r.dir);
    EXPECT_EQ(to, r.to);
    // Every step the knob takes changes its value, and skips none.
    const Int16 at = std::clamp<Int16>(r.from, 0, 800);
    if (to != at) {
      EXPECT_NE(KnobValueAt(r.knob, to), KnobValueAt(r.knob, at));
      if (r.knob != 1)
        EXPECT_EQ(KnobValueAt(r.knob, static_cast<Int16>(to - r.dir)), KnobValueAt(r.knob, at));
    }
  }
}

// A step is a drag: face, value, display, lamp and Recorded follow; Page steps are bigger.
TEST(KnobSteps, TurnThroughTheDragRules) {
  struct Row {
    int knob;
    int steps;
    Int16 position, face, value;
  };
  const Row rows[] = {
      {1, +1, 600, 1216, 2048}, {1, -2, 0, 0, 256},        {1, +8, 800, 1600, 4096},
      {2, +1, 196, 384, 125},   {2, -8, 182, 352, 116},    {3, +3, 213, 416, 35},
      {3, -1, 193, 384, 31},    {3, +200, 794, 1600, 128},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "knob " << r.knob << " steps " << r.steps);
    PanelState s = Started();
    s.recorded = true;
    s.litKnob = 0;
    ASSERT_TRUE(KnobStep(s, r.knob, r.steps));
    EXPECT_EQ(KnobPosition(s, r.knob), r.position);
    EXPECT_EQ(KnobFace(s, r.knob), r.face);
    EXPECT_EQ(KnobFace(s, r.knob), FaceOf(r.position));
    EXPECT_EQ(KnobValue(s, r.knob), r.value);
    EXPECT_EQ(s.display, std::to_string(r.value));
    EXPECT_EQ(s.litKnob, r.knob);
    EXPECT_FALSE(s.recorded);
    EXPECT_EQ(s.drag.what, Drag::Nothing);
  }
  EXPECT_EQ(ScaleOf(1).pageSteps, 2);
  EXPECT_EQ(ScaleOf(3).pageSteps, 8);
}

// A preset can leave a knob anywhere: a step or a return to the start goes from the nearest end
// of the travel.
TEST(KnobSteps, FromAPositionOutsideTheTravel) {
  struct Row {
    int knob;
    Int16 loaded;
    int steps;  // 0: returned to its start
    Int16 position;
  };
  const Row rows[] = {
      {1, -32768, +1, 200}, {2, -32768, +1, 2}, {3, 32767, -1, 793},
      {1, -32768, 0, 405},  {3, 32767, 0, 195},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << "knob " << r.knob << " at " << r.loaded << " steps " << r.steps);
    PanelState s = Started();
    KnobOf(s, r.knob).position = r.loaded;
    ASSERT_TRUE(r.steps ? KnobStep(s, r.knob, r.steps) : KnobReset(s, r.knob));
    EXPECT_EQ(KnobPosition(s, r.knob), r.position);
  }
}

TEST(KnobSteps, NothingWhileTheMouseDrags) {
  for (Drag drag : {Drag::ChunkOverlapKnob, Drag::Window}) {
    PanelState s = Started();
    s.drag.what = drag;
    EXPECT_FALSE(KnobStep(s, 1, 1));
    EXPECT_FALSE(KnobReset(s, 1));
    EXPECT_EQ(s.knobs[0].position, 405);
    EXPECT_EQ(s.drag.what, drag);
  }
}

TEST(KnobSteps, ResetReturnsToTheStart) {
  PanelState s = Started();
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(KnobStep(s, n, -30));
  s.recorded = true;
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(KnobReset(s, n));
    EXPECT_EQ(s.litKnob, n);
  }
  const PanelState fresh = Started();
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(KnobPosition(s, n), KnobPosition(fresh, n));
    EXPECT_EQ(KnobFace(s, n), KnobFace(fresh, n));
    EXPECT_EQ(KnobValue(s, n), KnobValue(fresh, n));
  }
  EXPECT_EQ(s.display, "32");
  EXPECT_FALSE(s.recorded);
}

// A slowed drag moves an eighth as far; the slowed stretches add up, and a drag never slowed
// reports the pointer exactly.
TEST(KnobSteps, ShiftSlowsADragByEight) {
  PanelState s = Started();
  float offset = 0, y = 100;
  KnobPress(s, 1, y);
  auto move = [&](float travel, bool fine) {
    offset = FineDragOffset(offset, travel, fine);
    y += travel;
    KnobMove(s, 1, y + offset);
  };
  move(80, true);
  EXPECT_EQ(s.knobs[0].position, 415);
  move(80, false);
  EXPECT_EQ(s.knobs[0].position, 495);
  move(-160, true);
  EXPECT_EQ(s.knobs[0].position, 475);
  KnobRelease(s, 1);
  EXPECT_EQ(s.knobs[0].position, 475);
  EXPECT_EQ(FineDragOffset(0, 123.5f, false), 0);
}

TEST(PanelView, SizesAndPlaces) {
  EXPECT_EQ(PanelSizeOf("1.5"), 1.5);
  EXPECT_EQ(PanelSizeOf("2"), 2);
  for (const char* other : {"", "3", "1.25", "big", "0"}) EXPECT_EQ(PanelSizeOf(other), 1) << other;
  for (double size : kPanelSizes) EXPECT_EQ(PanelSizeOf(PanelSizeText(size)), size);
  EXPECT_EQ(NextPanelSize(1, +1), 1.5);
  EXPECT_EQ(NextPanelSize(1.5, +1), 2);
  EXPECT_EQ(NextPanelSize(2, +1), 2);
  EXPECT_EQ(NextPanelSize(1.5, -1), 1);
  EXPECT_EQ(NextPanelSize(1, -1), 1);

  int x = 0, y = 0;
  ASSERT_TRUE(ParsePosition(PositionText(-1200, 340), x, y));
  EXPECT_EQ(x, -1200);
  EXPECT_EQ(y, 340);
  ASSERT_TRUE(ParsePosition("-16777216,16777216", x, y));
  EXPECT_EQ(x, -16777216);
  EXPECT_EQ(y, 16777216);
  for (const char* bad : {"", "12", "12,", "a,b", "1,2,3", "1,2x", ",5", "99999999999,5",
                          "5,-99999999999", " 1,2", "2147483647,2147483647",
                          "-2147483648,0", "16777217,0", "0,-16777217"}) {
    EXPECT_FALSE(ParsePosition(bad, x, y)) << bad;
  }
}

// Where a file lands decides what it does: a preset loads anywhere, another file fills the slot
// it lands on (path field, Eject or Play), and nothing happens elsewhere or without a file.
TEST(PanelView, Drops) {
  struct Row {
    double x, y;  // layout pixels
    std::string path;
    std::optional<Slot> slot;
    Drop drop;
  };
  const Row rows[] = {
      {30, 60, "/s/voice.wav", Slot::Modulator, Drop::Source},
      {207, 60, "/s/voice.wav", Slot::Modulator, Drop::Source},  // on its Play
      {100, 95, "/s/synth.aiff", Slot::Carrier, Drop::Source},
      {190, 90, "/s/synth.wav", Slot::Carrier, Drop::Source},  // on its Eject
      {50, 180, "/s/voice.wav", std::nullopt, Drop::Nothing},  // on a knob
      {50, 180, "/p/bright.ovp", std::nullopt, Drop::Preset},
      {30, 60, "/p/bright.OVP", Slot::Modulator, Drop::Preset},
      {30, 60, "", Slot::Modulator, Drop::Nothing},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.path);
    EXPECT_EQ(SlotAt(r.x, r.y), r.slot);
    EXPECT_EQ(DropOf(r.path, SlotAt(r.x, r.y)), r.drop);
  }
}

}  // namespace
}  // namespace orvane
