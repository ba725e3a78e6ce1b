// A knob turn, whichever way it comes: a drag (press, moves, release; Shift or Ctrl slows it),
// a step of the wheel or the keys, a return to its start. Every turn sets the knob's position
// through SetKnobPosition, so that the value, the display, the lamp and `recorded` follow the
// same way; the face is worked out from the position when the knob is drawn. Plain C++, no Qt.
#pragma once

#include "core/state.h"

namespace orvane {

// What each knob's scale and steps are: data, one row a knob.
struct KnobScale {
  Int16 (*valueAt)(Int16 position);  // the value a position 0 to kKnobTravel gives
  // A step goes to the next multiple of this position (Chunk Length: the middle of each of its
  // five values' ranges); 0: to the nearest position whose value differs.
  Int16 stepSpacing;
  int pageSteps;  // the steps Page Up and Page Down take
};
const KnobScale& ScaleOf(int n);

// Knob n is 1 (Chunk Length), 2 (Chunk Overlap) or 3 (Band Count).

// What knob n stores, and the face it shows: the x of its frame in the knob strip, from its
// position taken within the travel (a preset can hold any position).
Int16 KnobPosition(const PanelState& s, int n);
Int16 KnobValue(const PanelState& s, int n);
Int16 KnobFace(const PanelState& s, int n);
// The value knob n's scale gives position p (0-800).
Int16 KnobValueAt(int n, Int16 p);
// The knob strip frame a face shows: faces beyond the last frame (1600) show the last one.
Int16 KnobFrameX(Int16 face);

// Puts knob n at position p (within the travel) with the value its scale gives there, shown in
// the display; its lamp lights and `recorded` clears.
void SetKnobPosition(PanelState& s, int n, Int16 p);

// A drag. Pointer y is in twips from the knob's top, growing downwards; it may be negative or
// beyond the knob while a button is held. The press lights the lamp and clears `recorded`.
void KnobPress(PanelState& s, int n, float y);
// Returns whether the move turned the knob (only while knob n is dragged).
bool KnobMove(PanelState& s, int n, float y);
// Ends knob n's drag; returns whether the drag turned the knob (false: not this knob's drag).
bool KnobRelease(PanelState& s, int n);
// A press and a release on the same knob; follows the release.
void KnobClick(PanelState& s, int n);

// Shift or Ctrl divides a drag's speed by this.
inline constexpr float kFineDivisor = 8;
// A drag reports the pointer's y plus an offset that the slowed stretches build up: `offset`
// after a move of `travel` twips, fine or not. A drag that is never slowed keeps offset 0.
float FineDragOffset(float offset, float travel, bool fine);

// The position one step from position p of knob n in direction dir (+1: clockwise, the value
// up; -1: back), by its scale's step (KnobScale). A position outside 0-800 (from a preset)
// counts as the nearest end. Returns p (held at the ends) when no step is left that way.
Int16 StepPosition(int n, Int16 p, int dir);
// Turns knob n by `steps` steps (negative: back; a page is ScaleOf(n).pageSteps). Nothing while
// the mouse drags a knob or the window. Returns whether the knob was turned (also when it was
// already at its end: the lamp lights, `recorded` clears).
bool KnobStep(PanelState& s, int n, int steps);
// Returns knob n to where it stood at start-up (kStartPositions), the same way.
bool KnobReset(PanelState& s, int n);

// Lamp n is lit exactly when litKnob is n. The copy from its sheet: source x and width; the lit
// frame sits exactly over the dark one.
struct LampCopy {
  int sourceX;
  int width;
};
bool LampLit(const PanelState& s, int n);
LampCopy LampSource(int n, bool lit);

}  // namespace orvane
