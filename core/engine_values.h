// What the bundled engine makes of the panel's values, from the engine's own rule
// (dsp/settings.h): where it renders with another Chunk Overlap than the knob's, the
// display and the knob's tooltip say so.
#pragma once

#include <optional>
#include <string>

#include "core/state.h"

namespace orvane {

// Whether the configured engine is the one that comes with the program, whose rules the panel
// knows (engine/chunk_rules.h); any other engine is a program with the same command line and
// rules of its own.
bool BundledEngineConfigured(const SetupState& setup);

// The Chunk Overlap the bundled engine renders with at this Chunk Length, when that is not the
// knob's value. Nothing when it uses the value as it is, or when it refuses the pair (a length
// or a negative overlap that only a preset can hold).
std::optional<Int16> OverlapUsedInstead(Int16 chunkLength, Int16 chunkOverlap);

// Chunk Overlap's value as its tooltip says it: "300", or "300 (128 used at Chunk Length 256)".
std::string ChunkOverlapText(Int16 chunkLength, Int16 chunkOverlap);

// What the display shows: its text; while that is the lit Chunk Overlap's value and the bundled
// engine (`bundledEngine`: the configured engine is the one that comes with the program) uses
// another, the value set and the overlap used after an arrow ("297\u2192128"). Another engine's
// rules are its own: its display shows the value as it is.
std::string DisplayShown(const PanelState& s, bool bundledEngine);

}  // namespace orvane
