/*
 * Sets the panel's starting knobs, lamp and display, and builds preview file paths.
 */
#include "core/state.h"

#include "core/scales.h"
#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

void SetPanelDefaults(PanelState& s) {
  s.recorded = false;
  s.litKnob = kChunkLengthKnob;
  // Each value is what the knob scales give for its start position (405 gives 1024), so changing
  // kStartPositions means changing these too.
  s.knobs[0] = {kStartPositions[0], 1024};
  s.knobs[1] = {kStartPositions[1], 124};
  s.knobs[2] = {kStartPositions[2], 32};
  s.display = ValueText(KnobOf(s, kChunkLengthKnob).value);
}

std::string PreviewPath(const std::string& folder, int n) {
  if (n <= 1) return files::JoinPath(folder, texts::kPreviewFileName);
  return files::JoinPath(folder, texts::kPreviewNumberedStem + std::to_string(n) +
                                     texts::kPreviewNumberedSuffix);
}

}  // namespace orvane
