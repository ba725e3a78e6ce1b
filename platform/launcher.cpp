#include "platform/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "core/texts.h"

extern char** environ;

namespace orvane {

namespace {

// How often a run is looked at when no pidfd is available.
constexpr int kPollMs = 100;
// Stop: how long a run has to end after SIGTERM before it gets SIGKILL.
constexpr int kStopGraceMs = 300;
// What one look at the error pipe reads at most, so that a chatty engine (or, once the run has
// ended, a process it started that still holds the pipe) never holds up the event loop.
constexpr size_t kReadBytesPerLook = size_t{1} << 20;

// Moves fd to a number of 3 or above, so that it never stands in for a standard stream.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// The pipe that takes the child's error output: the program's end (read, non-blocking) and the
// child's (write). False when there is none to be had; the child then writes to /dev/null.
bool OpenErrorPipe(int& readEnd, int& writeEnd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd = AboveStandardStreams(fds[0]);
  writeEnd = AboveStandardStreams(fds[1]);
  if (readEnd < 0 || writeEnd < 0 || fcntl(readEnd, F_SETFL, O_NONBLOCK) != 0) {
    if (readEnd >= 0) close(readEnd);
    if (writeEnd >= 0) close(writeEnd);
    return false;
  }
  return true;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// "usage: ...", "Usage: ...", "vocoder: usage: ...".
bool StartsUsage(std::string_view line) {
  if (StartsWithNoCase(line, "usage:")) return true;
  const size_t colon = line.find(": ");
  if (colon == std::string_view::npos || line.substr(0, colon).find(' ') != std::string_view::npos)
    return false;
  return StartsWithNoCase(line.substr(colon + 2), "usage:");
}

// "Try 'vocoder --help' for more information.", "... (see --help)".
bool PointsToHelp(std::string_view line) {
  for (size_t at = line.find("--help"); at != std::string_view::npos;
       at = line.find("--help", at + 1)) {
    const size_t after = at + 6;
    if (after == line.size() || !std::isalnum(static_cast<unsigned char>(line[after]))) return true;
  }
  return false;
}

// At most kReasonChars characters of UTF-8 text, control characters as blanks.
std::string Shown(std::string_view line) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    const bool continuation = (c & 0xC0) == 0x80;
    if (!continuation && chars++ == kReasonChars) {
      out += texts::kCutMark;
      return out;
    }
    out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
  }
  return out;
}

// Leaves blank lines out of `text`: a run of blanks that holds line ends becomes one line end,
// followed by the blanks that begin the next line (an indented line stays indented).
void CollapseBlankLines(std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!IsBlank(c) && c != '\n' && c != '\r') {
      out += c;
      ++i;
      continue;
    }
    size_t end = i;
    size_t lastBreak = std::string::npos;
    while (end < text.size() && (IsBlank(text[end]) || text[end] == '\n' || text[end] == '\r')) {
      if (text[end] == '\n' || text[end] == '\r') lastBreak = end;
      ++end;
    }
    if (lastBreak == std::string::npos) {
      out.append(text, i, end - i);
    } else {
      out += '\n';
      out.append(text, lastBreak + 1, end - lastBreak - 1);
    }
    i = end;
  }
  text = std::move(out);
}

}  // namespace

std::string ReasonLine(std::string_view errorOutput) {
  std::vector<std::string_view> lines;
  size_t begin = 0;
  for (size_t i = 0; i <= errorOutput.size(); ++i) {
    if (i < errorOutput.size() && errorOutput[i] != '\n' && errorOutput[i] != '\r') continue;
    const std::string_view line = Trimmed(errorOutput.substr(begin, i - begin));
    if (line.find_first_not_of(" \t\f\v") != std::string_view::npos) lines.push_back(line);
    begin = i + 1;
  }
  if (lines.empty()) return "";
  // The usage hint at the end: pointers to --help, and a usage line with the indented lines
  // under it.
  size_t end = lines.size();
  for (size_t i = end; i-- > 0;) {
    const std::string_view line = lines[i];
    if (PointsToHelp(line)) {
      end = i;
    } else if (StartsUsage(line)) {
      end = i;
    } else if (!IsBlank(line.front())) {
      break;
    }
  }
  return Shown(end > 0 ? lines[end - 1] : lines.back());
}

struct Launcher::Run {
  pid_t pid = -1;
  int pidfd = -1;
  int errfd = -1;  // the program's end of the error pipe
  std::string errTail;
  QSocketNotifier* notifier = nullptr;
  QSocketNotifier* errNotifier = nullptr;
  QTimer* poll = nullptr;
  QTimer* kill = nullptr;  // Stop's grace: SIGKILL when it runs out
  std::function<void(const RunEnd&)> onEnd;

  // Reads what the pipe holds, at most `limit` bytes, keeping the last kErrorTailBytes. At the
  // pipe's end (every writer gone) stops reading it.
  void ReadErrors(size_t limit, bool later) {
    char buf[1 << 16];
    size_t got = 0;
    while (errfd >= 0 && got < limit) {
      const ssize_t n = read(errfd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        StopReadingErrors(later);
        return;
      }
      got += static_cast<size_t>(n);
      errTail.append(buf, static_cast<size_t>(n));
      if (errTail.size() > 2 * kErrorTailBytes) {
        CollapseBlankLines(errTail);
        if (errTail.size() > kErrorTailBytes) errTail.erase(0, errTail.size() - kErrorTailBytes);
      }
    }
  }
  // The last kErrorTailBytes of what the run wrote, blank lines left out (they say nothing,
  // and must not push the reason out).
  std::string ErrorTail() const {
    std::string tail = errTail;
    CollapseBlankLines(tail);
    return tail.size() > kErrorTailBytes ? tail.substr(tail.size() - kErrorTailBytes) : tail;
  }
  void StopReadingErrors(bool later) {
    if (errNotifier) {
      errNotifier->setEnabled(false);
      later ? errNotifier->deleteLater() : delete errNotifier;
      errNotifier = nullptr;
    }
    if (errfd >= 0) close(errfd);
    errfd = -1;
  }
  // Stops watching. From inside the notifier's or timer's own signal, deleteLater is the safe way.
  void StopWatching(bool later) {
    if (notifier) {
      notifier->setEnabled(false);
      later ? notifier->deleteLater() : delete notifier;
      notifier = nullptr;
    }
    for (QTimer** timer : {&poll, &kill}) {
      if (!*timer) continue;
      (*timer)->stop();
      later ? (*timer)->deleteLater() : delete *timer;
      *timer = nullptr;
    }
  }
  ~Run() {
    StopWatching(false);
    StopReadingErrors(false);
    if (pidfd >= 0) close(pidfd);
  }
};

Launcher::Launcher(Watch watch) : watch_(watch) {
  // Runs are reaped here, and only a child that the system keeps after its end can be: a
  // program started with SIGCHLD ignored (as a parent may leave it) would see none end.
  struct sigaction child {};
  if (sigaction(SIGCHLD, nullptr, &child) == 0 &&
      (child.sa_handler == SIG_IGN || (child.sa_flags & SA_NOCLDWAIT) != 0)) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGCHLD, &standard, nullptr);
  }
  // The program itself writes to no pipe whose reader may go; ignoring SIGPIPE lets its engines
  // start with it ignored (see Launch).
  struct sigaction now {};
  if (sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}

Launcher::~Launcher() = default;

Result<int> Launcher::Launch(const std::vector<std::string>& argv,
                             std::function<void(const RunEnd&)> onEnd) {
  if (argv.empty()) return Fail(files::SystemReason(EINVAL));

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  auto run = std::make_unique<Run>();
  int errWrite = -1;
  if (!OpenErrorPipe(run->errfd, errWrite)) run->errfd = -1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (errWrite >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Whatever the program holds open (files, sockets, the display connection) stays with it.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, handled;
  sigemptyset(&none);
  sigfillset(&handled);
  // Every signal as it would be by default, but SIGPIPE, which stays ignored: once the program
  // has gone, nobody reads the error pipe, and a write to it must not end the render.
  sigdelset(&handled, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &handled);
  // A session of its own: no signal meant for the program's terminal or process group (Ctrl+C,
  // a closed terminal) reaches the engine.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int err = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (errWrite >= 0) close(errWrite);
  if (err != 0) return Fail(argv[0] + ": " + files::SystemReason(err));

  run->pid = pid;
  run->onEnd = std::move(onEnd);
  const int id = ++nextId_;
  if (run->errfd >= 0) {
    run->errNotifier = new QSocketNotifier(run->errfd, QSocketNotifier::Read);
    QObject::connect(run->errNotifier, &QSocketNotifier::activated, [this, id] {
      if (const auto it = runs_.find(id); it != runs_.end()) {
        it->second->ReadErrors(kReadBytesPerLook, true);
      }
    });
  }
  if (watch_ == Watch::kPidfdOrPoll) run->pidfd = PidfdOpen(pid);
  if (run->pidfd >= 0) {
    run->notifier = new QSocketNotifier(run->pidfd, QSocketNotifier::Read);
    QObject::connect(run->notifier, &QSocketNotifier::activated, [this, id] { Check(id); });
  } else {
    run->poll = new QTimer();
    run->poll->setInterval(kPollMs);
    QObject::connect(run->poll, &QTimer::timeout, [this, id] { Check(id); });
    run->poll->start();
  }
  runs_.emplace(id, std::move(run));
  return id;
}

namespace {

// Reaps the run's process if it has ended. 1: ended (info filled), 0: still running, -1: reaped
// by someone else (a SIGCHLD handler set to SIG_IGN, say), or interrupted (errno EINTR).
int Reap(int pidfd, pid_t pid, siginfo_t& info) {
  info = {};
  const int rc = pidfd >= 0 ? waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG)
                            : waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
  if (rc != 0) return -1;
  return info.si_pid == 0 ? 0 : 1;
}

// The engine leads its own process group (it leads a session); what it started is in it too.
void SignalGroup(pid_t pid, int sig) {
  if (kill(-pid, sig) != 0) kill(pid, sig);
}

}  // namespace

void Launcher::Stop(int id) {
  const auto it = runs_.find(id);
  if (it == runs_.end() || it->second->kill) return;  // ended, or being stopped already
  Run& r = *it->second;
  r.onEnd = nullptr;  // a stopped run is not reported
  SignalGroup(r.pid, SIGTERM);
  // The watch reaps it when it ends, as any run; one that ignores SIGTERM gets SIGKILL after
  // the grace. Its process is not reaped before then, so its number still names it.
  r.kill = new QTimer();
  r.kill->setSingleShot(true);
  QObject::connect(r.kill, &QTimer::timeout, [this, id] {
    if (const auto run = runs_.find(id); run != runs_.end()) SignalGroup(run->second->pid, SIGKILL);
  });
  r.kill->start(kStopGraceMs);
}

void Launcher::Check(int id) {
  const auto it = runs_.find(id);
  if (it == runs_.end()) return;
  siginfo_t info;
  const int reaped = Reap(it->second->pidfd, it->second->pid, info);
  if (reaped == 0) return;                   // still running
  if (reaped < 0 && errno == EINTR) return;  // the notifier fires again

  std::unique_ptr<Run> run = std::move(it->second);
  runs_.erase(it);
  run->StopWatching(true);
  if (reaped < 0) return;  // how it ended is unknown

  RunEnd end;
  end.exited = info.si_code == CLD_EXITED;
  end.status = info.si_status;
  // Everything the engine wrote is in the pipe by now.
  run->ReadErrors(kReadBytesPerLook, true);
  end.lastErrorLine = ReasonLine(run->ErrorTail());
  std::function<void(const RunEnd&)> onEnd = std::move(run->onEnd);
  run.reset();
  // Last: onEnd may show a message box and spin a nested event loop, in which other runs end
  // or new ones start.
  if (onEnd) onEnd(end);
}

}  // namespace orvane
