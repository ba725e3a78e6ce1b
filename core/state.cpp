/*
 * Sets a panel's knobs, lamp and display to their start-up state, and builds the preview file's
 * path from a program's number.
 */
#include "core/state.h"

#include "core/scales.h"
#include "core/texts.h"
#include "dsp/settings.h"
#include "files/paths.h"

namespace orvane {

void SetPanelDefaults(PanelState& s) {
  s.recorded = false;
  s.litKnob = kChunkLengthKnob;
  // The settings' defaults (dsp/settings.h), which the start positions give on the knobs' scales.
  const dsp::Settings defaults;
  // Position 405 is 2.025 steps of 200, which rounds to step 2: length 1024.
  s.knobs[0] = {kStartPositions[0], static_cast<Int16>(defaults.chunk_length)};
  s.knobs[1] = {kStartPositions[1], static_cast<Int16>(defaults.chunk_overlap)};
  s.knobs[2] = {kStartPositions[2], static_cast<Int16>(defaults.band_count)};
  // Reads the knob's value, so it must come after the knobs are set.
  s.display = ValueText(KnobOf(s, kChunkLengthKnob).value);
}

std::string PreviewPath(const std::string& folder, int n) {
  // Zero and negative numbers also get the unnumbered name.
  if (n <= 1) return files::JoinPath(folder, texts::kPreviewFileName);
  return files::JoinPath(folder, texts::kPreviewNumberedStem + std::to_string(n) +
                                     texts::kPreviewNumberedSuffix);
}

}  // namespace orvane
