#include "panel/knob_rules.h"

#include <algorithm>

#include "core/runs.h"
#include "core/scales.h"
#include "core/texts.h"
#include "panel/layout.h"

namespace orvane {

namespace {

// Each knob's scale: the value a position gives.
constexpr Int16 (*kScales[])(Int16) = {ChunkLengthOf, ChunkOverlapOf, BandCountOf};

}  // namespace

Int16 KnobPosition(const PanelState& s, int n) { return KnobOf(s, n).position; }
Int16 KnobFace(const PanelState& s, int n) { return KnobOf(s, n).face; }
Int16 KnobValue(const PanelState& s, int n) { return KnobOf(s, n).value; }

Int16 KnobValueAt(int n, Int16 p) { return kScales[n - 1](p); }

void KnobPress(PanelState& s, int n, float y) {
  Int16& w = KnobOf(s, n).position;
  // A preset may have put the knob anywhere: into its travel before anything is worked out.
  s.dragPosition = WithinTravel(w);
  // From here to the release, the knob's position holds the offset between pointer and position.
  w = static_cast<Int16>(RoundHalfEven(static_cast<float>(s.dragPosition) - y));
  s.drag = KnobDrag(n);
  s.litKnob = static_cast<Int16>(n);
  s.recorded = false;
}

bool KnobMove(PanelState& s, int n, float y) {
  if (s.drag != KnobDrag(n)) return false;
  Knob& knob = KnobOf(s, n);
  long p = RoundHalfEven(y + static_cast<float>(knob.position));
  if (p > kKnobTravel) p = kKnobTravel;
  if (p < 0) p = 0;
  s.dragPosition = static_cast<Int16>(p);
  knob.face = FaceOf(s.dragPosition);
  knob.value = KnobValueAt(n, s.dragPosition);
  s.display = ValueText(knob.value);
  return true;
}

void KnobRelease(PanelState& s, int n) {
  if (s.drag != KnobDrag(n)) return;  // not this knob's press
  s.drag = Drag::Nothing;
  KnobOf(s, n).position = s.dragPosition;
}

void KnobClick(PanelState& s, int n) {
  s.display = ValueText(KnobValue(s, n));
  s.litKnob = static_cast<Int16>(n);
  s.recorded = false;
}

Int16 KnobFrameX(Int16 face) {
  const auto& strip = layout::KnobStrip();
  const int last = (strip.frames - 1) * strip.frameWidth;
  if (face > last) return static_cast<Int16>(last);
  if (face < 0) return 0;
  return face;
}

bool LampLit(const PanelState& s, int n) { return s.litKnob == n; }

LampCopy LampSource(int n, bool lit) {
  const auto& lamp = layout::LampControl(n);
  const auto& sheet = layout::SpriteOf(lamp.art);
  const int x = lit ? sheet.frameWidth : 0;
  // The sheet's control is one column narrower than its picture: the last column never shows.
  const int shown = sheet.frameWidth * sheet.frames - 1;
  return {x, std::min(lamp.rect.w, shown - x)};
}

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

void Eject(PanelState& s, Platform& p, Slot slot) {
  const std::string name = p.OpenDialog(FileKind::Sound, texts::kSourceFilter);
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
