// The Chunk Overlap the bundled engine uses, as the knob's tooltip and the display show it.
#include "core/engine_values.h"

#include <gtest/gtest.h>

#include "core/texts.h"

namespace orvane {
namespace {

TEST(EngineValues, TheOverlapUsedIsNamedWhereItDiffersFromTheKnobs) {
  struct Row {
    Int16 length, overlap;
    const char* tooltip;
  };
  const Row rows[] = {
      {256, 300, "300 (128 used at Chunk Length 256)"},  // limited to half the chunk
      {256, 512, "512 (128 used at Chunk Length 256)"},
      {256, 128, "128"},
      {256, 0, "0 (64 used at Chunk Length 256)"},  // raised to 64 samples
      {256, 16, "16 (64 used at Chunk Length 256)"},
      {256, 64, "64"},
      {1024, 124, "124"},                                  // the defaults
      {2048, 100, "100 (128 used at Chunk Length 2048)"},  // raised to a sixteenth
      {4096, 512, "512"},
      {3000, 124, "124 (187 used at Chunk Length 3000)"},  // a length only a preset holds
      {8, 124, "124"},  // refused by the engine: nothing to say about its overlap
      {1024, -5, "-5"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.length) + "/" + std::to_string(r.overlap));
    EXPECT_EQ(ChunkOverlapText(r.length, r.overlap), r.tooltip);
    EXPECT_EQ(OverlapUsedInstead(r.length, r.overlap).has_value(),
              std::string(r.tooltip).find(texts::kOverlapUsedAt) != std::string::npos);
  }
}

TEST(EngineValues, TheDisplayShowsTheOverlapUsedOnlyForTheLitOverlapKnob) {
  PanelState s;
  SetPanelDefaults(s);
  s.knobs[0].value = 256;
  s.knobs[1].value = 300;
  s.display = "300";
  s.litKnob = 2;
  EXPECT_EQ(DisplayShown(s), std::string(texts::kDisplayUsedMark) + "128");
  s.litKnob = 0;  // after a Record: the display keeps its text
  EXPECT_EQ(DisplayShown(s), "300");
  s.litKnob = 1;
  s.display = "256";
  EXPECT_EQ(DisplayShown(s), "256");
  s.litKnob = 2;
  s.display = "hello";  // a preset's own display text stays as it is
  EXPECT_EQ(DisplayShown(s), "hello");
  s.display = "128";
  s.knobs[1].value = 128;
  EXPECT_EQ(DisplayShown(s), "128");
}

}  // namespace
}  // namespace orvane
