// What follows the vocoder on every path out of the engine, to a file or live: the level match's
// and the limiter's constants.
#pragma once

namespace orvane::engine {

// The output's level follows the modulator's over about this many seconds (LevelMatch).
inline constexpr double kLevelTimeConstant = 3.0;
// The limiter recovers with this time constant, in seconds.
inline constexpr double kLimiterRelease = 0.1;
// No output sample is louder than this, just under -1 dBFS (-1.02 dB): a vocoded signal has the
// modulator's level, not its peaks, and rounded to 16 bits a sample here stays under -1 dBFS.
// Below it the limiter does nothing.
inline constexpr float kOutputCeiling = 0.889f;

}  // namespace orvane::engine
