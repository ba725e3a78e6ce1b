// Starts the engine as a process of its own and tells, on the Qt event loop, how it ended.
//
// The child is started with posix_spawn from an argument vector (no shell), in a session of its
// own, with standard input and output on /dev/null and its error output on a pipe that the
// program reads as it comes, keeping only its last kErrorTailBytes; every other descriptor of the
// program is closed in the child. Nothing else ties the child to the program: no process group,
// no terminal. It starts with SIGPIPE ignored, so when the program ends first its writes to the
// pipe fail quietly and the render goes on.
// The program watches it through a pidfd under a QSocketNotifier and reaps it with
// waitid(P_PIDFD) when the descriptor fires. Launch never waits for the child.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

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

  // Starts argv[0] with the arguments argv[1..]. Returns at once with the run's number; onEnd runs
  // later on the event loop with the exit status (or signal) and the reason line of the error
  // output (ReasonLine). For a program that cannot be started, the reason.
  Result<int> Launch(const std::vector<std::string>& argv,
                     std::function<void(const RunEnd&)> onEnd);

  // Ends run `run` if it is still going, and returns at once, never waiting for it: its process
  // group (the engine and whatever it started) gets SIGTERM, and SIGKILL from the event loop if
  // the engine has not ended within a short grace. Its onEnd is never called; the run is reaped,
  // unreported, when it ends (a process stuck in the kernel outlasts even SIGKILL).
  void Stop(int run);

  // How many runs are being watched (a stopped run until it has ended).
  size_t Running() const { return runs_.size(); }

 private:
  struct Run;
  void Check(int id);
  std::map<int, std::unique_ptr<Run>> runs_;
  int nextId_ = 0;
  Watch watch_;
};

// How much of the end of a run's error output is kept.
inline constexpr size_t kErrorTailBytes = 64 * 1024;
// The longest reason a failure message shows, in characters; a longer one is cut and marked.
inline constexpr size_t kReasonChars = 300;

// The line of an engine's error output that says why it ended, at most kReasonChars characters
// (a cut is marked with texts::kCutMark). Lines end at LF or CR (a progress counter that rewrites
// its line leaves one line per state); blank lines do not count. The reason is the last line that
// is not part of a usage hint at the end: a line that begins with "usage" (after an optional
// "name: "), the indented lines under it, and lines that point to --help. Output that is nothing
// but a usage hint gives its last line. Control characters show as blanks. "" for no output.
std::string ReasonLine(std::string_view errorOutput);

}  // namespace orvane
