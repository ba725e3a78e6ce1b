// Planning the transforms ahead of the render, with the wisdom built into the engine.
#include <new>
#include <system_error>
#include <thread>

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

// The planning started ahead, if any, until a render takes it.
struct Ahead {
  std::mutex mutex;
  std::thread thread;
  int length = 0;
  std::shared_ptr<const Transforms> planned;  // written by the thread, read after joining it
  ~Ahead() {
    if (thread.joinable()) thread.join();
  }
};

Ahead& TheAhead() {
  static Ahead ahead;
  return ahead;
}

}  // namespace

void PlanTransformsAhead(int length) {
  Ahead& a = TheAhead();
  std::lock_guard<std::mutex> lock(a.mutex);
  if (a.thread.joinable()) a.thread.join();
  a.length = length;
  a.planned.reset();
  try {
    a.thread = std::thread([&a, length] {
      try {
        a.planned = Plan(length);
      } catch (const std::bad_alloc&) {
        // TransformsFor plans again, and reports it.
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: TransformsFor plans when it is asked.
  }
}

std::shared_ptr<const Transforms> TransformsFor(int length) {
  Ahead& a = TheAhead();
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    if (a.thread.joinable() && a.length == length) {
      a.thread.join();
      if (a.planned != nullptr) return std::move(a.planned);
    }
  }
  return Plan(length);
}

}  // namespace orvane::engine
