/*
 * Steps through the panel's settings by keeping whole snapshots on two stacks, newest at the back.
 * RememberChange pushes the settings from before a change, so it needs a snapshot taken before the
 * operation ran. Undo and Redo share Step, with the stacks swapped, and StepName reads the same
 * newest snapshot to name a step without taking it.
 */
#include "panel/undo.h"

#include "core/scales.h"
#include "core/texts.h"

namespace orvane {

namespace {

// Whether the settings that undo steps are about (knobs and sources) differ.
bool Differ(const PanelSettings& a, const PanelSettings& b) {
  return a.knobs != b.knobs || a.modulatorPath != b.modulatorPath ||
         a.carrierPath != b.carrierPath;
}

// The knobs whose settings differ, by number (the first knob first).
std::vector<int> KnobsChanged(const PanelSettings& a, const PanelSettings& b) {
  std::vector<int> changed;
  for (int n = 1; n <= kKnobCount; ++n)
    if (a.knobs[n - 1] != b.knobs[n - 1]) changed.push_back(n);
  return changed;
}

void Apply(const PanelSettings& settings, PanelState& s) {
  // Compared before the knobs are overwritten; afterwards the two sides would be equal and no knob
  // would count as turned.
  const std::vector<int> turned = KnobsChanged(SettingsOf(s), settings);
  s.knobs = settings.knobs;
  s.modulatorPath = settings.modulatorPath;
  s.carrierPath = settings.carrierPath;
  if (turned.empty()) {
    s.litKnob = settings.litKnob;
    s.display = settings.display;
  } else {
    s.litKnob = static_cast<Int16>(turned.front());
    s.display = ValueText(KnobOf(s, turned.front()).value);
  }
  s.recorded = false;
}

bool Step(PanelState& s, std::vector<PanelSettings>& from, std::vector<PanelSettings>& to) {
  if (from.empty()) return false;
  // The present settings go on the other stack before Apply overwrites them, or the opposite step
  // couldn't return here.
  to.push_back(SettingsOf(s));
  Apply(from.back(), s);
  from.pop_back();
  return true;
}

std::string StepName(const PanelState& s, const std::vector<PanelSettings>& steps) {
  if (steps.empty()) return "";
  const PanelSettings now = SettingsOf(s);
  const PanelSettings& then = steps.back();
  std::vector<const char*> names;
  constexpr const texts::ControlText* kKnobs[kKnobCount] = {
      &texts::kChunkLengthKnobText, &texts::kChunkOverlapKnobText, &texts::kBandCountKnobText};
  for (int n : KnobsChanged(now, then)) names.push_back(kKnobs[n - 1]->name);
  if (now.modulatorPath != then.modulatorPath) names.push_back(texts::kUndoModulator);
  if (now.carrierPath != then.carrierPath) names.push_back(texts::kUndoCarrier);
  // A lone difference gives its own name. If one knob and the carrier both differ, there are two
  // names and unequal knobs, so the preset's text is returned.
  if (names.size() == 1) return names.front();
  if (now.knobs == then.knobs) return texts::kUndoSources;  // both (the demo sounds)
  return texts::kUndoPreset;
}

}  // namespace

PanelSettings SettingsOf(const PanelState& s) {
  return {s.knobs, s.modulatorPath, s.carrierPath, s.litKnob, s.display};
}

bool RememberChange(UndoHistory& h, const PanelSettings& before, const PanelState& now) {
  if (!Differ(before, SettingsOf(now))) return false;
  h.undo.push_back(before);
  // A push onto 100 steps makes 101, so one erase is enough.
  if (h.undo.size() > kUndoSteps) h.undo.erase(h.undo.begin());
  h.redo.clear();
  return true;
}

bool Undo(PanelState& s, UndoHistory& h) { return Step(s, h.undo, h.redo); }
bool Redo(PanelState& s, UndoHistory& h) { return Step(s, h.redo, h.undo); }

std::string UndoName(const PanelState& s, const UndoHistory& h) { return StepName(s, h.undo); }
std::string RedoName(const PanelState& s, const UndoHistory& h) { return StepName(s, h.redo); }

}  // namespace orvane
