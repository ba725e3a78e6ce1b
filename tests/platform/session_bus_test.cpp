// Whether the session bus answers: a stand-in that takes connections and says nothing (a frozen
// bus daemon), one that answers, a real dbus-daemon, and the addresses that leave nothing to
// wait for.
#include "platform/session_bus.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "files/descriptor.h"
#include "tests/support/scratch.h"

namespace orvane {
namespace {

// A socket listening at `path` (or, with `abstract`, under that abstract name) that takes every
// connection into its queue and never reads nor answers.
files::Descriptor SilentBus(const std::string& name, bool abstract = false) {
  files::Descriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + (abstract ? 1 : 0), name.data(), name.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() +
                                                  1);
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), length) != 0 || listen(fd.get(), 16) != 0) {
    ADD_FAILURE() << "no socket at " << name << ": " << std::strerror(errno);
  }
  return fd;
}

// A bus that answers the first words of a client, as a live bus daemon does.
class AnsweringBus {
 public:
  explicit AnsweringBus(const std::string& path) : fd_(SilentBus(path)) {
    thread_ = std::thread([this] {
      const files::Descriptor client(accept(fd_.get(), nullptr, nullptr));
      char buf[256];
      if (client.valid() && read(client.get(), buf, sizeof buf) > 0) {
        const char answer[] = "OK 0123456789abcdef0123456789abcdef\r\n";
        if (write(client.get(), answer, sizeof answer - 1) < 0) ADD_FAILURE() << "no answer";
      }
    });
  }
  ~AnsweringBus() { thread_.join(); }

 private:
  files::Descriptor fd_;
  std::thread thread_;
};

// Whether the bus answered, and how long asking took.
struct Asked {
  bool answers;
  double seconds;
};
Asked Ask(const std::string& address, const std::string& runtime, int ms) {
  const auto start = std::chrono::steady_clock::now();
  const bool answers = SessionBusAnswers(address, runtime, ms);
  return {answers, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

TEST(SessionBus, ASilentBusIsToldFromOneThatAnswersWithinTheWait) {
  support::ScratchDir dir;
  const files::Descriptor silent = SilentBus(dir / "silent");
  const std::string abstract = "orvane-test-silent-" + std::to_string(getpid());
  const files::Descriptor silentAbstract = SilentBus(abstract, true);
  mkdir((dir / "runtime").c_str(), 0700);
  const files::Descriptor silentInRuntime = SilentBus(dir / "runtime/bus");
  mkdir((dir / "with a-dash").c_str(), 0700);
  const files::Descriptor silentEscaped = SilentBus(dir / "with a-dash/bus");
  struct Row {
    const char* name;
    std::string address, runtime;
    bool answers;
  };
  const Row rows[] = {
      {"a silent bus", "unix:path=" + dir / "silent", "", false},
      {"a silent abstract bus", "unix:abstract=" + abstract + ",guid=0123", "", false},
      {"the first entry that is a socket", "tcp:host=localhost,port=1;unix:path=" + dir / "silent",
       "", false},
      {"escaped bytes in the path", "unix:path=" + dir / "with%20a%2ddash/bus", "", false},
      {"no address: the runtime folder's bus", "", dir / "runtime", false},
      {"nobody listening", "unix:path=" + dir / "nobody", "", true},
      {"the refusing address", kRefusingBusAddress, "", true},
      {"no socket to ask", "tcp:host=localhost,port=1", "", true},
      {"no address, no runtime bus", "", dir.path(), true},
      {"nothing at all", "", "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Asked asked = Ask(row.address, row.runtime, 300);
    EXPECT_EQ(asked.answers, row.answers);
    EXPECT_LT(asked.seconds, 10.0);  // bounded: a blocking call would wait 25 s
  }
  const AnsweringBus answering(dir / "answering");
  EXPECT_TRUE(Ask("unix:path=" + dir / "answering", "", 10'000).answers);
}

// The real daemon answers the same first words.
TEST(SessionBus, ARealBusDaemonAnswers) {
  if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dbus-daemon";
  support::ScratchDir dir;
  const std::string address = "unix:path=" + dir / "bus";
  const pid_t daemon = fork();
  if (daemon == 0) {
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
           ("--address=" + address).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 600 && access((dir / "bus").c_str(), F_OK) != 0; ++i) usleep(100'000);
  EXPECT_TRUE(Ask(address, "", 30'000).answers);
  kill(daemon, SIGTERM);
  waitpid(daemon, nullptr, 0);
}

}  // namespace
}  // namespace orvane
