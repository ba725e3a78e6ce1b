/*
 * RememberChange pushes the snapshot from before a change; Step then trades the current settings
 * for the newest snapshot of one stack, so Undo and Redo are the same move in opposite directions.
 */
#include "panel/undo.h"

namespace orvane {

namespace {

// Whether the settings that undo steps are about (knobs and sources) differ.
bool Differ(const PanelSettings& a, const PanelSettings& b) {
  return a.knobs != b.knobs || a.modulatorPath != b.modulatorPath ||
         a.carrierPath != b.carrierPath;
}

void Apply(const PanelSettings& settings, PanelState& s) {
  s.knobs = settings.knobs;
  s.modulatorPath = settings.modulatorPath;
  s.carrierPath = settings.carrierPath;
  s.litKnob = settings.litKnob;
  s.display = settings.display;
  s.recorded = false;
}

bool Step(PanelState& s, std::vector<PanelSettings>& from, std::vector<PanelSettings>& to) {
  if (from.empty()) return false;
  // Saved before Apply overwrites them: with A and B in `undo` and the panel at C, Undo shows B
  // and leaves C in `redo`.
  to.push_back(SettingsOf(s));
  Apply(from.back(), s);
  from.pop_back();
  return true;
}

}  // namespace

PanelSettings SettingsOf(const PanelState& s) {
  return {s.knobs, s.modulatorPath, s.carrierPath, s.litKnob, s.display};
}

bool RememberChange(UndoHistory& h, const PanelSettings& before, const PanelState& now) {
  if (!Differ(before, SettingsOf(now))) return false;
  h.undo.push_back(before);
  // One push, one drop: the 101st step removes the first.
  if (h.undo.size() > kUndoSteps) h.undo.erase(h.undo.begin());
  h.redo.clear();
  return true;
}

bool Undo(PanelState& s, UndoHistory& h) { return Step(s, h.undo, h.redo); }
bool Redo(PanelState& s, UndoHistory& h) { return Step(s, h.redo, h.undo); }

}  // namespace orvane
