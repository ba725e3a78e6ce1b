#include "core/runs.h"

#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/support/fake_platform.h"

namespace orvane {
namespace {

using Argv = std::vector<std::string>;

struct Panel {
  PanelState s;
  SetupState setup;
  FakePlatform p;
  Panel() {
    Form1_Load(s);
    s.TempWav = MakeTempWav("/w");
    setup.VOC = "/opt/v/vocoder";
  }
  void Sources(std::string mod, std::string car) {
    s.Modulator = std::move(mod);
    s.Carrier = std::move(car);
  }
};

TEST(CmdLine, TextAndArgv) {
  struct Row {
    const char* name;
    std::string voc, mod, car;
    Int16 length, overlap, bands;
    std::string text;
    Argv argv;
  };
  const Row rows[] = {
      {"defaults",
       "/V/vocoder",
       "/a.wav",
       "/b.wav",
       1024,
       124,
       32,
       "/V/vocoder \"/a.wav\" \"/b.wav\" 1024 124 32 \"/w/vocoder.tmp\"",
       {"/V/vocoder", "/a.wav", "/b.wav", "1024", "124", "32", "/w/vocoder.tmp"}},
      {"negative length follows the quote directly",
       "/V/vocoder",
       "/a.wav",
       "/b.wav",
       -5,
       0,
       1,
       "/V/vocoder \"/a.wav\" \"/b.wav\"-5 0 1 \"/w/vocoder.tmp\"",
       {"/V/vocoder", "/a.wav", "/b.wav", "-5", "0", "1", "/w/vocoder.tmp"}},
      {"engine path with blanks stays unquoted",
       "/my tools/vo coder",
       "/x y.wav",
       "/c,d.wav",
       256,
       512,
       128,
       "/my tools/vo coder \"/x y.wav\" \"/c,d.wav\" 256 512 128 \"/w/vocoder.tmp\"",
       {"/my tools/vo coder", "/x y.wav", "/c,d.wav", "256", "512", "128", "/w/vocoder.tmp"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    PanelState s;
    s.Modulator = r.mod;
    s.Carrier = r.car;
    s.ChunkLength = r.length;
    s.ChunkOverlap = r.overlap;
    s.BandCount = r.bands;
    EXPECT_EQ(BuildCmdLine(s, r.voc, "/w/vocoder.tmp"), r.text);
    EXPECT_EQ(BuildArgv(s, r.voc, "/w/vocoder.tmp"), r.argv);
  }
}

TEST(CmdLine, NumberText) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(32767), " 32767");
  EXPECT_EQ(NumberText(-32768), "-32768");
}

// A source path is one argument whatever it holds.
TEST(CmdLine, HostileSourcePathIsOneArgument) {
  PanelState s;
  Form1_Load(s);
  s.Modulator = "/tmp/a\"; touch PWNED; \"$(id)\n.wav";
  s.Carrier = "/c.wav";
  const Argv argv = BuildArgv(s, "/v", "/o.wav");
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(argv[1], s.Modulator);
}

TEST(Record, ReportsMissingSourcesModulatorFirst) {
  struct Row {
    const char* mod;
    const char* car;
    const char* message;
  };
  const Row rows[] = {
      {"", "", texts::kNoModulator},
      {"", "/c.wav", texts::kNoModulator},
      {"/m.wav", "", texts::kNoCarrier},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.mod) + "|" + r.car);
    for (int op = 0; op < 2; ++op) {
      Panel t;
      t.Sources(r.mod, r.car);
      const bool started = op == 0 ? Record(t.s, t.setup, t.p) : WavOut(t.s, t.setup, t.p);
      EXPECT_FALSE(started);
      EXPECT_EQ(t.p.events, Argv{std::string("message:") + r.message});  // before any dialog
      EXPECT_EQ(t.s.Recorded, kFalse);
      EXPECT_EQ(t.s.LitKnob, 1);
    }
  }
}

TEST(Record, LaunchesIntoPreviewAndMarksRecorded) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  EXPECT_TRUE(Record(t.s, t.setup, t.p));
  EXPECT_EQ(t.s.Recorded, kTrue);
  EXPECT_EQ(t.s.LitKnob, 0);
  ASSERT_EQ(t.p.launches.size(), 1u);
  EXPECT_EQ(t.p.launches[0].argv,
            (Argv{"/opt/v/vocoder", "/m.wav", "/c.wav", "1024", "124", "32", "/w/vocoder.tmp"}));
  EXPECT_EQ(t.s.CmdLine, "/opt/v/vocoder \"/m.wav\" \"/c.wav\" 1024 124 32 \"/w/vocoder.tmp\"");
  EXPECT_TRUE(t.p.messages.empty());

  // A second Record starts a second engine on the same preview.
  EXPECT_TRUE(Record(t.s, t.setup, t.p));
  EXPECT_EQ(t.p.launches.size(), 2u);
  EXPECT_EQ(t.p.launches[1].argv.back(), "/w/vocoder.tmp");
}

TEST(WavOut, CancelledChangesNothing) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  EXPECT_FALSE(WavOut(t.s, t.setup, t.p));
  ASSERT_EQ(t.p.dialogs.size(), 1u);
  EXPECT_TRUE(t.p.dialogs[0].save);
  EXPECT_EQ(t.p.dialogs[0].filter, texts::kWavOutFilter);
  EXPECT_EQ(t.p.dialogs[0].defaultSuffix, "wav");
  EXPECT_EQ(t.s.Recorded, kFalse);
  EXPECT_EQ(t.s.LitKnob, 1);
  EXPECT_TRUE(t.s.CmdLine.empty());
  EXPECT_TRUE(t.p.launches.empty());
  EXPECT_TRUE(t.p.messages.empty());
}

TEST(WavOut, RendersIntoChosenFileAndAllowsPlay) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  t.p.dialogAnswers = {"/out/final.wav"};
  EXPECT_TRUE(WavOut(t.s, t.setup, t.p));
  EXPECT_EQ(t.s.Recorded, kTrue);
  EXPECT_EQ(t.s.LitKnob, 0);
  ASSERT_EQ(t.p.launches.size(), 1u);
  EXPECT_EQ(t.p.launches[0].argv.back(), "/out/final.wav");
  // Play plays the preview file, not the Wav Out file.
  EXPECT_TRUE(Play(t.s, t.p));
  EXPECT_EQ(t.p.played, Argv{"/w/vocoder.tmp"});
}

TEST(Play, RefusedUntilRecorded) {
  Panel t;
  EXPECT_FALSE(Play(t.s, t.p));
  EXPECT_EQ(t.p.messages, Argv{texts::kNotRecorded});
  EXPECT_TRUE(t.p.played.empty());
  t.Sources("/m.wav", "/c.wav");
  Record(t.s, t.setup, t.p);
  EXPECT_TRUE(Play(t.s, t.p));
  EXPECT_EQ(t.p.played, Argv{"/w/vocoder.tmp"});
}

TEST(Record, EngineThatCannotStartIsReported) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  t.s.Recorded = kTrue;
  t.p.launchError = "No such file or directory";
  EXPECT_FALSE(Record(t.s, t.setup, t.p));
  EXPECT_EQ(t.p.messages, Argv{"The engine could not be started: No such file or directory"});
  EXPECT_EQ(t.s.Recorded, kFalse);
}

TEST(Record, FailingEngineIsNoticed) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  ASSERT_TRUE(Record(t.s, t.setup, t.p));
  t.p.FinishLaunch(0, 1, "vocoder: /m.wav: File contains data in an unknown format.");
  EXPECT_EQ(t.p.messages,
            Argv{"The engine failed: vocoder: /m.wav: File contains data in an unknown format."});
  EXPECT_EQ(t.s.Recorded, kFalse);
  EXPECT_FALSE(Play(t.s, t.p));
  EXPECT_EQ(t.p.messages.back(), texts::kNotRecorded);
}

TEST(Record, SuccessfulEndChangesNothingAndOlderFailureKeepsNewerRecording) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  ASSERT_TRUE(Record(t.s, t.setup, t.p));
  ASSERT_TRUE(Record(t.s, t.setup, t.p));
  t.p.FinishLaunch(1, 0);
  EXPECT_TRUE(t.p.messages.empty());
  EXPECT_EQ(t.s.Recorded, kTrue);
  // The first run fails after the second one finished: still reported, but the preview
  // belongs to the newer run.
  t.p.FinishLaunch(0, 3);
  EXPECT_EQ(t.p.messages, Argv{"The engine failed: exit status 3"});
  EXPECT_EQ(t.s.Recorded, kTrue);
}

}  // namespace
}  // namespace orvane
