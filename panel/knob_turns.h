// Turning a knob other than by a plain drag: the wheel and the keys turn it a step of its scale,
// a double-click returns it to its start, and Shift or Ctrl slows a drag down. All of them go
// through the drag's own rules (press, move, release), so the face, the value, the display, the
// lamp and `recorded` follow as they do for a drag. Plain C++, no Qt.
#pragma once

#include "core/state.h"

namespace orvane {

// The position one step from position p of knob n (1, 2, 3) in direction dir (+1: clockwise,
// the value up; -1: back): Chunk Length goes to the middle of the next of its five values'
// ranges (0, 200, 400, 600, 800); Chunk Overlap and Band Count go to the nearest position whose
// value differs. A position outside 0-800 (from a preset) counts as the nearest end. Returns p
// (held at the ends) when no step is left that way.
Int16 StepPosition(int n, Int16 p, int dir);

// How many steps Page Up and Page Down take on knob n: 2 for Chunk Length, 8 for the others.
int PageSteps(int n);

// Turns knob n by `steps` steps (negative: back), as a press, a move to the new position and a
// release. Nothing while the mouse drags a knob or the window. Returns whether the knob was
// turned (also when it was already at its end: the lamp lights, `recorded` clears).
bool KnobStep(PanelState& s, int n, int steps);

// Returns knob n to where it stood at start-up (kStartPositions), the same way.
bool KnobReset(PanelState& s, int n);

// Shift or Ctrl divides a drag's speed by this.
inline constexpr float kFineDivisor = 8;

// A drag reports the pointer's y plus an offset that the slowed stretches build up: `offset`
// after a move of `travel` twips, fine or not. A drag that is never slowed keeps offset 0.
float FineDragOffset(float offset, float travel, bool fine);

}  // namespace orvane
