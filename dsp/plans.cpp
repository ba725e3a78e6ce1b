// The transforms of each chunk length, planned once for the process with the wisdom built into
// the DSP, whichever thread asks first.
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "dsp/transforms.h"

namespace orvane::dsp {

namespace {

// FFTW wisdom for the chunk lengths the controls offer, made by the build on the machine that
// built the DSP (dsp_make_wisdom): the plans FFTW_ESTIMATE finds for them, so that a run does
// not search again. Wisdom that does not fit this machine or this FFTW is ignored.
constexpr const char kBuiltInWisdom[] =
#include "dsp/fftw_wisdom.inc"
    ;

std::shared_ptr<const Transforms> Plan(int length) {
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    std::lock_guard<std::mutex> lock(PlannerLock());
    fftwf_import_wisdom_from_string(kBuiltInWisdom);
  });
  return std::make_shared<const Transforms>(length);
}

// The transforms planned so far, by length, kept for the process (a process renders with a
// few lengths at most), and the lengths being planned by some thread.
struct Kept {
  std::mutex mutex;
  std::condition_variable planned_one;
  std::map<int, std::shared_ptr<const Transforms>> planned;
  std::set<int> planning;
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // never destroyed: a planning may still run at the end
  return *kept;
}

}  // namespace

std::shared_ptr<const Transforms> TransformsFor(int length) {
  Kept& k = TheKept();
  std::unique_lock<std::mutex> lock(k.mutex);
  // A length another thread is planning is waited for rather than planned twice.
  k.planned_one.wait(lock, [&] { return k.planning.count(length) == 0; });
  if (const auto it = k.planned.find(length); it != k.planned.end()) return it->second;
  k.planning.insert(length);
  lock.unlock();
  std::shared_ptr<const Transforms> t;
  try {
    t = Plan(length);
  } catch (...) {
    lock.lock();
    k.planning.erase(length);
    k.planned_one.notify_all();
    throw;
  }
  lock.lock();
  k.planning.erase(length);
  k.planned_one.notify_all();
  return k.planned.emplace(length, std::move(t)).first->second;
}

}  // namespace orvane::dsp
