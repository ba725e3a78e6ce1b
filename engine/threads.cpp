#include "engine/threads.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cerrno>
#include <deque>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace orvane::engine {

namespace {

// Every thread of the engine but the main one runs with this much stack: its jobs keep their
// data on the heap, and a small reservation keeps the address space a tight memory limit
// (ulimit -v) allows for the buffers.
constexpr size_t kStackBytes = 1 << 20;

// The threads kept for the process, idle between jobs. Never destroyed: a thread still waiting
// here when the program ends is simply ended with it.
class Pool {
 public:
  static Pool& Shared() {
    static Pool* pool = new Pool;
    return *pool;
  }

  void Start(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
    if (idle_ >= static_cast<int>(queue_.size())) {
      work_.notify_one();
      return;
    }
    try {
      Launch();
    } catch (...) {
      queue_.pop_back();
      throw;
    }
  }

 private:
  Pool() {
#ifdef __GLIBC__
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
      if (pthread_attr_setstacksize(&attr, kStackBytes) == 0) pthread_setattr_default_np(&attr);
      pthread_attr_destroy(&attr);
    }
#endif
  }

  // Starts a thread, which takes the job at the back of the queue (or any other waiting one).
  void Launch() {
    SignalsHeld held;  // the new thread inherits the blocked signals
    for (int attempt = 0;; ++attempt) {
      try {
        std::thread t([this] { Serve(); });
        t.detach();
        return;
      } catch (const std::system_error& e) {
        // glibc says "try again" both when a limit on threads binds and when it cannot map the
        // thread's stack. Memory it is when a stack's worth cannot be mapped; memory freed by
        // another thread meanwhile may let a second attempt through.
        if (e.code() != std::errc::resource_unavailable_try_again) throw;
        void* probe = mmap(nullptr, 2 * kStackBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (probe == MAP_FAILED) throw std::bad_alloc();
        munmap(probe, 2 * kStackBytes);
        if (attempt > 0) throw;
      }
    }
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (queue_.empty()) {
        ++idle_;
        work_.wait(lock, [&] { return !queue_.empty(); });
        --idle_;
      }
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // what the job holds goes before the thread counts as idle
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<std::function<void()>> queue_;
  int idle_ = 0;
};

sigset_t MakeHandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT}) {
    sigaddset(&set, sig);
  }
  return set;
}

}  // namespace

Crew::Crew() : count_(std::make_shared<Count>()) {}

Crew::~Crew() { Wait(); }

void Crew::Start(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(count_->mutex);
    ++count_->running;
  }
  try {
    Pool::Shared().Start([count = count_, job = std::move(job)]() noexcept {
      job();
      std::lock_guard<std::mutex> lock(count->mutex);
      if (--count->running == 0) count->changed.notify_all();
    });
  } catch (...) {
    std::lock_guard<std::mutex> lock(count_->mutex);
    --count_->running;
    throw;
  }
}

void Crew::Wait() {
  std::unique_lock<std::mutex> lock(count_->mutex);
  count_->changed.wait(lock, [&] { return count_->running == 0; });
}

const sigset_t& HandledSignals() {
  static const sigset_t set = MakeHandledSignals();
  return set;
}

SignalsHeld::SignalsHeld() { pthread_sigmask(SIG_BLOCK, &HandledSignals(), &old_); }

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace orvane::engine
