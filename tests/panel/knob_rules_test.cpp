#include "panel/knob_rules.h"

#include <gtest/gtest.h>

#include "core/runs.h"
#include "core/texts.h"
#include "panel/layout.h"
#include "panel/source_slots.h"
#include "tests/support/fake_platform.h"

namespace orvane {
namespace {

PanelState Started() {
  PanelState s;
  SetPanelDefaults(s);
  s.previewPath = "/w/vocoder.tmp";
  return s;
}

// A press at the knob's middle, moves to the given pixels below the press point, a release.
void Drag(PanelState& s, int n, std::initializer_list<float> pixels) {
  const float y0 = 240;
  KnobPress(s, n, y0);
  for (float px : pixels) KnobMove(s, n, y0 + px * layout::kTwipsPerPixel);
  KnobRelease(s, n);
}

TEST(Knobs, DragsFollowThePointer) {
  struct Row {
    const char* name;
    int knob;
    std::initializer_list<float> moves;
    Int16 position, face, value;
    const char* display;
  };
  const Row rows[] = {
      {"7 px down from 405", 1, {7}, 510, 1024, 2048, "2048"},
      {"on to the bottom", 1, {7, 40}, 800, 1600, 4096, "4096"},
      {"up to the top", 1, {-30}, 0, 0, 256, "256"},
      {"band count at the bottom", 3, {60}, 800, 1600, 128, "128"},
      {"overlap at the bottom", 2, {60}, 800, 1600, 512, "512"},
      {"overlap down then above the start", 2, {3, -2}, 165, 320, 105, "105"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    PanelState s = Started();
    Drag(s, r.knob, r.moves);
    EXPECT_EQ(KnobPosition(s, r.knob), r.position);
    EXPECT_EQ(KnobFace(s, r.knob), r.face);
    EXPECT_EQ(KnobValue(s, r.knob), r.value);
    EXPECT_EQ(s.display, r.display);
    EXPECT_EQ(s.drag.what, Drag::Nothing);
    EXPECT_EQ(s.litKnob, r.knob);
  }
}

TEST(Knobs, DragLeavesTheOtherKnobsAlone) {
  PanelState s = Started();
  Drag(s, 2, {10});
  EXPECT_EQ(s.knobs[0].position, 405);
  EXPECT_EQ(KnobFace(s, 1), 800);
  EXPECT_EQ(s.knobs[0].value, 1024);
  EXPECT_EQ(s.knobs[2].position, 195);
  EXPECT_EQ(s.knobs[2].value, 32);
}

TEST(Knobs, PlainClickChangesNothingButLampDisplayAndRecorded) {
  PanelState s = Started();
  s.display = "1024";
  s.recorded = true;
  KnobPress(s, 3, 100);
  KnobRelease(s, 3);
  KnobClick(s, 3);
  EXPECT_EQ(s.knobs[2].position, 195);
  EXPECT_EQ(KnobFace(s, 3), 384);
  EXPECT_EQ(s.knobs[2].value, 32);
  EXPECT_EQ(s.litKnob, 3);
  EXPECT_EQ(s.display, "32");
  EXPECT_FALSE(s.recorded);
}

TEST(Knobs, PastAnEndStaysUntilThePointerComesBack) {
  PanelState s = Started();
  const float y0 = 240;
  KnobPress(s, 1, y0);
  // 405 to the bottom is 395 twips; go 600 twips down, then come back 100: still past the end.
  KnobMove(s, 1, y0 + 600);
  EXPECT_EQ(s.knobs[0].position, 800);
  KnobMove(s, 1, y0 + 500);
  EXPECT_EQ(s.knobs[0].position, 800);
  // Back above the point where the end was reached.
  KnobMove(s, 1, y0 + 395 - 150);
  EXPECT_EQ(s.knobs[0].position, 650);
  EXPECT_TRUE(KnobRelease(s, 1));
  EXPECT_EQ(s.knobs[0].position, 650);
  // Far above the knob the position stays at 0; the next press starts from the clamped value.
  KnobPress(s, 1, 0);
  KnobMove(s, 1, -20000);
  KnobRelease(s, 1);
  EXPECT_EQ(s.knobs[0].position, 0);
  EXPECT_EQ(s.knobs[0].value, 256);
}

// The drag record says whether a drag turned its knob, which tells a double-click from two quick
// drags; a move that keeps the knob where it stands is no turn.
TEST(Knobs, AReleaseSaysWhetherTheDragTurnedTheKnob) {
  struct Row {
    const char* name;
    std::initializer_list<float> twips;  // moves, below the press
    bool turned;
  };
  const Row rows[] = {
      {"a plain click", {}, false},
      {"a move that keeps the position", {0.2f}, false},
      {"a move down", {30}, true},
      {"down and back again", {30, 0}, true},
      {"past the end of the travel", {600}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PanelState s = Started();
    KnobPress(s, 2, 100);
    EXPECT_EQ(s.knobs[1].position, 195);  // the position stays a position while dragged
    for (float t : r.twips) KnobMove(s, 2, 100 + t);
    EXPECT_EQ(KnobRelease(s, 2), r.turned);
    EXPECT_EQ(s.drag.what, Drag::Nothing);
    EXPECT_FALSE(KnobRelease(s, 2));  // no drag left to end
  }
}

TEST(Knobs, MovingWithoutAPressChangesNothing) {
  PanelState s = Started();
  const PanelState before = s;
  EXPECT_FALSE(KnobMove(s, 1, 300));
  EXPECT_FALSE(KnobMove(s, 2, -300));
  KnobRelease(s, 3);
  EXPECT_EQ(s.knobs[0].position, before.knobs[0].position);
  EXPECT_EQ(KnobFace(s, 1), KnobFace(before, 1));
  EXPECT_EQ(s.knobs[1].position, before.knobs[1].position);
  EXPECT_EQ(s.knobs[2].position, before.knobs[2].position);
  EXPECT_EQ(s.display, before.display);
  EXPECT_EQ(s.drag, before.drag);
  // Moving over another knob while one is dragged does not turn it either.
  KnobPress(s, 1, 0);
  EXPECT_FALSE(KnobMove(s, 2, 300));
  EXPECT_EQ(s.knobs[1].position, 195);
}

TEST(Knobs, DisplayShowsTheValueAtEveryMove) {
  PanelState s = Started();
  KnobPress(s, 1, 240);
  s.display = "stale";
  KnobMove(s, 1, 241);  // same value as before
  EXPECT_EQ(s.display, "1024");
}

TEST(Knobs, PressAfterRecordMakesPlayRefuse) {
  PanelState s = Started();
  SetupState setup{"/v/vocoder", "/w/orvane.cfg"};
  FakePlatform p;
  s.modulatorPath = "/m.wav";
  s.carrierPath = "/c.wav";
  ASSERT_TRUE(Record(s, setup, p));
  KnobPress(s, 2, 10);
  KnobRelease(s, 2);
  EXPECT_FALSE(Play(s, p));
  EXPECT_EQ(p.messages, std::vector<std::string>{texts::kNotRecorded});
  EXPECT_TRUE(p.played.empty());
}

// A preset file can hold any position; a press starts from the nearest end of the travel, so
// nothing wraps in the arithmetic that follows.
TEST(Knobs, APositionFromAPresetIsTakenWithinTheTravel) {
  struct Row {
    Int16 loaded;
    std::initializer_list<float> moves;  // pixels below the press
    Int16 position, face, value;         // a click alone leaves the value 1024 as it was
  };
  const Row rows[] = {
      {-32768, {}, 0, 0, 1024},      {-32768, {2}, 30, 64, 256},    {-32768, {-2}, 0, 0, 256},
      {-1, {7}, 105, 224, 512},      {801, {}, 800, 1600, 1024},    {32767, {-2}, 770, 1536, 4096},
      {32767, {-40}, 200, 384, 512}, {800, {-10}, 650, 1312, 2048},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.loaded << " then " << r.moves.size() << " moves");
    PanelState s = Started();
    s.knobs[0].position = r.loaded;
    Drag(s, 1, r.moves);
    EXPECT_EQ(s.knobs[0].position, r.position);
    EXPECT_EQ(KnobFace(s, 1), r.face);
    EXPECT_EQ(s.knobs[0].value, r.value);
  }
}

TEST(Knobs, LastStretchShowsTheLastFrame) {
  EXPECT_EQ(KnobFrameX(1600), 1568);
  EXPECT_EQ(KnobFrameX(1568), 1568);
  EXPECT_EQ(KnobFrameX(800), 800);
  EXPECT_EQ(KnobFrameX(0), 0);
  EXPECT_EQ(KnobFrameX(-64), 0);  // only a preset file can give this
}

TEST(Lamps, LitExactlyForLitKnobAndOverTheDarkOne) {
  PanelState s = Started();
  for (int lit = 0; lit <= 3; ++lit) {
    s.litKnob = static_cast<Int16>(lit);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(LampLit(s, n), n == lit) << lit << " " << n;
  }
  struct Row {
    int n;
    bool lit;
    int x, w;
  };
  const Row rows[] = {{1, false, 0, 16}, {1, true, 17, 16}, {2, false, 0, 17},
                      {2, true, 17, 16}, {3, false, 0, 16}, {3, true, 17, 16}};
  for (const auto& r : rows) {
    const LampCopy c = LampSource(r.n, r.lit);
    EXPECT_EQ(c.sourceX, r.x) << r.n << r.lit;
    EXPECT_EQ(c.width, r.w) << r.n << r.lit;
  }
}

TEST(Slots, EjectAndPlay) {
  PanelState s = Started();
  FakePlatform p;
  p.dialogAnswers = {"/music/voice.wav", "", "/music/saw.wav"};
  Eject(s, p, Slot::Modulator);
  Eject(s, p, Slot::Modulator);  // cancelled: keeps the path
  Eject(s, p, Slot::Carrier);
  EXPECT_EQ(s.modulatorPath, "/music/voice.wav");
  EXPECT_EQ(s.carrierPath, "/music/saw.wav");
  ASSERT_EQ(p.dialogs.size(), 3u);
  for (const auto& d : p.dialogs) {
    EXPECT_FALSE(d.save);
    EXPECT_EQ(d.filter, texts::kSourceFilter);
  }
  EXPECT_TRUE(PlaySlot(s, p, Slot::Modulator));
  EXPECT_TRUE(PlaySlot(s, p, Slot::Carrier));
  EXPECT_EQ(p.played, (std::vector<std::string>{"/music/voice.wav", "/music/saw.wav"}));
  EXPECT_TRUE(p.messages.empty());
}

TEST(Slots, PlayWithNoSoundOutputSaysSo) {
  PanelState s = Started();
  FakePlatform p;
  p.noSoundOutput = texts::kSoundNoOutput;
  s.modulatorPath = "/m.wav";
  EXPECT_TRUE(PlaySlot(s, p, Slot::Modulator));
  EXPECT_EQ(p.messages,
            std::vector<std::string>{"The sound could not be played: no sound output was found"});
}

TEST(Slots, PlayOnAnEmptySlotShowsItsMessage) {
  PanelState s = Started();
  FakePlatform p;
  EXPECT_FALSE(PlaySlot(s, p, Slot::Modulator));
  EXPECT_FALSE(PlaySlot(s, p, Slot::Carrier));
  EXPECT_EQ(p.messages, (std::vector<std::string>{texts::kNoModulator, texts::kNoCarrier}));
  EXPECT_TRUE(p.played.empty());
}

}  // namespace
}  // namespace orvane
