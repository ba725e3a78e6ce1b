// One full paint of the panel window: the background, the twenty controls and their sprite copies,
// into an image of the panel's size at device pixel ratio 1 and 2, and of the panel shown at 1.5x and 2x
// on a screen of ratio 1. Runs offscreen.
//
//   build/bin/panel_paint_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>

#include "core/state.h"
#include "core/texts.h"
#include "panel/layout.h"
#include "panel/panel_window.h"
#include "tests/support/fake_platform.h"

namespace {

// Arguments: the surface's pixel ratio, and the panel's size in tenths (10: 1x).
void PaintPanelWindow(benchmark::State& bench) {
  const int ratio = static_cast<int>(bench.range(0));
  const double size = static_cast<double>(bench.range(1)) / 10;
  orvane::FakePlatform platform;
  platform.settings[orvane::texts::kSettingPanelSize] = bench.range(1) == 15   ? "1.5"
                                                        : bench.range(1) == 20 ? "2"
                                                                               : "1";
  orvane::PanelState state;
  orvane::SetupState setup;
  orvane::PanelWindow form(state, setup, platform);
  orvane::SetPanelDefaults(state);
  state.modulatorPath = "/home/user/sounds/voice.wav";
  state.carrierPath = "/home/user/sounds/synth.wav";
  form.Refresh();
  QImage image(static_cast<int>(std::lround(orvane::layout::kPanelWidth * size * ratio)),
               static_cast<int>(std::lround(orvane::layout::kPanelHeight * size * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  for (auto _ : bench) {
    form.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  bench.SetLabel("ratio " + std::to_string(ratio) + ", panel " +
                 platform.settings[orvane::texts::kSettingPanelSize] + "x");
}
BENCHMARK(PaintPanelWindow)
    ->Args({1, 10})
    ->Args({2, 10})
    ->Args({1, 15})
    ->Args({1, 20})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
