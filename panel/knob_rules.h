// The knob interaction and the source slots as plain functions on the state record. The knob
// widgets turn pointer events into these calls and draw what the state says.
#pragma once

#include <string>

#include "core/platform.h"
#include "core/state.h"

namespace orvane {

// Knob n is 1 (Chunk Length), 2 (Chunk Overlap) or 3 (Band Count). Pointer y is in twips from
// the knob's top, growing downwards; it may be negative or beyond the knob while a button is held.
void KnobPress(PanelState& s, int n, float y);
// Returns whether the move turned the knob (only while knob n is dragged).
bool KnobMove(PanelState& s, int n, float y);
void KnobRelease(PanelState& s, int n);
// A press and a release on the same knob; follows the release.
void KnobClick(PanelState& s, int n);

// What knob n stores: its position, its face and its value.
Int16 KnobPosition(const PanelState& s, int n);
Int16 KnobFace(const PanelState& s, int n);
Int16 KnobValue(const PanelState& s, int n);

// The value knob n's scale gives position p (0-800).
Int16 KnobValueAt(int n, Int16 p);

// The knob strip frame a face shows: faces beyond the last frame (1600) show the last one.
Int16 KnobFrameX(Int16 face);

// Lamp n is lit exactly when litKnob is n. The copy from its sheet: source x and width; the lit
// frame sits exactly over the dark one.
struct LampCopy {
  int sourceX;
  int width;
};
bool LampLit(const PanelState& s, int n);
LampCopy LampSource(int n, bool lit);

// The two source slots.
enum class Slot { Modulator, Carrier };
// A new source for the slot (from Eject or a file dropped on the slot): it clears `recorded`, as
// the preview was made from the old one.
void SetSource(PanelState& s, Slot slot, const std::string& path);
// A file chosen or dropped for the slot: taken (SetSource) when it is a sound file (a regular
// file holding a sound the player reads); else refused with a message naming it, and the slot
// keeps its file. Returns whether it was taken.
bool TakeSource(PanelState& s, Platform& p, Slot slot, const std::string& path);
// Eject: the open dialog; a chosen name goes into the slot (TakeSource), a cancelled one keeps it.
void Eject(PanelState& s, Platform& p, Slot slot);
// Play: the slot's message when it is empty, else playback of its file. Returns whether played.
bool PlaySlot(const PanelState& s, Platform& p, Slot slot);

}  // namespace orvane
