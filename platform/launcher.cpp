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
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace orvane {

namespace {

// How much of the end of the error output is read for its last line.
constexpr off_t kTailBytes = 64 * 1024;
// How often a run is looked at when no pidfd is available.
constexpr int kPollMs = 100;

std::string ErrnoText(int err) { return std::strerror(err); }

// Moves fd to a number of 3 or above, so that it never stands in for a standard stream.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// The file that takes the child's error output. Its name is removed at once: the child writes
// through the descriptor, the program reads through its own, and nothing is left behind however
// the program ends. Falls back to /dev/null, so that a full or missing temporary folder never
// stops the engine.
int OpenErrorLog() {
  std::vector<std::string> folders;
  if (const char* t = std::getenv("TMPDIR"); t && *t) folders.emplace_back(t);
  folders.emplace_back("/tmp");
  for (const std::string& folder : folders) {
    std::string name = folder + "/orvane-engine-XXXXXX.log";
    const int fd = mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) continue;
    unlink(name.c_str());
    return AboveStandardStreams(fd);
  }
  return AboveStandardStreams(open("/dev/null", O_RDWR | O_CLOEXEC));
}

std::string ReadTail(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) return "";
  off_t at = std::max<off_t>(0, st.st_size - kTailBytes);
  std::string text(static_cast<size_t>(st.st_size - at), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = pread(fd, text.data() + got, text.size() - got, at + got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

std::string LastNonEmptyLine(std::string_view text) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  size_t end = text.size();
  while (end > 0 && blank(text[end - 1])) --end;
  if (end == 0) return "";
  const size_t nl = text.rfind('\n', end - 1);
  const size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
  return std::string(text.substr(begin, end - begin));
}

struct Launcher::Run {
  pid_t pid = -1;
  int pidfd = -1;
  int logfd = -1;
  QSocketNotifier* notifier = nullptr;
  QTimer* poll = nullptr;
  std::function<void(const RunEnd&)> onEnd;

  // Stops watching. From inside the notifier's or timer's own signal, deleteLater is the safe way.
  void StopWatching(bool later) {
    if (notifier) {
      notifier->setEnabled(false);
      later ? notifier->deleteLater() : delete notifier;
      notifier = nullptr;
    }
    if (poll) {
      poll->stop();
      later ? poll->deleteLater() : delete poll;
      poll = nullptr;
    }
  }
  ~Run() {
    StopWatching(false);
    if (pidfd >= 0) close(pidfd);
    if (logfd >= 0) close(logfd);
  }
};

Launcher::Launcher(Watch watch) : watch_(watch) {}

Launcher::~Launcher() = default;

LaunchResult Launcher::Launch(const std::vector<std::string>& argv,
                              std::function<void(const RunEnd&)> onEnd) {
  if (argv.empty()) return {false, ErrnoText(EINVAL)};

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  auto run = std::make_unique<Run>();
  run->logfd = OpenErrorLog();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (run->logfd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, run->logfd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // Whatever the program holds open (files, sockets, the display connection) stays with it.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A session of its own: no signal meant for the program's terminal or process group (Ctrl+C,
  // a closed terminal) reaches the engine.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int err = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return {false, argv[0] + ": " + ErrnoText(err)};

  run->pid = pid;
  run->onEnd = std::move(onEnd);
  const int id = ++nextId_;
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
  return {true, ""};
}

void Launcher::Check(int id) {
  const auto it = runs_.find(id);
  if (it == runs_.end()) return;
  Run& r = *it->second;
  siginfo_t info{};
  const int rc = r.pidfd >= 0
                     ? waitid(P_PIDFD, static_cast<id_t>(r.pidfd), &info, WEXITED | WNOHANG)
                     : waitid(P_PID, static_cast<id_t>(r.pid), &info, WEXITED | WNOHANG);
  if (rc == 0 && info.si_pid == 0) return;  // still running
  if (rc != 0 && errno == EINTR) return;    // the notifier fires again

  std::unique_ptr<Run> run = std::move(it->second);
  runs_.erase(it);
  run->StopWatching(true);
  // Reaped by someone else (a SIGCHLD handler set to SIG_IGN, say): how it ended is unknown.
  if (rc != 0) return;

  RunEnd end;
  end.exited = info.si_code == CLD_EXITED;
  end.status = info.si_status;
  end.lastErrorLine = LastNonEmptyLine(ReadTail(run->logfd));
  std::function<void(const RunEnd&)> onEnd = std::move(run->onEnd);
  run.reset();
  // Last: onEnd may show a message box and spin a nested event loop, in which other runs end
  // or new ones start.
  if (onEnd) onEnd(end);
}

}  // namespace orvane
