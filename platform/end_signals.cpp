#include "platform/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace orvane {

namespace {

// The signal handler's only work: a byte into a pipe, read on the event loop.
int g_wake[2] = {-1, -1};

void Wake(int) {
  const int saved = errno;
  const char byte = 1;
  if (write(g_wake[1], &byte, 1) < 0) {
    // The pipe is full: a request is already waiting.
  }
  errno = saved;
}

std::function<void()>& End() {
  static std::function<void()> end;
  return end;
}

}  // namespace

void EndOnSignals(std::function<void()> end) {
  End() = std::move(end);
  if (g_wake[0] >= 0) return;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_wake[0], QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[64];
    while (read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
    if (End()) End()();
  });
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa = {};
    sa.sa_handler = Wake;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace orvane
