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
// The display then shows the knob the step turned, its lamp lit (the first of them, for a
// preset that turned several); a step that turned none brings back the lamp and the display
// shown with those settings. The preview, made from other settings, is then stale (`recorded`
// clears). Returns whether there was a step to take.
bool Undo(PanelState& s, UndoHistory& h);
bool Redo(PanelState& s, UndoHistory& h);

// What the next Undo or Redo would change, as the menu names it: the knob ("Band Count"), the
// source ("Modulator", "Carrier", "Sources" for both), or a preset's load for a step that
// changed a knob and more; "" when there is no step to take.
std::string UndoName(const PanelState& s, const UndoHistory& h);
std::string RedoName(const PanelState& s, const UndoHistory& h);

}  // namespace orvane
