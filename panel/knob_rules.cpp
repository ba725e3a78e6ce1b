/*
 * Applies knob presses, moves, clicks, steps and resets to the PanelState, and works out which
 * part of the artwork to draw. A drag is a press that stores an offset, moves that add it to the
 * pointer's y, and a release that frees the drag; steps and resets skip the drag and set the
 * target directly.
 */
#include "panel/knob_rules.h"

#include <algorithm>

#include "core/scales.h"
#include "panel/layout.h"

namespace orvane {

namespace {

// clang-format off
constexpr KnobScale kKnobScales[kKnobCount] = {
//   scale           step spacing  page steps
    {ChunkLengthOf,  200,          2},
    {ChunkOverlapOf, 0,            8},
    {BandCountOf,    0,            8},
};
// clang-format on

}  // namespace

// n must be 1 to 3; the index is not checked.
const KnobScale& ScaleOf(int n) { return kKnobScales[n - 1]; }

Int16 KnobPosition(const PanelState& s, int n) { return KnobOf(s, n).position; }
Int16 KnobValue(const PanelState& s, int n) { return KnobOf(s, n).value; }
Int16 KnobFace(const PanelState& s, int n) { return FaceOf(WithinTravel(KnobPosition(s, n))); }
Int16 KnobValueAt(int n, Int16 p) { return ScaleOf(n).valueAt(p); }

Int16 KnobFrameX(Int16 face) {
  const auto& strip = layout::KnobStrip();
  // With 50 frames of 32 pixels the last frame starts at 1568, so a face of 1600 is held there.
  const int last = (strip.frames - 1) * strip.frameWidth;
  return static_cast<Int16>(std::clamp<int>(face, 0, last));
}

void SetKnobPosition(PanelState& s, int n, Int16 p) {
  Knob& knob = KnobOf(s, n);
  knob.position = WithinTravel(p);
  // The value comes from the position already held within the travel, not from p.
  knob.value = KnobValueAt(n, knob.position);
  s.display = ValueText(knob.value);
  s.litKnob = static_cast<Int16>(n);
  s.recorded = false;
}

void KnobPress(PanelState& s, int n, float y) {
  Knob& knob = KnobOf(s, n);
  // A preset may have put the knob anywhere: into its travel before anything is worked out.
  knob.position = WithinTravel(knob.position);
  s.drag.what = KnobDrag(n);
  // The offset keeps the knob from jumping to the pointer: position 300 pressed at y 120 stores
  // 180, and a move to y 150 then gives 330.
  s.drag.knobOffset = static_cast<Int16>(RoundHalfEven(static_cast<float>(knob.position) - y));
  s.drag.turned = false;
  s.litKnob = static_cast<Int16>(n);
  s.recorded = false;
}

bool KnobMove(PanelState& s, int n, float y) {
  if (s.drag.what != KnobDrag(n)) return false;
  const long p = RoundHalfEven(y + static_cast<float>(s.drag.knobOffset));
  // Clamping happens before narrowing, since a far pointer could exceed Int16.
  const auto to = static_cast<Int16>(std::clamp<long>(p, 0, kKnobTravel));
  // Compared before the position is overwritten. Once set, `turned` stays true even if the knob is
  // dragged back.
  if (to != KnobPosition(s, n)) s.drag.turned = true;
  SetKnobPosition(s, n, to);
  return true;
}

bool KnobRelease(PanelState& s, int n) {
  if (s.drag.what != KnobDrag(n)) return false;  // not this knob's press
  s.drag.what = Drag::Nothing;
  return s.drag.turned;
}

void KnobClick(PanelState& s, int n) {
  s.display = ValueText(KnobValue(s, n));
  s.litKnob = static_cast<Int16>(n);
  s.recorded = false;
}

float FineDragOffset(float offset, float travel, bool fine) {
  // A fine move of 80 twips lowers the offset by 70, so the reported y advances by 10, an eighth.
  return fine ? offset - travel * (1 - 1 / kFineDivisor) : offset;
}

Int16 StepPosition(int n, Int16 p, int dir) {
  const Int16 at = WithinTravel(p);
  if (const Int16 spacing = ScaleOf(n).stepSpacing) {
    // From 250 upwards, 1.25 rounds to 1, plus 1 is 2, giving 400.
    const long c = RoundHalfEven(static_cast<float>(at) / spacing) + dir;
    return static_cast<Int16>(std::clamp<long>(c, 0, kKnobTravel / spacing) * spacing);
  }
  const Int16 value = KnobValueAt(n, at);
  for (int q = at + dir; q >= 0 && q <= kKnobTravel; q += dir)
    if (KnobValueAt(n, static_cast<Int16>(q)) != value) return static_cast<Int16>(q);
  return at;
}

namespace {

bool TurnTo(PanelState& s, int n, Int16 target) {
  if (s.drag.what != Drag::Nothing) return false;
  SetKnobPosition(s, n, target);
  return true;
}

}  // namespace

bool KnobStep(PanelState& s, int n, int steps) {
  Int16 target = KnobPosition(s, n);
  const int dir = steps < 0 ? -1 : 1;
  // Intermediate targets stay local; the state changes once, in TurnTo.
  for (int i = 0; i != steps; i += dir) target = StepPosition(n, target, dir);
  return TurnTo(s, n, target);
}

bool KnobReset(PanelState& s, int n) { return TurnTo(s, n, kStartPositions[n - 1]); }

bool LampLit(const PanelState& s, int n) { return s.litKnob == n; }

LampCopy LampSource(int n, bool lit) {
  const auto& lamp = layout::LampControl(n);
  const auto& sheet = layout::SpriteOf(lamp.art);
  const int x = lit ? sheet.frameWidth : 0;
  // The sheet's control is one column narrower than its picture: the last column never shows.
  const int shown = sheet.frameWidth * sheet.frames - 1;
  // The sheet shows 2 * 17 - 1 = 33 columns, so a lit lamp starting at 17 gets at most 16.
  return {x, std::min(lamp.rect.w, shown - x)};
}

}  // namespace orvane
