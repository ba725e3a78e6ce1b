#include "core/state.h"

#include "core/scales.h"
#include "core/texts.h"

namespace orvane {

void Form1_Load(PanelState& s) {
  s.Recorded = kFalse;
  s.LitKnob = 1;
  s.W1 = 405;
  s.Face1 = 800;
  s.W2 = 195;
  s.Face2 = 384;
  s.W3 = 195;
  s.Face3 = 384;
  s.ChunkLength = 1024;
  s.ChunkOverlap = 124;
  s.BandCount = 32;
  s.Text1 = ValueText(s.ChunkLength);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == texts::kPathSeparator) return dir + name;
  return dir + texts::kPathSeparator + name;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind(texts::kPathSeparator);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return std::string(1, texts::kPathSeparator);
  return path.substr(0, slash);
}

std::string MakeTempWav(const std::string& currentDirectory) {
  return JoinPath(currentDirectory, texts::kPreviewFileName);
}

}  // namespace orvane
