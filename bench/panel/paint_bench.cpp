// One full paint of Form1: the background, the twenty controls and their sprite copies, into an
// image of the panel's size at device pixel ratio 1 and 2. Runs offscreen.
//
//   build/bin/panel_paint_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "core/state.h"
#include "panel/form1.h"
#include "panel/layout.h"
#include "tests/support/fake_platform.h"

namespace {

void PaintForm1(benchmark::State& bench) {
  const int ratio = static_cast<int>(bench.range(0));
  orvane::FakePlatform platform;
  orvane::PanelState state;
  orvane::SetupState setup;
  orvane::Form1 form(state, setup, platform);
  orvane::Form1_Load(state);
  state.Modulator = "/home/user/sounds/voice.wav";
  state.Carrier = "/home/user/sounds/synth.wav";
  form.Refresh();
  QImage image(orvane::layout::kPanelWidth * ratio, orvane::layout::kPanelHeight * ratio,
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  for (auto _ : bench) {
    form.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  bench.SetLabel(ratio == 1 ? "1x" : "2x");
}
BENCHMARK(PaintForm1)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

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
