// Undo and redo of the knobs and the sources, as plain functions on the state record.
#include "panel/undo.h"

#include <gtest/gtest.h>

#include "core/scales.h"
#include "panel/knob_rules.h"
#include "panel/source_slots.h"

namespace orvane {
namespace {

PanelState Started() {
  PanelState s;
  SetPanelDefaults(s);
  return s;
}

TEST(Undo, StepsBackAndForwardThroughKnobAndSourceChanges) {
  PanelState s = Started();
  UndoHistory h;
  const PanelSettings start = SettingsOf(s);
  const auto change = [&](auto&& op) {
    const PanelSettings before = SettingsOf(s);
    op();
    return RememberChange(h, before, s);
  };
  EXPECT_TRUE(change([&] { KnobStep(s, kBandCountKnob, 3); }));
  const PanelSettings turned = SettingsOf(s);
  EXPECT_TRUE(change([&] { SetSource(s, Slot::Modulator, "/s/voice.wav"); }));
  // A click on a knob lights its lamp and shows its value: no step.
  EXPECT_FALSE(change([&] { KnobClick(s, kChunkLengthKnob); }));
  s.recorded = true;

  ASSERT_TRUE(Undo(s, h));  // the source
  EXPECT_EQ(s.modulatorPath, "");
  EXPECT_EQ(s.knobs, turned.knobs);
  EXPECT_EQ(s.litKnob, turned.litKnob);
  EXPECT_EQ(s.display, turned.display);
  EXPECT_FALSE(s.recorded);  // the preview was made from other settings
  ASSERT_TRUE(Undo(s, h));  // the turn: the display shows the knob turned back, its lamp lit
  EXPECT_EQ(s.knobs, start.knobs);
  EXPECT_EQ(s.litKnob, kBandCountKnob);
  EXPECT_EQ(s.display, "32");
  EXPECT_FALSE(Undo(s, h));

  ASSERT_TRUE(Redo(s, h));
  EXPECT_EQ(s.knobs, turned.knobs);
  ASSERT_TRUE(Redo(s, h));
  EXPECT_EQ(s.modulatorPath, "/s/voice.wav");
  EXPECT_FALSE(Redo(s, h));

  // A new change after an undo drops the steps forward.
  ASSERT_TRUE(Undo(s, h));
  EXPECT_TRUE(change([&] { SetSource(s, Slot::Carrier, "/s/pad.wav"); }));
  EXPECT_FALSE(Redo(s, h));
  EXPECT_EQ(s.modulatorPath, "");
  EXPECT_EQ(s.carrierPath, "/s/pad.wav");
}

// After a Record the lamps are out and the display holds another knob's value: an undone or
// redone turn shows the knob it turns, lit, and the menu names what each would change.
TEST(Undo, ShowsAndNamesTheKnobItTurns) {
  PanelState s = Started();
  UndoHistory h;
  const auto change = [&](auto&& op) {
    const PanelSettings before = SettingsOf(s);
    op();
    RememberChange(h, before, s);
  };
  EXPECT_EQ(UndoName(s, h), "");
  EXPECT_EQ(RedoName(s, h), "");
  change([&] { KnobStep(s, kBandCountKnob, 2); });
  change([&] { KnobStep(s, kChunkLengthKnob, 1); });  // a notch: 1024 to 2048
  ASSERT_EQ(KnobOf(s, kChunkLengthKnob).value, 2048);
  s.litKnob = 0;  // a Record puts the lamps out
  EXPECT_EQ(UndoName(s, h), "Chunk Length");

  ASSERT_TRUE(Undo(s, h));
  EXPECT_EQ(KnobOf(s, kChunkLengthKnob).value, 1024);
  EXPECT_EQ(s.litKnob, kChunkLengthKnob);
  EXPECT_EQ(s.display, "1024");
  EXPECT_EQ(UndoName(s, h), "Band Count");
  EXPECT_EQ(RedoName(s, h), "Chunk Length");
  ASSERT_TRUE(Undo(s, h));
  EXPECT_EQ(s.litKnob, kBandCountKnob);
  EXPECT_EQ(s.display, "32");
  ASSERT_TRUE(Redo(s, h));
  EXPECT_EQ(s.litKnob, kBandCountKnob);
  EXPECT_EQ(s.display, ValueText(KnobOf(s, kBandCountKnob).value));
  EXPECT_NE(s.display, "32");

  // Sources by their slot; a step that changed several settings is a preset's load.
  change([&] { SetSource(s, Slot::Carrier, "/s/pad.wav"); });
  EXPECT_EQ(UndoName(s, h), "Carrier");
  change([&] { SetSource(s, Slot::Modulator, "/s/voice.wav"); });
  EXPECT_EQ(UndoName(s, h), "Modulator");
  change([&] {
    SetSource(s, Slot::Modulator, "/s/other.wav");
    KnobStep(s, kChunkOverlapKnob, 5);
  });
  EXPECT_EQ(UndoName(s, h), "Preset Load");
  ASSERT_TRUE(Undo(s, h));  // the turned knob shows, though a source changed too
  EXPECT_EQ(s.litKnob, kChunkOverlapKnob);
  EXPECT_EQ(s.display, "124");
}

TEST(Undo, KeepsTheLatestHundredSteps) {
  PanelState s = Started();
  UndoHistory h;
  for (int i = 0; i < 150; ++i) {
    const PanelSettings before = SettingsOf(s);
    SetSource(s, Slot::Carrier, "/s/" + std::to_string(i) + ".wav");
    RememberChange(h, before, s);
  }
  int steps = 0;
  while (Undo(s, h)) ++steps;
  EXPECT_EQ(steps, static_cast<int>(kUndoSteps));
  EXPECT_EQ(s.carrierPath, "/s/49.wav");
}

}  // namespace
}  // namespace orvane
