// Starts the engine as a process of its own and tells, on the Qt event loop, how it ended.
//
// The child is started with posix_spawn from an argument vector (no shell), in a session of its
// own, with standard input and output on /dev/null and its error output in an unnamed log file;
// every other descriptor of the program is closed in the child. Nothing ties the child to the
// program: no pipe, no process group, no terminal, so it goes on when the program ends.
// The program watches it through a pidfd under a QSocketNotifier and reaps it with
// waitid(P_PIDFD) when the descriptor fires. Launch never waits for the child.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace orvane {

class Launcher {
 public:
  // How a run is watched: through a pidfd (Linux 5.3 and later), or, where pidfd_open is not
  // available (an old kernel, a sandbox that filters it), by polling waitid on a timer.
  enum class Watch { kPidfdOrPoll, kPoll };

  explicit Launcher(Watch watch = Watch::kPidfdOrPoll);
  // Stops watching the runs still going; they go on, and no onEnd is called for them.
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Starts argv[0] with the arguments argv[1..]. Returns at once; onEnd runs later on the event
  // loop with the exit status (or signal) and the last non-empty line of the error output.
  // A program that cannot be started gives started = false and the reason.
  LaunchResult Launch(const std::vector<std::string>& argv,
                      std::function<void(const RunEnd&)> onEnd);

  // How many runs are being watched.
  size_t Running() const { return runs_.size(); }

 private:
  struct Run;
  void Check(int id);
  std::map<int, std::unique_ptr<Run>> runs_;
  int nextId_ = 0;
  Watch watch_;
};

// The last line of text that holds more than blanks, without its line end ("" if none).
std::string LastNonEmptyLine(std::string_view text);

}  // namespace orvane
