// The crossfade of the overlap-add and the two windows that make it up.
#pragma once

#include <vector>

namespace orvane::dsp {

// The crossfade window of a chunk of `length` samples whose neighbours overlap it by `overlap`
// samples (0 <= overlap <= length / 2): it rises over the first `overlap` samples as sin^2, is 1
// in the middle and falls over the last `overlap` samples as cos^2, so its copies shifted by the
// hop (length - overlap) sum to exactly one.
std::vector<float> Crossfade(int length, int overlap);

// The square root of Crossfade: a sine rise and a cosine fall. It is used twice, as the analysis
// taper before the forward transform and as the synthesis window after the inverse transform,
// so the two together make the crossfade.
std::vector<float> RootCrossfade(int length, int overlap);

}  // namespace orvane::dsp
