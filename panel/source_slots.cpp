/*
 * Fills the panel's two source slots and plays what they hold. Eject and TakeDemoSounds both go
 * through TakeSource, which asks the platform to check the file before SetSource writes the path,
 * so a refused file leaves the state as it was. SetSource itself checks nothing, and PlaySlot
 * looks only for an empty path.
 */
#include "panel/source_slots.h"

#include "core/runs.h"
#include "core/texts.h"

namespace orvane {

void SetSource(PanelState& s, Slot slot, const std::string& path) {
  (slot == Slot::Modulator ? s.modulatorPath : s.carrierPath) = path;
  // The preview was made from the source this replaces.
  s.recorded = false;
}

bool TakeSource(PanelState& s, Platform& p, Slot slot, const std::string& path) {
  if (const Status sound = p.CheckSound(path); !sound.ok()) {
    p.MessageBox(texts::kSourceRefused + sound.reason());
    return false;
  }
  SetSource(s, slot, path);
  return true;
}

bool TakeDemoSounds(PanelState& s, Platform& p, const std::string& voice,
                    const std::string& synth) {
  // Called on its own line so that a refused voice doesn't stop the synth from being tried.
  const bool modulator = TakeSource(s, p, Slot::Modulator, voice);
  return TakeSource(s, p, Slot::Carrier, synth) && modulator;
}

void Eject(PanelState& s, Platform& p, Slot slot) {
  const std::string name =
      p.OpenDialog(FileKind::Sound, texts::kSourceFilter,
                   slot == Slot::Modulator ? texts::kDialogChooseModulator
                                           : texts::kDialogChooseCarrier);
  if (name.empty()) return;
  TakeSource(s, p, slot, name);
}

bool PlaySlot(const PanelState& s, Platform& p, Slot slot) {
  const std::string& path = slot == Slot::Modulator ? s.modulatorPath : s.carrierPath;
  if (path.empty()) {
    p.MessageBox(slot == Slot::Modulator ? texts::kNoModulator : texts::kNoCarrier);
    return false;
  }
  PlayFile(p, path);
  return true;
}

}  // namespace orvane
