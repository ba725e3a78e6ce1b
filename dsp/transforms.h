// The two real FFTs of one chunk length, planned once per process.
#pragma once

#include <fftw3.h>

#include <memory>
#include <mutex>

namespace orvane::dsp {

// FFTW's planner is not thread-safe (executing plans is): every plan is made, destroyed or read
// from wisdom under this lock.
std::mutex& PlannerLock();

// The forward (real to complex) and inverse (complex to real) transforms of chunks of `length`
// samples, both out of place, planned on buffers from fftwf_malloc (every buffer they are later
// given comes from there too, so the alignment matches) with FFTW_ESTIMATE. Wisdom, where there
// is some for the length, gives the same plans without the search.
//
// What the vocoder relies on: the forward transform keeps its input (FFTW's default for an
// out-of-place real-to-complex plan, so the chunk it was handed can be read again), the inverse
// may overwrite its input (FFTW's default for complex-to-real plans: the spectrum handed to it is
// garbage afterwards).
class Transforms {
 public:
  // Throws std::bad_alloc.
  explicit Transforms(int length);
  ~Transforms();
  Transforms(const Transforms&) = delete;
  Transforms& operator=(const Transforms&) = delete;

  int length() const { return length_; }
  fftwf_plan forward() const { return forward_; }
  fftwf_plan inverse() const { return inverse_; }

 private:
  const int length_;
  fftwf_plan forward_ = nullptr;
  fftwf_plan inverse_ = nullptr;
};

// The transforms of `length`, planned with the wisdom built into the DSP by the first thread to
// ask (another asking meanwhile waits for them) and kept for the process. Throws std::bad_alloc.
std::shared_ptr<const Transforms> TransformsFor(int length);

}  // namespace orvane::dsp
