// Planning the vocoder's transforms while the files are opened.
#pragma once

namespace orvane::engine {

// Starts planning the transforms of `length` on a thread of its own, so that the planning
// overlaps whatever comes before the render (opening the files, above all). Nothing to do when
// they are planned already; dsp::TransformsFor waits for a planning under way.
void PlanTransformsAhead(int length);

}  // namespace orvane::engine
