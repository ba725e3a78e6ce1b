#include "platform/session_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

#include "files/descriptor.h"

namespace orvane {

namespace {

// A D-Bus address value with its %XX escapes undone; none for a bad escape.
std::optional<std::string> Unescaped(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    unsigned byte = 0;
    if (std::sscanf(value.substr(i + 1, 2).c_str(), "%2x", &byte) != 1) return std::nullopt;
    out += static_cast<char>(byte);
    i += 2;
  }
  return out;
}

// The socket of the first entry of `address` that is a local socket: its sockaddr, or none.
struct LocalSocket {
  sockaddr_un addr = {};
  socklen_t length = 0;
};

std::optional<LocalSocket> FirstLocalSocket(const std::string& address) {
  size_t start = 0;
  while (start <= address.size()) {
    size_t end = address.find(';', start);
    if (end == std::string::npos) end = address.size();
    const std::string entry = address.substr(start, end - start);
    start = end + 1;
    if (entry.rfind("unix:", 0) != 0) continue;
    size_t at = 5;
    while (at < entry.size()) {
      size_t comma = entry.find(',', at);
      if (comma == std::string::npos) comma = entry.size();
      const std::string pair = entry.substr(at, comma - at);
      at = comma + 1;
      const size_t equals = pair.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = pair.substr(0, equals);
      if (key != "path" && key != "abstract") continue;
      const std::optional<std::string> value = Unescaped(pair.substr(equals + 1));
      LocalSocket s;
      s.addr.sun_family = AF_UNIX;
      const size_t offset = key == "abstract" ? 1 : 0;  // an abstract name starts with a NUL
      if (!value || value->empty() || value->size() + offset >= sizeof s.addr.sun_path) {
        return std::nullopt;
      }
      std::memcpy(s.addr.sun_path + offset, value->data(), value->size());
      s.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + value->size() +
                                        (offset == 0 ? 1 : 0));
      return s;
    }
  }
  return std::nullopt;
}

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Waits until `fd` is ready for `events` or the deadline passes; whether it became ready.
bool WaitFor(int fd, short events, long long deadline) {
  for (;;) {
    const long long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p = {fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool SessionBusAnswers(const std::string& address, const std::string& runtimeFolder, int ms) {
  std::optional<LocalSocket> bus;
  if (!address.empty()) {
    bus = FirstLocalSocket(address);
  } else if (!runtimeFolder.empty()) {
    bus = FirstLocalSocket("unix:path=" + runtimeFolder + "/bus");
  }
  if (!bus) return true;
  const long long deadline = NowMs() + ms;
  const files::Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return true;
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&bus->addr), bus->length) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return true;  // nobody there: refused at once
    if (!WaitFor(fd.get(), POLLOUT, deadline)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return true;
  }
  // A client's first words: a NUL byte, then an authentication request. Any line back is an
  // answer (OK, REJECTED, ERROR); silence is not.
  char hex[32];
  std::snprintf(hex, sizeof hex, "%u", static_cast<unsigned>(geteuid()));
  std::string hello(1, '\0');
  hello += "AUTH EXTERNAL ";
  for (const char* c = hex; *c != '\0'; ++c) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*c));
    hello += two;
  }
  hello += "\r\n";
  size_t sent = 0;
  while (sent < hello.size()) {
    const ssize_t n = send(fd.get(), hello.data() + sent, hello.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(fd.get(), POLLOUT, deadline)) return false;
    } else {
      return true;  // the bus hung up: nothing will wait on it
    }
  }
  for (;;) {
    if (!WaitFor(fd.get(), POLLIN, deadline)) return false;
    char buf[256];
    const ssize_t n = recv(fd.get(), buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return true;  // an answer, or the bus hung up: either way nothing will wait on it
  }
}

}  // namespace orvane
