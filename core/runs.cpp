#include "core/runs.h"

#include "core/texts.h"

namespace orvane {

std::string NumberText(Int16 v) { return v >= 0 ? " " + std::to_string(v) : std::to_string(v); }

std::string BuildCmdLine(const PanelState& s, const std::string& voc, const std::string& output) {
  const std::string q = "\"";
  return voc + " " + q + s.Modulator + q + " " + q + s.Carrier + q + NumberText(s.ChunkLength) +
         NumberText(s.ChunkOverlap) + NumberText(s.BandCount) + " " + q + output + q;
}

std::vector<std::string> BuildArgv(const PanelState& s, const std::string& voc,
                                   const std::string& output) {
  return {voc,
          s.Modulator,
          s.Carrier,
          std::to_string(s.ChunkLength),
          std::to_string(s.ChunkOverlap),
          std::to_string(s.BandCount),
          output};
}

namespace {

// Both runs need both sources; the modulator is reported first.
bool SourcesGiven(const PanelState& s, Platform& p) {
  if (s.Modulator.empty()) {
    p.MessageBox(texts::kNoModulator);
    return false;
  }
  if (s.Carrier.empty()) {
    p.MessageBox(texts::kNoCarrier);
    return false;
  }
  return true;
}

bool StartRun(PanelState& s, const SetupState& setup, Platform& p, const std::string& output) {
  s.LitKnob = 0;
  s.CmdLine = BuildCmdLine(s, setup.VOC, output);
  const int run = ++s.LatestRun;
  PanelState* state = &s;
  Platform* platform = &p;
  const LaunchResult r = p.Launch(
      BuildArgv(s, setup.VOC, output),
      [state, platform, run](const RunEnd& end) { RunEnded(*state, *platform, run, end); });
  if (!r.started) {
    s.Recorded = kFalse;
    p.MessageBox(texts::kEngineNotStarted + r.error);
    return false;
  }
  s.Recorded = kTrue;
  return true;
}

}  // namespace

bool Record(PanelState& s, const SetupState& setup, Platform& p) {
  if (!SourcesGiven(s, p)) return false;
  return StartRun(s, setup, p, s.TempWav);
}

bool WavOut(PanelState& s, const SetupState& setup, Platform& p) {
  if (!SourcesGiven(s, p)) return false;
  const std::string out = p.SaveDialog(texts::kWavOutFilter, texts::kWavDefaultSuffix);
  if (out.empty()) return false;
  return StartRun(s, setup, p, out);
}

bool Play(PanelState& s, Platform& p) {
  if (s.Recorded == kFalse) {
    p.MessageBox(texts::kNotRecorded);
    return false;
  }
  p.PlaySound(s.TempWav);
  return true;
}

void RunEnded(PanelState& s, Platform& p, int run, const RunEnd& end) {
  if (!end.failed()) return;
  // Only the latest run speaks for the current settings; a newer run already replaced an
  // older one's result.
  if (run == s.LatestRun) s.Recorded = kFalse;
  std::string why = end.lastErrorLine;
  if (why.empty()) {
    why = (end.exited ? texts::kEngineExitStatus : texts::kEngineKilledBySignal) +
          std::to_string(end.status);
  }
  p.MessageBox(texts::kEngineFailed + why);
}

}  // namespace orvane
