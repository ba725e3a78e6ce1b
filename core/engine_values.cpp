/*
 * Compares the panel's overlap with the one dsp::OverlapUsed gives, and words the difference for
 * tooltip and display. Both texts go through OverlapUsedInstead, so they agree on when there is
 * something to add.
 */
#include "core/engine_values.h"

#include "core/scales.h"
#include "core/texts.h"
#include "dsp/settings.h"
#include "files/paths.h"

namespace orvane {

bool BundledEngineConfigured(const SetupState& setup) {
  return !setup.bundledEngine.empty() && files::SameFile(setup.enginePath, setup.bundledEngine);
}

std::optional<Int16> OverlapUsedInstead(Int16 chunkLength, Int16 chunkOverlap) {
  // Pairs outside these limits never reach dsp::OverlapUsed; the texts then show the plain value.
  if (chunkLength < dsp::kMinChunkLength || chunkOverlap < 0) return std::nullopt;
  const int used = dsp::OverlapUsed(chunkLength, chunkOverlap);
  if (used == chunkOverlap) return std::nullopt;
  return static_cast<Int16>(used);
}

std::string ChunkOverlapText(Int16 chunkLength, Int16 chunkOverlap) {
  std::string text = ValueText(chunkOverlap);
  if (const std::optional<Int16> used = OverlapUsedInstead(chunkLength, chunkOverlap))
    text += texts::kOverlapUsedBefore + ValueText(*used) + texts::kOverlapUsedAt +
            ValueText(chunkLength) + texts::kOverlapUsedAfter;
  return text;
}

std::string DisplayShown(const PanelState& s, bool bundledEngine) {
  const Int16 overlap = KnobOf(s, kChunkOverlapKnob).value;
  // The text must still equal the knob's value: with the overlap at 297, a display reading
  // anything but "297" is returned untouched.
  if (!bundledEngine || s.litKnob != kChunkOverlapKnob || s.display != ValueText(overlap))
    return s.display;
  const std::optional<Int16> used = OverlapUsedInstead(KnobOf(s, kChunkLengthKnob).value, overlap);
  return used ? s.display + texts::kDisplayUsedMark + ValueText(*used) : s.display;
}

}  // namespace orvane
