// Planning the transforms ahead of the render, on a thread of the engine's own.
#include "engine/plan_ahead.h"

#include <exception>
#include <new>

#include "dsp/transforms.h"
#include "engine/threads.h"

namespace orvane::engine {

void PlanTransformsAhead(int length) {
  // Never destroyed: a planning may still run at the end. One planning at a time; the next waits
  // for the one before.
  static Crew* ahead = new Crew;
  try {
    ahead->Wait();
    ahead->Start([length] {
      try {
        dsp::TransformsFor(length);
      } catch (const std::bad_alloc&) {
        // TransformsFor plans again when the render asks, and reports it.
      }
    });
  } catch (const std::exception&) {
    // No thread to spare: TransformsFor plans when it is asked.
  }
}

}  // namespace orvane::engine
