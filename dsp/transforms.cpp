#include "dsp/transforms.h"

#include <new>

namespace orvane::dsp {

namespace {

// Constant-initialised, so it outlives every object that might still plan or destroy a plan
// while the program ends.
std::mutex g_planner;

// fftwf_malloc'd memory for planning, freed when planning is done.
struct Probe {
  explicit Probe(size_t bytes) : p(fftwf_malloc(bytes)) {
    if (p == nullptr) throw std::bad_alloc();
  }
  ~Probe() { fftwf_free(p); }
  void* p;
};

}  // namespace

std::mutex& PlannerLock() { return g_planner; }

Transforms::Transforms(int length) : length_(length) {
  const size_t bins = static_cast<size_t>(length) / 2 + 1;
  Probe real(sizeof(float) * length);
  Probe spectrum(sizeof(fftwf_complex) * bins);
  Probe back(sizeof(float) * length);
  std::lock_guard<std::mutex> lock(PlannerLock());
  forward_ = fftwf_plan_dft_r2c_1d(length, static_cast<float*>(real.p),
                                   static_cast<fftwf_complex*>(spectrum.p), FFTW_ESTIMATE);
  inverse_ = fftwf_plan_dft_c2r_1d(length, static_cast<fftwf_complex*>(spectrum.p),
                                   static_cast<float*>(back.p), FFTW_ESTIMATE);
  if (forward_ == nullptr || inverse_ == nullptr) {
    if (forward_ != nullptr) fftwf_destroy_plan(forward_);
    if (inverse_ != nullptr) fftwf_destroy_plan(inverse_);
    throw std::bad_alloc();
  }
}

Transforms::~Transforms() {
  std::lock_guard<std::mutex> lock(PlannerLock());
  fftwf_destroy_plan(forward_);
  fftwf_destroy_plan(inverse_);
}

}  // namespace orvane::dsp
