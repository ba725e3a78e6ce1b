// The Chunk Overlap the bundled engine uses, as the knob's tooltip and the display show it, and
// whether the configured engine is the bundled one.
#include "core/engine_values.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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

// With the bundled engine the display says both the value set and the value the engine uses;
// with any other engine, the knob's value as it is.
TEST(EngineValues, TheDisplayShowsTheOverlapSetAndUsedOnlyForTheLitOverlapKnob) {
  PanelState s;
  SetPanelDefaults(s);
  s.knobs[0].value = 256;
  s.knobs[1].value = 297;
  s.display = "297";
  s.litKnob = 2;
  EXPECT_EQ(DisplayShown(s, true), std::string("297") + texts::kDisplayUsedMark + "128");
  EXPECT_EQ(DisplayShown(s, false), "297");  // another engine's rules are its own
  s.litKnob = 0;  // after a Record: the display keeps its text
  EXPECT_EQ(DisplayShown(s, true), "297");
  s.litKnob = 1;
  s.display = "256";
  EXPECT_EQ(DisplayShown(s, true), "256");
  s.litKnob = 2;
  s.display = "hello";  // a preset's own display text stays as it is
  EXPECT_EQ(DisplayShown(s, true), "hello");
  s.display = "128";
  s.knobs[1].value = 128;
  EXPECT_EQ(DisplayShown(s, true), "128");
  s.knobs[0].value = 1024;
  s.knobs[1].value = 0;  // raised to 64
  s.display = "0";
  EXPECT_EQ(DisplayShown(s, true), std::string("0") + texts::kDisplayUsedMark + "64");
}

// The bundled engine is the configured one however the path names it (a link to it too); any
// other program is not, nor a bundled engine that start-up did not find.
TEST(EngineValues, TheBundledEngineIsKnownByItsFile) {
  const std::string dir = ::testing::TempDir() + "engine-values-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string engine = dir + "/vocoder", other = dir + "/other", link = dir + "/link";
  for (const std::string& f : {engine, other}) std::fclose(std::fopen(f.c_str(), "w"));
  ASSERT_EQ(symlink(engine.c_str(), link.c_str()), 0);
  struct Row {
    std::string configured, bundled;
    bool expected;
  };
  const Row rows[] = {{engine, engine, true},         {link, engine, true},
                      {dir + "/./vocoder", engine, true}, {other, engine, false},
                      {engine, "", false},            {"/opt/x/vocoder", "/opt/x/vocoder", true},
                      {dir + "/gone", engine, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.configured + " / " + r.bundled);
    SetupState setup;
    setup.enginePath = r.configured;
    setup.bundledEngine = r.bundled;
    EXPECT_EQ(BundledEngineConfigured(setup), r.expected);
  }
  for (const std::string& f : {engine, other, link}) std::remove(f.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace orvane
