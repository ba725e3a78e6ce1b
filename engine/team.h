// A small team of threads that runs a batch of independent tasks and returns when all are done.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace orvane::engine {

class Team {
 public:
  // `threads` >= 1 counts the caller, which works too; 1 runs everything on the caller.
  explicit Team(int threads);
  ~Team();
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  int threads() const { return threads_; }

  // Calls work(task, thread) for every task in [0, tasks), spread over the team; `thread` is
  // the index (0 .. threads() - 1) of the thread running it, for per-thread scratch space.
  void Run(int tasks, const std::function<void(int task, int thread)>& work);

 private:
  void Work(int thread);
  void TakeTasks(unsigned round, int thread);

  const int threads_;
  std::vector<std::thread> workers_;
  std::atomic<const std::function<void(int, int)>*> work_{nullptr};
  std::atomic<int> tasks_{0};
  // The next task to take, tagged with its round in the high half, so that a thread still
  // finishing one round can never take a task of the next.
  std::atomic<unsigned long long> next_{0};
  std::atomic<int> done_{0};
  std::atomic<unsigned> round_{0};  // bumped to start a run; ~0u asks the workers to leave
};

}  // namespace orvane::engine
