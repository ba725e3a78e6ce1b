// The platform's two asynchronous services, measured where the program waits for them.
//
// BM_Launch: how long Launch keeps the caller, for an engine (/bin/true) that ends at once:
// posix_spawn, the error log, the pidfd. Reaping the run is not timed.
// BM_LaunchUntilReported: from Launch until onEnd has run on the event loop.
// BM_ErrorSpew/MIB: an engine that writes MIB MiB to its error output and then its reason, from
// Launch until onEnd: the time the program spends reading the output, and the resident memory it
// added meanwhile ("rss_kib", the most of any iteration; the program keeps only the last 64 KiB).
// BM_PlayReturns/SECONDS: how long Play keeps the caller for a 16-bit mono 44.1 kHz file of
// SECONDS seconds (the file is streamed, so the length should not matter), and the resident
// memory added while it plays ("rss_kib", the most of any iteration). Needs an audio output: run it
// under tests/platform/with-pulse.sh (see bench/platform/run.sh); without one it reports an error.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/player.h"

namespace {

void RunUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  if (!done()) loop.exec();
}

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void BM_Launch(benchmark::State& state) {
  orvane::Launcher launcher;
  int ended = 0, started = 0;
  for (auto _ : state) {
    if (!launcher.Launch({"/bin/true"}, [&](const orvane::RunEnd&) { ++ended; }).ok()) {
      state.SkipWithError("/bin/true could not be started");
      break;
    }
    ++started;
    state.PauseTiming();
    RunUntil([&] { return ended == started; });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Launch)->Unit(benchmark::kMicrosecond);

void BM_LaunchUntilReported(benchmark::State& state) {
  orvane::Launcher launcher;
  for (auto _ : state) {
    bool ended = false;
    if (!launcher.Launch({"/bin/true"}, [&](const orvane::RunEnd&) { ended = true; }).ok()) {
      state.SkipWithError("/bin/true could not be started");
      break;
    }
    RunUntil([&] { return ended; });
  }
}
BENCHMARK(BM_LaunchUntilReported)->Unit(benchmark::kMicrosecond);

void BM_ErrorSpew(benchmark::State& state) {
  const std::string script = "head -c " + std::to_string(state.range(0) << 20) +
                             " /dev/zero >&2; echo >&2; echo 'vocoder: the reason' >&2; exit 1";
  orvane::Launcher launcher;
  long added = 0;
  for (auto _ : state) {
    const long before = ResidentKib();
    long most = before;
    bool ended = false;
    std::string reason;
    if (!launcher
             .Launch({"/bin/sh", "-c", script},
                     [&](const orvane::RunEnd& e) {
                       ended = true;
                       reason = e.lastErrorLine;
                     })
             .ok()) {
      state.SkipWithError("/bin/sh could not be started");
      break;
    }
    RunUntil([&] {
      most = std::max(most, ResidentKib());
      return ended;
    });
    if (reason != "vocoder: the reason") state.SkipWithError("the reason was not found");
    added = std::max(added, most - before);
  }
  state.counters["rss_kib"] = static_cast<double>(added);
}
BENCHMARK(BM_ErrorSpew)->Arg(16)->Arg(400)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string WriteTone(const QTemporaryDir& dir, int seconds) {
  const std::string path = dir.filePath(QString("tone%1.wav").arg(seconds)).toStdString();
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<short> block(44100);
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<short>(8000 * std::sin(2 * 3.14159265358979 * 440 * i / 44100.0));
  }
  for (int s = 0; s < seconds; ++s) sf_write_short(f, block.data(), 44100);
  sf_close(f);
  return path;
}

void BM_PlayReturns(benchmark::State& state) {
  QTemporaryDir dir;
  const std::string path = WriteTone(dir, static_cast<int>(state.range(0)));
  orvane::Player player;
  // Once before: the first sound of a process also connects Qt to the audio server.
  if (player.Play(path).ok() && player.Playing()) {
    QElapsedTimer clock;
    clock.start();
    RunUntil([&] { return clock.hasExpired(100); });
    player.Stop();
  }
  long added = 0;
  for (auto _ : state) {
    const long before = ResidentKib();
    if (!player.Play(path).ok() || !player.Playing()) {
      state.SkipWithError("no audio output (run under with-pulse.sh)");
      break;
    }
    state.PauseTiming();
    // Let it play a little, the way a listener would, then look at the memory it took.
    QElapsedTimer clock;
    clock.start();
    RunUntil([&] { return clock.hasExpired(100); });
    added = std::max(added, ResidentKib() - before);
    player.Stop();
    state.ResumeTiming();
  }
  state.counters["rss_kib"] = static_cast<double>(added);
}
BENCHMARK(BM_PlayReturns)->Arg(1)->Arg(600)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Qt 6.4's PulseAudio teardown at exit can abort; end at once, as the program does.
  std::fflush(nullptr);
  std::_Exit(0);
}
