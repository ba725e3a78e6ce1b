// The knob scales: knob position (0-800, twips of pointer travel) to knob face and to the
// three engine parameters.
#pragma once

#include <string>

#include "core/state.h"

namespace orvane {

// A knob's travel: positions 0 to kKnobTravel.
inline constexpr Int16 kKnobTravel = 800;

// A stored position brought into the knob's travel (a preset file can hold any number).
Int16 WithinTravel(Int16 p);

// Nearest integer, halves to the even neighbour.
long RoundHalfEven(double x);

Int16 FaceOf(Int16 p);          // x offset of the knob-strip frame: round(p / 16) * 32
Int16 ChunkLengthOf(Int16 p);   // 256, 512, 1024, 2048, 4096
Int16 ChunkOverlapOf(Int16 p);  // floor(p / 1.5625), 0-512
Int16 BandCountOf(Int16 p);     // floor(p / 6.25) + 1, at most 128

// The text of a value in the display: plain decimal, no leading blank.
std::string ValueText(Int16 v);

}  // namespace orvane
