/*
 * Turns a knob by steps or back to its start by playing a complete drag through KnobPress,
 * KnobMove and KnobRelease. The target is worked out first, and nothing happens if a drag is
 * already under way.
 */
#include "panel/knob_turns.h"

#include <algorithm>

#include "core/scales.h"
#include "panel/knob_rules.h"

namespace orvane {

namespace {

// Chunk Length's values sit around multiples of this position (round(p / 200)).
constexpr Int16 kLengthSpacing = 200;

bool TurnTo(PanelState& s, int n, Int16 target) {
  if (s.drag != Drag::Nothing) return false;
  // The press starts from the position within the travel (a preset can hold any number).
  const Int16 from = WithinTravel(KnobPosition(s, n));
  // A press at y 0 stores the current position as the offset, so moving by the difference lands on
  // the target: from 250 to 400, the offset is 250 and y is 150.
  KnobPress(s, n, 0);
  KnobMove(s, n, static_cast<float>(target - from));
  KnobRelease(s, n);
  return true;
}

}  // namespace

Int16 StepPosition(int n, Int16 p, int dir) {
  const Int16 at = WithinTravel(p);
  if (n == 1) {
    const long c = RoundHalfEven(static_cast<float>(at) / kLengthSpacing) + dir;
    const long last = kKnobTravel / kLengthSpacing;
    return static_cast<Int16>(std::clamp<long>(c, 0, last) * kLengthSpacing);
  }
  const Int16 value = KnobValueAt(n, at);
  for (int q = at + dir; q >= 0 && q <= kKnobTravel; q += dir)
    if (KnobValueAt(n, static_cast<Int16>(q)) != value) return static_cast<Int16>(q);
  return at;
}

int PageSteps(int n) { return n == 1 ? 2 : 8; }

bool KnobStep(PanelState& s, int n, int steps) {
  Int16 target = KnobPosition(s, n);
  const int dir = steps < 0 ? -1 : 1;
  // Counts towards `steps` in either direction; zero leaves the target as it was.
  for (int i = 0; i != steps; i += dir) target = StepPosition(n, target, dir);
  return TurnTo(s, n, target);
}

bool KnobReset(PanelState& s, int n) { return TurnTo(s, n, kStartPositions[n - 1]); }

float FineDragOffset(float offset, float travel, bool fine) {
  return fine ? offset - travel * (1 - 1 / kFineDivisor) : offset;
}

}  // namespace orvane
