// The two real FFTs of one chunk length, planned once per process.
#pragma once

#include <fftw3.h>

#include <memory>
#include <mutex>

namespace orvane::engine {

// FFTW's planner is not thread-safe (executing plans is): every plan is made, destroyed or read
// from wisdom under this lock.
std::mutex& PlannerLock();

// The forward (real to complex) and inverse (complex to real) transforms of chunks of `length`
// samples, both out of place, planned on buffers from fftwf_malloc (every buffer they are later
// given comes from there too, so the alignment matches) with FFTW_ESTIMATE. Wisdom, where there
// is some for the length, gives the same plans without the search.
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

// Starts planning the transforms of `length` on a thread of its own, so that the planning
// overlaps whatever comes before the render (opening the files, above all). Nothing to do when
// they are planned already.
void PlanTransformsAhead(int length);

// The transforms of `length`: the ones PlanTransformsAhead started (once they are ready), or
// planned here, with the wisdom built into the engine. Once planned, a length's transforms are
// kept for the process.
std::shared_ptr<const Transforms> TransformsFor(int length);

}  // namespace orvane::engine
