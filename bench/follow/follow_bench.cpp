// The preview following the knobs, measured at the sound output: from a knob's release to the
// new render being heard, and the seam around each switch. Not a test: it prints figures.
//
//   follow_bench [TURNS] [--busy] [--loop] [--pair SECONDS] [--hold MS]
//        (run it through bench/follow/run.sh, which gives it a private PulseAudio server with a
//        null sink)
//
//   --busy          a busy loop on each processor for the whole run
//   --loop          the preview loops (Loop the Preview)
//   --pair SECONDS  the length of the pair, and so of the preview (default 60)
//   --hold MS       each turn, once the switch has been heard, the program's thread is held
//                   for MS (as a modal dialog or a slow preset load would hold the window)
//
// The stress run: follow_bench 50 --busy --loop --pair 10 --hold 300 (60 s of a looping
// preview, its seams every 10 s, beside a busy loop on each processor).
//
// The program is the panel's own machinery without its window: QtPlatform (the real launcher,
// the player module), Record, Play and FollowKnobs, with the bundled engine, on a 60 s pair made
// so that every render can be told apart at the output: the modulator is a steady 300 Hz tone,
// the carrier 300 Hz plus 3000 Hz. With one band the output keeps the carrier's 3000 Hz; with
// 128 bands it follows the modulator, which has none there. Each turn flips Band Count between
// 1 and 128 and calls FollowKnobs as a knob's release does.
//
// The sink's monitor is recorded by parec as the bench runs; each 10 ms window of it is timed
// by when it arrived (parec's latency, 10 ms, is counted in the figures). For each turn:
//   latency: release -> the first window whose 3000 Hz share has crossed half-way to its new level
//   seam:    around the switch (-100 ms to +300 ms of it), how many 10 ms windows are silent
//            (below -40 dBFS) and the largest level step between neighbouring windows, in dB.
// And over the whole run, from a second before the first release to the end of the last turn:
// how many 10 ms windows are silent, and the longest silence.
#include <sndfile.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/runs.h"
#include "core/state.h"
#include "platform/qt_platform.h"

#ifndef ORVANE_VOCODER_PATH
#define ORVANE_VOCODER_PATH "vocoder"
#endif

namespace {

constexpr int kRate = 48000;          // what parec records
constexpr int kWindow = kRate / 100;  // 10 ms
constexpr double kPi = 3.14159265358979323846;
constexpr double kSilentRms = 0.01;  // -40 dBFS

void Write(const std::string& path, double seconds, const std::function<double(double)>& at) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> samples(static_cast<size_t>(seconds * info.samplerate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(at(static_cast<double>(i) / info.samplerate));
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

void RunFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!clock.hasExpired(ms)) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool RunUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && !clock.hasExpired(ms))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// The share of a window's energy at `hz`.
double Share(const std::vector<double>& x, size_t from, double hz) {
  const double w = 2 * kPi * hz / kRate;
  double re = 0, im = 0, energy = 0;
  for (size_t n = 0; n < kWindow; ++n) {
    const double v = x[from + n];
    re += v * std::cos(w * static_cast<double>(n));
    im -= v * std::sin(w * static_cast<double>(n));
    energy += v * v;
  }
  return energy > 0 ? (re * re + im * im) / (energy * kWindow / 2) : 0;
}

double Rms(const std::vector<double>& x, size_t from) {
  double energy = 0;
  for (size_t n = 0; n < kWindow; ++n) energy += x[from + n] * x[from + n];
  return std::sqrt(energy / kWindow);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int turns = 20;
  bool busy = false, loop = false;
  double pairSeconds = 60;
  int holdMs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--busy") busy = true;
    else if (a == "--loop") loop = true;
    else if (a == "--pair" && i + 1 < argc) pairSeconds = std::max(1.0, std::atof(argv[++i]));
    else if (a == "--hold" && i + 1 < argc) holdMs = std::max(0, std::atoi(argv[++i]));
    else turns = std::max(1, std::atoi(argv[i]));
  }
  // The busy loops, one a processor, until the bench ends.
  std::atomic<bool> stopBusy = false;
  std::vector<std::thread> busyLoops;
  if (busy) {
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
      busyLoops.emplace_back([&stopBusy] {
        volatile unsigned long spin = 0;
        while (!stopBusy.load(std::memory_order_relaxed)) spin = spin + 1;
      });
  }
  QTemporaryDir dir;
  const std::string modulator = dir.filePath("tone.wav").toStdString();
  const std::string carrier = dir.filePath("two-tones.wav").toStdString();
  Write(modulator, pairSeconds, [](double t) { return 0.5 * std::sin(2 * kPi * 300 * t); });
  Write(carrier, pairSeconds, [](double t) {
    return 0.3 * std::sin(2 * kPi * 300 * t) + 0.3 * std::sin(2 * kPi * 3000 * t);
  });

  orvane::QtPlatform platform(dir.filePath("settings.conf").toStdString());
  orvane::PanelState s;
  orvane::SetupState setup;
  orvane::SetPanelDefaults(s);
  s.previewPath = dir.filePath("vocoder.tmp").toStdString();
  s.modulatorPath = modulator;
  s.carrierPath = carrier;
  setup.enginePath = ORVANE_VOCODER_PATH;
  orvane::KnobOf(s, orvane::kBandCountKnob).value = 1;

  // The recording, each chunk with the time it arrived.
  QElapsedTimer clock;
  clock.start();
  std::vector<double> recorded;
  std::vector<std::pair<size_t, qint64>> arrivals;  // samples so far, ms
  QProcess parec;
  QByteArray pending;
  QObject::connect(&parec, &QProcess::readyReadStandardOutput, [&] {
    pending += parec.readAllStandardOutput();
    const qsizetype whole = pending.size() / 2 * 2;
    const auto* v = reinterpret_cast<const qint16*>(pending.constData());
    for (qsizetype i = 0; i < whole / 2; ++i) recorded.push_back(v[i] / 32768.0);
    pending.remove(0, whole);
    arrivals.emplace_back(recorded.size(), clock.elapsed());
  });
  parec.start("parec", {"--latency-msec=10", "--device=orvane_test.monitor", "--format=s16le",
                        "--rate=48000", "--channels=1", "--raw"});
  if (!parec.waitForStarted(5000)) {
    std::fprintf(stderr, "follow_bench: parec did not start (run it through run.sh)\n");
    return 1;
  }

  if (!orvane::Record(s, setup, platform) ||
      !RunUntil([&] { return !orvane::RecordRendering(s); }, 30'000)) {
    std::fprintf(stderr, "follow_bench: the first render did not end\n");
    return 1;
  }
  if (loop) orvane::SetLoopPreview(s, platform, true);
  if (!orvane::Play(s, platform) || s.previewSound == 0) {
    std::fprintf(stderr, "follow_bench: the preview does not play\n");
    return 1;
  }
  RunFor(1500);

  std::vector<qint64> releases;
  std::vector<double> renders;  // release -> the engine's run reported ended
  for (int turn = 0; turn < turns; ++turn) {
    orvane::Knob& bands = orvane::KnobOf(s, orvane::kBandCountKnob);
    bands.value = bands.value == 1 ? 128 : 1;
    s.recorded = false;
    releases.push_back(clock.elapsed());
    if (!orvane::FollowKnobs(s, setup, platform)) {
      std::fprintf(stderr, "follow_bench: turn %d rendered nothing\n", turn + 1);
      return 1;
    }
    if (RunUntil([&] { return s.rendering.empty(); }, 1200))
      renders.push_back(static_cast<double>(clock.elapsed() - releases.back()));
    if (holdMs > 0) {
      // Once the new render has had time to be heard: the program's thread held.
      RunFor(std::max(0, 500 - static_cast<int>(clock.elapsed() - releases.back())));
      std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    }
    RunFor(std::max(0, 1200 - static_cast<int>(clock.elapsed() - releases.back())));
    if (s.previewSound == 0) {
      std::fprintf(stderr, "follow_bench: the preview stopped at turn %d\n", turn + 1);
      return 1;
    }
  }
  const qint64 lastTurnEnd = clock.elapsed();
  parec.kill();
  parec.waitForFinished();
  stopBusy = true;
  for (std::thread& t : busyLoops) t.join();

  // When each window was heard: the arrival of the chunk that held its end.
  const size_t windows = recorded.size() / kWindow;
  std::vector<qint64> heardAt(windows, -1);
  size_t a = 0;
  for (size_t w = 0; w < windows; ++w) {
    while (a < arrivals.size() && arrivals[a].first < (w + 1) * kWindow) ++a;
    if (a < arrivals.size()) heardAt[w] = arrivals[a].second;
  }
  std::vector<double> share(windows), rms(windows);
  for (size_t w = 0; w < windows; ++w) {
    share[w] = Share(recorded, w * kWindow, 3000);
    rms[w] = Rms(recorded, w * kWindow);
  }

  std::vector<double> latencies, steps;
  int silent = 0, missed = 0;
  for (int turn = 0; turn < turns; ++turn) {
    const qint64 release = releases[static_cast<size_t>(turn)];
    // Before: the window heard just before the release; the new level is the other one.
    size_t w = 0;
    while (w < windows && heardAt[w] < release) ++w;
    if (w == 0 || w >= windows) {
      ++missed;
      continue;
    }
    const double before = share[w - 1];
    const bool rising = before < 0.25;  // from 128 bands (no 3000 Hz) to 1 band
    size_t crossed = w;
    while (crossed < windows && heardAt[crossed] < release + 1100 &&
           (rising ? share[crossed] < 0.25 : share[crossed] > 0.25))
      ++crossed;
    if (crossed >= windows || heardAt[crossed] >= release + 1100) {
      ++missed;
      continue;
    }
    latencies.push_back(static_cast<double>(heardAt[crossed] - release));
    const size_t from = crossed >= 10 ? crossed - 10 : 0;
    double worst = 0;
    for (size_t i = from; i < std::min(windows, crossed + 30); ++i) {
      if (rms[i] < kSilentRms) ++silent;
      if (i > from)
        worst = std::max(
            worst, std::abs(20 * std::log10(std::max(rms[i], 1e-6) / std::max(rms[i - 1], 1e-6))));
    }
    steps.push_back(worst);
  }
  // The level's own steps away from any switch, for comparison: the second before the first
  // release.
  double steady = 0;
  for (size_t i = 1; i < windows; ++i)
    if (heardAt[i] >= releases[0] - 1000 && heardAt[i] < releases[0])
      steady = std::max(
          steady, std::abs(20 * std::log10(std::max(rms[i], 1e-6) / std::max(rms[i - 1], 1e-6))));

  // The whole run: every window heard from a second before the first release to the end of
  // the last turn.
  int silentAll = 0, heardAll = 0, silentRun = 0, longestSilence = 0;
  for (size_t i = 0; i < windows; ++i) {
    if (heardAt[i] < releases[0] - 1000 || heardAt[i] > lastTurnEnd) continue;
    ++heardAll;
    if (rms[i] < kSilentRms) {
      ++silentAll;
      longestSilence = std::max(longestSilence, ++silentRun);
    } else {
      silentRun = 0;
    }
  }

  std::printf("follow the knobs: %d turns, %.0f s pair%s, bundled engine (%s)\n", turns,
              pairSeconds, loop ? ", looping" : "", ORVANE_VOCODER_PATH);
  std::printf("busy loops: %zu; the program's thread held %d ms each turn\n", busyLoops.size(),
              holdMs);
  if (!latencies.empty())
    std::printf("release -> new sound heard: median %.0f ms, worst %.0f ms, best %.0f ms\n",
                Median(latencies), *std::max_element(latencies.begin(), latencies.end()),
                *std::min_element(latencies.begin(), latencies.end()));
  if (!renders.empty())
    std::printf(
        "of which release -> render complete (launch, engine, its end seen): median %.0f "
        "ms, worst %.0f ms\n",
        Median(renders), *std::max_element(renders.begin(), renders.end()));
  std::printf("turns not heard within 1.1 s: %d\n", missed);
  std::printf(
      "around the switches: %d silent 10 ms windows; largest level step %.1f dB "
      "(median %.1f dB; steady sound %.1f dB)\n",
      silent, steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end()), Median(steps),
      steady);
  std::printf("the whole run: %d silent 10 ms windows of %d (longest silence %d ms)\n", silentAll,
              heardAll, longestSilence * 10);
  std::fflush(nullptr);
  std::_Exit(0);
}
