// The two source slots, modulator and carrier, as plain functions on the state record: a new
// source, Eject and the slot's Play. No Qt.
#pragma once

#include <string>

#include "core/platform.h"
#include "core/state.h"

namespace orvane {

enum class Slot { Modulator, Carrier };

// A new source for the slot (from Eject or a file dropped on the slot): it clears `recorded`, as
// the preview was made from the old one.
void SetSource(PanelState& s, Slot slot, const std::string& path);
// A file chosen or dropped for the slot: taken (SetSource) when it is a sound file (a regular
// file holding a sound the player reads); else refused with a message naming it, and the slot
// keeps its file. Returns whether it was taken.
bool TakeSource(PanelState& s, Platform& p, Slot slot, const std::string& path);
// The demo sounds: the voice into the modulator's slot, the synthesiser into the carrier's, each
// taken as TakeSource takes a file. Returns whether both were taken.
bool TakeDemoSounds(PanelState& s, Platform& p, const std::string& voice, const std::string& synth);
// Eject: the open dialog, titled for its slot ("Choose the Modulator"); a chosen name goes into
// the slot (TakeSource), a cancelled one keeps it.
void Eject(PanelState& s, Platform& p, Slot slot);
// Play: the slot's message when it is empty, else playback of its file. Returns whether played.
bool PlaySlot(const PanelState& s, Platform& p, Slot slot);

}  // namespace orvane
