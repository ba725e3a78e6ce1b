// The engine's threads: kept for the whole process once started, so that a second render (in a
// test, a benchmark or the fuzz target) starts none, and started with the signals that only the
// main thread handles blocked.
#pragma once

#include <signal.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane::engine {

// Jobs started together and waited for together, each on a thread of its own for as long as it
// runs. The threads come from the process's kept ones, and a new one is started only when none
// is idle.
class Crew {
 public:
  Crew();
  // Waits for every job.
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // Starts `job`, which must not throw, on a thread of its own. Throws std::bad_alloc when
  // there is no memory for another thread, std::system_error when no thread can be started for
  // another reason.
  void Start(std::function<void()> job);
  // Waits until every job started so far has returned.
  void Wait();

 private:
  struct Count {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
  };
  std::shared_ptr<Count> count_;
};

// The signals the engine handles (see RemoveTemporaryOnSignals): asynchronous ones, sent to the
// process, which only the main thread receives, since every other thread blocks them.
const sigset_t& HandledSignals();

// Blocks the handled signals in the calling thread for as long as it lives.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace orvane::engine
