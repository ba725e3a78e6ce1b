// Planning the transforms ahead of the render, with the wisdom built into the engine, and
// keeping them for the process.
#include <map>
#include <new>
#include <system_error>

#include "engine/threads.h"
#include "engine/transforms.h"

namespace orvane::engine {

namespace {

// FFTW wisdom for the chunk lengths the panel's knob offers, made by the build on the machine
// that built the engine (engine_make_wisdom): the plans FFTW_ESTIMATE finds for them, so that
// a run does not search again. Wisdom that does not fit this machine or this FFTW is ignored.
constexpr const char kBuiltInWisdom[] =
#include "engine/fftw_wisdom.inc"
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
// few lengths at most), and the planning started ahead, if any.
struct Kept {
  std::mutex mutex;
  std::map<int, std::shared_ptr<const Transforms>> planned;
  std::unique_ptr<Crew> ahead;  // planning one length
  int ahead_length = 0;

  std::shared_ptr<const Transforms> Find(int length) {
    const auto it = planned.find(length);
    return it == planned.end() ? nullptr : it->second;
  }
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // never destroyed: a planning may still run at the end
  return *kept;
}

}  // namespace

void PlanTransformsAhead(int length) {
  Kept& k = TheKept();
  std::unique_lock<std::mutex> lock(k.mutex);
  if (k.Find(length) != nullptr || (k.ahead != nullptr && k.ahead_length == length)) return;
  if (k.ahead != nullptr) {
    // One planning at a time; it takes the lock to keep its result, so wait without it.
    std::unique_ptr<Crew> earlier = std::move(k.ahead);
    lock.unlock();
    earlier.reset();
    lock.lock();
    if (k.ahead != nullptr || k.Find(length) != nullptr) return;
  }
  k.ahead = std::make_unique<Crew>();
  k.ahead_length = length;
  try {
    k.ahead->Start([&k, length] {
      try {
        std::shared_ptr<const Transforms> t = Plan(length);
        std::lock_guard<std::mutex> kept(k.mutex);
        k.planned.emplace(length, std::move(t));
      } catch (const std::bad_alloc&) {
        // TransformsFor plans again, and reports it.
      }
    });
  } catch (const std::exception&) {
    // No thread to spare: TransformsFor plans when it is asked.
    k.ahead.reset();
  }
}

std::shared_ptr<const Transforms> TransformsFor(int length) {
  Kept& k = TheKept();
  std::unique_lock<std::mutex> lock(k.mutex);
  if (k.ahead != nullptr && k.ahead_length == length) {
    // Wait for the planning without the lock, which it takes to keep its result.
    std::unique_ptr<Crew> ahead = std::move(k.ahead);
    lock.unlock();
    ahead->Wait();
    lock.lock();
  }
  if (std::shared_ptr<const Transforms> t = k.Find(length)) return t;
  lock.unlock();
  std::shared_ptr<const Transforms> t = Plan(length);
  lock.lock();
  return k.planned.emplace(length, std::move(t)).first->second;
}

}  // namespace orvane::engine
