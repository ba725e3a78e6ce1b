#include "engine/team.h"

namespace orvane::engine {

namespace {

// Rounds come back to back while a render runs, so a waiting thread first spins for a while
// before it sleeps, giving way to other threads as it spins in case the machine is busy.
constexpr int kSpins = 4000;

void Pause(int i) {
  if (i % 64 == 63) {
    std::this_thread::yield();
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until `value` differs from `seen`; returns the new value.
unsigned AwaitChange(const std::atomic<unsigned>& value, unsigned seen) {
  for (int i = 0; i < kSpins; ++i) {
    const unsigned now = value.load(std::memory_order_acquire);
    if (now != seen) return now;
    Pause(i);
  }
  value.wait(seen, std::memory_order_acquire);
  return value.load(std::memory_order_acquire);
}

constexpr unsigned kLeave = ~0u;

}  // namespace

Team::Team(int threads) : threads_(threads < 1 ? 1 : threads) {
  for (int t = 1; t < threads_; ++t) workers_.emplace_back([this, t] { Work(t); });
}

Team::~Team() {
  round_.store(kLeave, std::memory_order_release);
  round_.notify_all();
  for (std::thread& w : workers_) w.join();
}

void Team::TakeTasks(unsigned round, int thread) {
  unsigned long long ticket = next_.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<unsigned>(ticket >> 32) != round) return;
    const int task = static_cast<int>(ticket & 0xffffffffu);
    if (task >= tasks_.load(std::memory_order_acquire)) return;
    if (!next_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      continue;
    }
    (*work_.load(std::memory_order_relaxed))(task, thread);
    const int done = done_.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (done == tasks_.load(std::memory_order_relaxed)) done_.notify_one();
    ticket = next_.load(std::memory_order_acquire);
  }
}

void Team::Work(int thread) {
  unsigned seen = 0;
  for (;;) {
    seen = AwaitChange(round_, seen);
    if (seen == kLeave) return;
    TakeTasks(seen, thread);
  }
}

void Team::Run(int tasks, const std::function<void(int task, int thread)>& work) {
  if (tasks <= 0) return;
  if (threads_ == 1 || tasks == 1) {
    for (int t = 0; t < tasks; ++t) work(t, 0);
    return;
  }
  unsigned round = round_.load(std::memory_order_relaxed) + 1;
  if (round == kLeave) round = 1;
  // The new ticket goes first: a thread still in the last round then fails to take another
  // task, whatever count it reads next (the count's release orders the ticket before it).
  next_.store(static_cast<unsigned long long>(round) << 32, std::memory_order_relaxed);
  work_.store(&work, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  tasks_.store(tasks, std::memory_order_release);
  round_.store(round, std::memory_order_release);
  round_.notify_all();
  TakeTasks(round, 0);
  for (int i = 0;; ++i) {
    const int done = done_.load(std::memory_order_acquire);
    if (done == tasks) break;
    if (i < kSpins) {
      Pause(i);
    } else {
      done_.wait(done, std::memory_order_acquire);
    }
  }
}

}  // namespace orvane::engine
