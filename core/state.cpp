#include "core/state.h"

#include "core/scales.h"
#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

void Form1_Load(PanelState& s) {
  s.Recorded = kFalse;
  s.LitKnob = 1;
  s.W1 = kStartPositions[0];
  s.Face1 = 800;
  s.W2 = kStartPositions[1];
  s.Face2 = 384;
  s.W3 = kStartPositions[2];
  s.Face3 = 384;
  s.ChunkLength = 1024;
  s.ChunkOverlap = 124;
  s.BandCount = 32;
  s.Text1 = ValueText(s.ChunkLength);
}

namespace {

struct KnobMembers {
  Int16 PanelState::*position;
  Int16 PanelState::*face;
  Int16 PanelState::*value;
};
constexpr KnobMembers kKnobMembers[] = {
    {&PanelState::W1, &PanelState::Face1, &PanelState::ChunkLength},
    {&PanelState::W2, &PanelState::Face2, &PanelState::ChunkOverlap},
    {&PanelState::W3, &PanelState::Face3, &PanelState::BandCount},
};

}  // namespace

KnobFields Knob(PanelState& s, int n) {
  const KnobMembers& m = kKnobMembers[n - 1];
  return {s.*m.position, s.*m.face, s.*m.value};
}

ConstKnobFields Knob(const PanelState& s, int n) {
  const KnobMembers& m = kKnobMembers[n - 1];
  return {s.*m.position, s.*m.face, s.*m.value};
}

std::string MakeTempWav(const std::string& currentDirectory) {
  return files::JoinPath(currentDirectory, texts::kPreviewFileName);
}

}  // namespace orvane
