// Matching the output's level to the modulator's over the last few seconds.
#pragma once

#include <vector>

namespace orvane::dsp {

// Scales the vocoded output, block by block and in order, so that its level over the last few
// seconds is the modulator's. The vocoder gives each band the modulator's energy chunk by chunk;
// what it cannot see is the small loss where neighbouring chunks with different gains cross-fade,
// largest with short chunks, so the output comes out a little quieter than the modulator. The
// gain moves slowly (time constant `time_constant` frames), in a straight line across each
// block, within 6 dB of one, so it changes the level and never the dynamics.
//
// The output's level is that of its channels that sound, as the vocoder counts the carrier's:
// its channels' energies averaged with each weighted by itself, so a carrier on one side only is
// matched on that side. The energies weighed are each channel's over the last few seconds (faded
// with the time constant, as the totals are), not a block's: so the measure is the same however
// the output is cut into blocks (the live path's steps of a few hundred frames and the file
// render's blocks of thousands give the same level).
// The sum of a[j] * b[j] over `count` samples (in eight running sums, which the compiler keeps in
// one vector), and the sum of the squares of x[j].
double Dot(const float* a, const float* b, int count);
inline double SumOfSquares(const float* x, int count) { return Dot(x, x, count); }

class LevelMatch {
 public:
  LevelMatch(int channels, double time_constant);

  // Scales `frames` frames, rows[c] holding channel c, in place; `modulator` is the sum of the
  // squares of the modulator's samples over the same frames.
  void Process(float* const* rows, int frames, double modulator);

  float gain() const { return gain_; }

  // Goes on for an output `ratio` times as loud (in energy) as the one measured so far, as when
  // the live path hands its level over to a vocoder with other settings: the gain then moves,
  // from the next block on, to what it would have been had that output been measured all along.
  void Rescale(double ratio) {
    output_ *= ratio;
    for (double& e : channel_output_) e *= ratio;
  }

  // Goes on from where `earlier`, a match of as many channels, has got to (allocates nothing).
  void ContinueFrom(const LevelMatch& earlier);

 private:
  const int channels_;
  const double time_constant_;
  double modulator_ = 0.0;  // the modulator's energy, fading with the time constant
  double output_ = 0.0;     // the output's, likewise
  std::vector<double> channel_output_;  // with two or more channels: each one's, likewise
  float gain_ = 1.0f;       // at the end of the last block
  bool started_ = false;    // a block with sound has been seen
};

}  // namespace orvane::dsp
