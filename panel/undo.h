// Undo and redo of the panel's settings: the knobs and the two sources (Ctrl+Z, Ctrl+Shift+Z).
// Plain C++ on the state record.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/state.h"

namespace orvane {

// What an undo step brings back: the knobs and the sources, with the lamp and the display as
// they were shown with them.
struct PanelSettings {
  std::array<Knob, kKnobCount> knobs{};
  std::string modulatorPath;
  std::string carrierPath;
  Int16 litKnob = 0;
  std::string display;
};
PanelSettings SettingsOf(const PanelState& s);

// The steps back (newest last) and forward.
struct UndoHistory {
  std::vector<PanelSettings> undo;
  std::vector<PanelSettings> redo;
};
// The steps kept back; the oldest go first.
inline constexpr std::size_t kUndoSteps = 100;

// After an operation that may have changed the settings: `before` is what they were. A knob
// turned or a source changed is a step back, and the steps forward are dropped; lighting a lamp
// alone (a click on a knob, a Record) is none. Returns whether it was a step.
bool RememberChange(UndoHistory& h, const PanelSettings& before, const PanelState& now);

// Brings back the settings before the last step (Undo) or after the step last undone (Redo).
// The preview, made from other settings, is then stale (`recorded` clears). Returns whether
// there was a step to take.
bool Undo(PanelState& s, UndoHistory& h);
bool Redo(PanelState& s, UndoHistory& h);

}  // namespace orvane
