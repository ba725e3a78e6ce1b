#include "core/runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/texts.h"
#include "files/paths.h"
#include "tests/support/fake_platform.h"

#include "tests/support/scratch.h"

namespace orvane {
namespace {

using Argv = std::vector<std::string>;

struct Panel {
  PanelState s;
  SetupState setup;
  FakePlatform p;
  Panel() {
    SetPanelDefaults(s);
    s.previewPath = PreviewPath("/w");
    setup.enginePath = "/opt/v/vocoder";
  }
  void Sources(std::string mod, std::string car) {
    s.modulatorPath = std::move(mod);
    s.carrierPath = std::move(car);
  }
};

TEST(CmdLine, Argv) {
  struct Row {
    const char* name;
    std::string engine, mod, car;
    Int16 length, overlap, bands;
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
       {"/V/vocoder", "/a.wav", "/b.wav", "1024", "124", "32", "/w/vocoder.tmp"}},
      {"a negative length",
       "/V/vocoder",
       "/a.wav",
       "/b.wav",
       -5,
       0,
       1,
       {"/V/vocoder", "/a.wav", "/b.wav", "-5", "0", "1", "/w/vocoder.tmp"}},
      {"blanks and commas stay inside their arguments",
       "/my tools/vo coder",
       "/x y.wav",
       "/c,d.wav",
       256,
       512,
       128,
       {"/my tools/vo coder", "/x y.wav", "/c,d.wav", "256", "512", "128", "/w/vocoder.tmp"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    PanelState s;
    s.modulatorPath = r.mod;
    s.carrierPath = r.car;
    s.knobs[0].value = r.length;
    s.knobs[1].value = r.overlap;
    s.knobs[2].value = r.bands;
    EXPECT_EQ(BuildArgv(s, r.engine, "/w/vocoder.tmp"), r.argv);
  }
}

// A source path is one argument whatever it holds.
TEST(CmdLine, HostileSourcePathIsOneArgument) {
  PanelState s;
  SetPanelDefaults(s);
  s.modulatorPath = "/tmp/a\"; touch PWNED; \"$(id)\n.wav";
  s.carrierPath = "/c.wav";
  const Argv argv = BuildArgv(s, "/v", "/o.wav");
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(argv[1], s.modulatorPath);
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
      EXPECT_FALSE(t.s.recorded);
      EXPECT_EQ(t.s.litKnob, 1);
    }
  }
}

TEST(Record, LaunchesIntoPreviewAndMarksRecorded) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  EXPECT_TRUE(Record(t.s, t.setup, t.p));
  EXPECT_TRUE(t.s.recorded);
  EXPECT_EQ(t.s.litKnob, 0);
  ASSERT_EQ(t.p.launches.size(), 1u);
  EXPECT_EQ(t.p.launches[0].argv,
            (Argv{"/opt/v/vocoder", "/m.wav", "/c.wav", "1024", "124", "32", "/w/vocoder.tmp"}));
  EXPECT_TRUE(t.p.messages.empty());

  // A second Record starts a second engine on the same preview, once the first is stopped.
  EXPECT_TRUE(Record(t.s, t.setup, t.p));
  EXPECT_EQ(t.p.launches.size(), 2u);
  EXPECT_EQ(t.p.launches[1].argv.back(), "/w/vocoder.tmp");
  EXPECT_EQ(t.p.events, (Argv{"launch:/opt/v/vocoder", "stop:0", "launch:/opt/v/vocoder"}));
}

// The dialog is titled for what it does and suggests a name made from the modulator's.
// The filter's descriptions, as the dialog's list of kinds shows them.
std::string NameFiltersText(const std::string& filter) {
  std::string out;
  bool description = true;
  size_t from = 0;
  for (size_t bar = filter.find('|'); from <= filter.size();
       from = bar + 1, bar = filter.find('|', from), description = !description) {
    if (description) out += (out.empty() ? "" : "|") + filter.substr(from, bar - from);
    if (bar == std::string::npos) break;
  }
  return out;
}

TEST(WavOut, CancelledChangesNothing) {
  Panel t;
  t.Sources("/voices/take 2.flac", "/c.wav");
  EXPECT_FALSE(WavOut(t.s, t.setup, t.p));
  ASSERT_EQ(t.p.dialogs.size(), 1u);
  EXPECT_TRUE(t.p.dialogs[0].save);
  EXPECT_EQ(t.p.dialogs[0].filter, texts::kWavOutFilter);
  EXPECT_EQ(t.p.dialogs[0].defaultSuffix, "wav");
  EXPECT_EQ(t.p.dialogs[0].title, "Render to File");
  EXPECT_EQ(t.p.dialogs[0].suggestedName, "take 2-vocoded.wav");
  EXPECT_EQ(NameFiltersText(texts::kWavOutFilter),
            "WAV (*.wav)|FLAC (*.flac)|Ogg Vorbis (*.ogg)|Opus (*.opus)|AIFF (*.aiff;*.aif)");
  EXPECT_FALSE(t.s.recorded);
  EXPECT_EQ(t.s.litKnob, 1);
  EXPECT_TRUE(t.p.launches.empty());
  EXPECT_TRUE(t.p.messages.empty());
}

TEST(WavOut, RendersIntoChosenFileAndAllowsPlay) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  t.p.dialogAnswers = {"/out/final.wav"};
  EXPECT_TRUE(WavOut(t.s, t.setup, t.p));
  EXPECT_TRUE(t.s.recorded);
  EXPECT_EQ(t.s.litKnob, 0);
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
  t.p.FinishLaunch(0, 0);
  EXPECT_TRUE(Play(t.s, t.p));
  EXPECT_EQ(t.p.played, Argv{"/w/vocoder.tmp"});
}

TEST(Record, EngineThatCannotStartIsReported) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  t.s.recorded = true;
  t.p.launchError = "No such file or directory";
  EXPECT_FALSE(Record(t.s, t.setup, t.p));
  EXPECT_EQ(t.p.messages, Argv{"The engine could not be started: No such file or directory"});
  EXPECT_FALSE(t.s.recorded);
}

// A failure the user can mend is said in the user's words, naming the slot and the file the run
// was given (the slot may hold another file by then); any other in the engine's.
TEST(Record, FailingEngineIsNoticed) {
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"vocoder: /m.wav: File contains data in an unknown format.",
       "The modulator m.wav is not a sound file the engine can read."},
      {"vocoder: /c.wav: System error : No such file or directory",
       "The carrier c.wav cannot be found."},
      {"vocoder: out of memory", "The engine failed: vocoder: out of memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Panel t;
    t.Sources("/m.wav", "/c.wav");
    ASSERT_TRUE(Record(t.s, t.setup, t.p));
    t.Sources("/other.wav", "/other-carrier.wav");
    t.p.FinishLaunch(0, 1, c.line);
    EXPECT_EQ(support::Unisolated(t.p.messages), Argv{c.message});
    EXPECT_FALSE(t.s.recorded);
    EXPECT_FALSE(Play(t.s, t.p));
    EXPECT_EQ(t.p.messages.back(), texts::kNotRecorded);
  }
}

TEST(Record, SuccessfulEndChangesNothingAndOlderFailureKeepsNewerRecording) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  t.p.dialogAnswers = {"/out/final.wav"};
  ASSERT_TRUE(WavOut(t.s, t.setup, t.p));
  ASSERT_TRUE(Record(t.s, t.setup, t.p));
  t.p.FinishLaunch(1, 0);
  EXPECT_TRUE(t.p.messages.empty());
  EXPECT_TRUE(t.s.recorded);
  // The Wav Out, into a file of its own and so not stopped, fails after the Record finished:
  // still reported, but the preview belongs to the newer run.
  EXPECT_FALSE(t.p.launches[0].stopped);
  t.p.FinishLaunch(0, 3);
  EXPECT_EQ(t.p.messages, Argv{"The engine failed: exit status 3"});
  EXPECT_TRUE(t.s.recorded);
}

// The engine as the preview sees it: a run that is not stopped writes the preview when it ends.
struct PreviewEngine {
  Panel& t;
  int preview = -1;  // which launch's result the preview holds
  void End(size_t i, int status = 0) {
    if (!t.p.launches.at(i).stopped && status == 0) preview = static_cast<int>(i);
    t.p.FinishLaunch(i, status);
  }
};

TEST(Record, TheLatestRecordWinsWhateverOrderTheRunsEnd) {
  const std::vector<size_t> orders[] = {
      {5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5}, {2, 5, 0, 4, 1, 3}, {4, 3, 2, 1, 0, 5}};
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    Panel t;
    PreviewEngine engine{t};
    t.Sources("/m.wav", "/c.wav");
    for (Int16 i = 0; i < 6; ++i) {
      t.s.knobs[2].value = static_cast<Int16>(10 + i);
      ASSERT_TRUE(Record(t.s, t.setup, t.p));
    }
    for (size_t i : order) engine.End(i);
    EXPECT_EQ(engine.preview, 5);
    EXPECT_EQ(t.p.launches[5].argv[5], "15");
    // Each run was stopped before the next one started.
    Argv expected;
    for (int i = 0; i < 6; ++i) {
      if (i > 0) expected.push_back("stop:" + std::to_string(i - 1));
      expected.push_back("launch:/opt/v/vocoder");
    }
    EXPECT_EQ(t.p.events, expected);
    EXPECT_TRUE(t.p.messages.empty());
    EXPECT_TRUE(t.s.rendering.empty());
    EXPECT_TRUE(t.s.recorded);
  }
}

TEST(Record, AWavOutIntoAnotherFileIsNotStopped) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  t.p.dialogAnswers = {"/out/a.wav", "/out/a.wav"};
  ASSERT_TRUE(WavOut(t.s, t.setup, t.p));
  ASSERT_TRUE(Record(t.s, t.setup, t.p));
  EXPECT_FALSE(t.p.launches[0].stopped);
  // A second Wav Out into the same file makes the first one's result stale.
  ASSERT_TRUE(WavOut(t.s, t.setup, t.p));
  EXPECT_TRUE(t.p.launches[0].stopped);
  EXPECT_FALSE(t.p.launches[1].stopped);
}

// Play while the preview is still being rendered plays it the moment the render is complete.
TEST(Play, WhileRenderingPlaysWhenTheRenderIsComplete) {
  struct Row {
    const char* name;
    std::function<void(Panel&, PreviewEngine&)> meanwhile;  // between Play and the end
    int status;                                             // how the render ends
    Argv played;
    Argv messages;
  };
  const Row rows[] = {
      {"complete", [](Panel&, PreviewEngine&) {}, 0, {"/w/vocoder.tmp"}, {}},
      {"failed", [](Panel&, PreviewEngine&) {}, 1, {}, {"The engine failed: exit status 1"}},
      {"a knob touched", [](Panel& t, PreviewEngine&) { t.s.recorded = false; }, 0, {}, {}},
      {"Play again",
       [](Panel& t, PreviewEngine&) { EXPECT_TRUE(Play(t.s, t.p)); },
       0,
       {"/w/vocoder.tmp"},
       {}},
      {"a Wav Out started and ended",
       [](Panel& t, PreviewEngine& e) {
         t.p.dialogAnswers = {"/out/final.wav"};
         ASSERT_TRUE(WavOut(t.s, t.setup, t.p));
         e.End(1);
       },
       0,
       {},
       {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Panel t;
    PreviewEngine engine{t};
    t.Sources("/m.wav", "/c.wav");
    ASSERT_TRUE(Record(t.s, t.setup, t.p));
    EXPECT_TRUE(Play(t.s, t.p));  // taken: the Play key lights
    r.meanwhile(t, engine);
    EXPECT_TRUE(t.p.played.empty()) << "played before the render was complete";
    engine.End(0, r.status);
    EXPECT_EQ(t.p.played, r.played);
    EXPECT_EQ(t.p.messages, r.messages);
  }
}

// Record, Play, Record: the Play waits for the newer render (no knob moved), and plays it once;
// the older render, stopped, plays nothing.
TEST(Play, ANewRecordKeepsThePlayWaitingForTheLatestRender) {
  Panel t;
  PreviewEngine engine{t};
  t.Sources("/m.wav", "/c.wav");
  ASSERT_TRUE(Record(t.s, t.setup, t.p));
  EXPECT_TRUE(Play(t.s, t.p));
  ASSERT_TRUE(Record(t.s, t.setup, t.p));
  EXPECT_NE(t.s.playWhenRendered, 0);
  engine.End(0);
  EXPECT_TRUE(t.p.played.empty());
  engine.End(1);
  EXPECT_EQ(t.p.played, Argv{"/w/vocoder.tmp"});
  EXPECT_EQ(engine.preview, 1);
  EXPECT_EQ(t.s.playWhenRendered, 0);
}

// Stopping the sound also calls off a Play that waits for the render: the render ends and
// nothing plays; the next Play plays the finished preview.
TEST(Play, StoppingTheSoundDropsThePlayWaitingForTheRender) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  ASSERT_TRUE(Record(t.s, t.setup, t.p));
  ASSERT_TRUE(Play(t.s, t.p));
  StopSound(t.s, t.p);
  EXPECT_EQ(t.s.playWhenRendered, 0);
  EXPECT_TRUE(RecordRendering(t.s));  // the render goes on
  t.p.FinishLaunch(0, 0);
  EXPECT_TRUE(t.p.played.empty());
  EXPECT_EQ(t.s.previewSound, 0);
  EXPECT_TRUE(Play(t.s, t.p));
  EXPECT_EQ(t.p.played, Argv{"/w/vocoder.tmp"});
  StopSound(t.s, t.p);  // and the sound that plays
  EXPECT_EQ(t.s.previewSound, 0);
}

TEST(Play, NoSoundOutputIsSaid) {
  for (bool waited : {false, true}) {
    SCOPED_TRACE(waited ? "after waiting for the render" : "at once");
    Panel t;
    t.p.noSoundOutput = texts::kSoundNoOutput;
    t.Sources("/m.wav", "/c.wav");
    ASSERT_TRUE(Record(t.s, t.setup, t.p));
    if (!waited) t.p.FinishLaunch(0, 0);
    EXPECT_TRUE(Play(t.s, t.p));
    if (waited) t.p.FinishLaunch(0, 0);
    EXPECT_EQ(t.p.messages, Argv{"The sound could not be played: no sound output was found"});
  }
}

// The keys show what runs: the Record key while a render into the preview runs, the socket
// while a Wav Out render runs; the panel is told of every end.
TEST(Runs, RenderingIsKnownUntilTheRunEnds) {
  Panel t;
  t.Sources("/m.wav", "/c.wav");
  int told = 0;
  auto changed = [&told] { ++told; };
  EXPECT_FALSE(RecordRendering(t.s));
  ASSERT_TRUE(Record(t.s, t.setup, t.p, changed));
  EXPECT_TRUE(RecordRendering(t.s));
  EXPECT_FALSE(WavOutRendering(t.s));
  t.p.dialogAnswers = {"/out/final.wav"};
  ASSERT_TRUE(WavOut(t.s, t.setup, t.p, changed));
  EXPECT_EQ(t.p.dialogs.at(0).kind, FileKind::Render);
  EXPECT_TRUE(WavOutRendering(t.s));

  t.p.FinishLaunch(1, 1, "vocoder: disk full");
  EXPECT_FALSE(WavOutRendering(t.s));
  EXPECT_TRUE(RecordRendering(t.s));
  EXPECT_EQ(told, 1);
  // A newer Record stops the older one, which never reports: the newer one's end counts.
  ASSERT_TRUE(Record(t.s, t.setup, t.p, changed));
  EXPECT_TRUE(RecordRendering(t.s));
  t.p.FinishLaunch(2, 0);
  EXPECT_FALSE(RecordRendering(t.s));
  EXPECT_EQ(told, 2);
}

// PreviewSound names the preview while it plays: it is over when it plays out, when it is
// stopped, when another sound replaces it, and at once when no sound output is there; a Play
// that waits for the render names its sound when the render ends.
TEST(Play, ThePreviewIsKnownToPlayUntilItIsOver) {
  Panel t;
  t.s.recorded = true;
  int told = 0;
  auto changed = [&told] { ++told; };

  ASSERT_TRUE(Play(t.s, t.p, changed));
  EXPECT_NE(t.s.previewSound, 0);
  t.p.EndSound();
  EXPECT_EQ(t.s.previewSound, 0);
  EXPECT_EQ(told, 1);

  ASSERT_TRUE(Play(t.s, t.p, changed));
  ASSERT_TRUE(Play(t.s, t.p, changed));  // replaces the first: its end changes nothing
  EXPECT_NE(t.s.previewSound, 0);
  EXPECT_EQ(told, 1);
  t.p.StopSound();
  EXPECT_EQ(t.s.previewSound, 0);
  EXPECT_EQ(told, 2);

  ASSERT_TRUE(Play(t.s, t.p, changed));
  PlayFile(t.p, "/s/voice.wav");  // a slot's sound replaces it
  EXPECT_EQ(t.s.previewSound, 0);
  EXPECT_EQ(told, 3);

  t.p.noSoundOutput = texts::kSoundNoOutput;
  ASSERT_TRUE(Play(t.s, t.p, changed));
  EXPECT_EQ(t.s.previewSound, 0);
  EXPECT_EQ(told, 4);
  t.p.noSoundOutput.clear();

  t.Sources("/m.wav", "/c.wav");
  ASSERT_TRUE(Record(t.s, t.setup, t.p, changed));
  ASSERT_TRUE(Play(t.s, t.p, changed));
  EXPECT_EQ(t.s.previewSound, 0);  // waiting for the render
  t.p.FinishLaunch(0, 0);
  EXPECT_NE(t.s.previewSound, 0);
  t.p.EndSound();
  EXPECT_EQ(t.s.previewSound, 0);
}

// A sound that stops before its end (its file cut short while it played, the output lost, an
// output that could not be reached after all) says why in the player's words, once it is over;
// a sound that plays out, is stopped or is replaced says nothing.
TEST(Play, ASoundThatStopsBeforeItsEndSaysWhy) {
  Panel t;
  t.s.recorded = true;
  const std::string why = std::string(texts::kSoundNotPlayed) + texts::kSoundNoOutput;
  ASSERT_TRUE(Play(t.s, t.p));
  t.p.EndSound(why);
  EXPECT_EQ(t.s.previewSound, 0);
  EXPECT_EQ(t.p.messages, std::vector<std::string>{why});

  t.p.messages.clear();
  int ended = 0;
  PlayFile(t.p, "/s/voice.wav", [&ended] { ++ended; });
  t.p.EndSound("The sound stopped: voice.wav was cut short while it played");
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(t.p.messages,
            std::vector<std::string>{"The sound stopped: voice.wav was cut short while it played"});

  t.p.messages.clear();
  ASSERT_TRUE(Play(t.s, t.p));
  ASSERT_TRUE(Play(t.s, t.p));
  t.p.StopSound();
  PlayFile(t.p, "/s/voice.wav");
  t.p.EndSound();
  EXPECT_EQ(t.p.messages, std::vector<std::string>{});
}

// Following the knobs: the preview plays, a knob changes (here: its value and `recorded`, as a
// turn leaves them), and FollowKnobs renders the preview again.
struct Following : Panel {
  Following() {
    Sources("/a.wav", "/b.wav");
    EXPECT_TRUE(Record(s, setup, p));
    p.FinishLaunch(0, 0);
    EXPECT_TRUE(Play(s, p));
    p.playing.seconds = 12.5;  // the sound has gone on meanwhile
    s.litKnob = kChunkOverlapKnob;
    s.display = "300";
  }
  void Turn(Int16 overlap) {
    KnobOf(s, kChunkOverlapKnob).value = overlap;
    s.recorded = false;
  }
  size_t Count(const std::string& event) const {
    return static_cast<size_t>(std::count(p.events.begin(), p.events.end(), event));
  }
};

TEST(Follow, AChangeWhilePlayingRendersAndTheSoundSwitchesWhereItIs) {
  Following f;
  f.Turn(300);
  ASSERT_TRUE(FollowKnobs(f.s, f.setup, f.p));
  ASSERT_EQ(f.p.launches.size(), 2u);
  EXPECT_EQ(f.p.launches[1].argv,
            (Argv{"/opt/v/vocoder", "/a.wav", "/b.wav", "1024", "300", "32", "/w/vocoder.tmp"}));
  // As Record: recorded; unlike Record: the lamp and the display stay as the turn left them.
  EXPECT_TRUE(f.s.recorded);
  EXPECT_EQ(f.s.litKnob, kChunkOverlapKnob);
  EXPECT_EQ(f.s.display, "300");
  EXPECT_EQ(f.Count("switch:/w/vocoder.tmp"), 0u);  // not before the render is complete
  f.p.FinishLaunch(1, 0);
  EXPECT_EQ(f.Count("switch:/w/vocoder.tmp"), 1u);
  EXPECT_NE(f.s.previewSound, 0);  // the same sound goes on
  EXPECT_EQ(f.p.played.size(), 1u);
  EXPECT_EQ(f.p.SoundPlaying().seconds, 12.5);

  // The latest run wins: a second turn stops the render still going.
  f.Turn(200);
  ASSERT_TRUE(FollowKnobs(f.s, f.setup, f.p));
  f.Turn(100);
  ASSERT_TRUE(FollowKnobs(f.s, f.setup, f.p));
  EXPECT_TRUE(f.p.launches[2].stopped);
  f.p.FinishLaunch(3, 0);
  EXPECT_EQ(f.Count("switch:/w/vocoder.tmp"), 2u);
  // A touch that changes nothing (a click) renders nothing and the preview still answers.
  f.s.recorded = false;
  EXPECT_FALSE(FollowKnobs(f.s, f.setup, f.p));
  EXPECT_EQ(f.p.launches.size(), 4u);
  EXPECT_TRUE(f.s.recorded);
}

TEST(Follow, NothingChangesWhileNothingPlaysOrWhileFollowingIsOff) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    Following f;
    if (playing) {
      SetFollowKnobs(f.s, f.p, false);
      EXPECT_EQ(f.p.settings[texts::kSettingFollowKnobs], texts::kSettingOff);
    } else {
      StopSound(f.s, f.p);
    }
    f.Turn(300);
    EXPECT_FALSE(FollowKnobs(f.s, f.setup, f.p));
    EXPECT_EQ(f.p.launches.size(), 1u);
    EXPECT_FALSE(f.s.recorded);
    EXPECT_FALSE(Play(f.s, f.p));  // the panel's rule stands
    EXPECT_EQ(f.p.messages, (std::vector<std::string>{texts::kNotRecorded}));
  }
}

TEST(Follow, ARenderThatCannotTakeOverIsPlayedAfreshAtTheSameSecond) {
  Following f;
  f.p.switchRefused = "another rate";  // a new carrier at another rate, say
  f.Turn(300);
  ASSERT_TRUE(FollowKnobs(f.s, f.setup, f.p));
  f.p.FinishLaunch(1, 0);
  EXPECT_EQ(f.p.played.size(), 2u);
  EXPECT_EQ(f.p.SoundPlaying().path, "/w/vocoder.tmp");
  EXPECT_EQ(f.p.SoundPlaying().seconds, 12.5);
  EXPECT_NE(f.s.previewSound, 0);
  // A failing render switches nothing and says why, as Record's does.
  f.Turn(200);
  ASSERT_TRUE(FollowKnobs(f.s, f.setup, f.p));
  f.p.FinishLaunch(2, 1, "vocoder: /b.wav: gone");
  EXPECT_EQ(f.p.played.size(), 2u);
  EXPECT_FALSE(f.s.recorded);
  EXPECT_EQ(f.p.messages.back(),
            std::string(texts::kEngineFailed) + "vocoder: \u2068/b.wav\u2069: gone");
}

TEST(Follow, LoopingAndFollowingAreKeptAndLoopingAppliesToThePreviewPlaying) {
  Following f;
  EXPECT_FALSE(f.p.looping);
  SetLoopPreview(f.s, f.p, true);
  EXPECT_TRUE(f.p.looping);
  EXPECT_EQ(f.p.settings[texts::kSettingLoopPreview], texts::kSettingOn);
  // A Play later loops from the start.
  StopSound(f.s, f.p);
  EXPECT_TRUE(Play(f.s, f.p));
  EXPECT_TRUE(f.p.looping);
  // A slot's sound never loops.
  f.p.PlaySound("/a.wav", {});
  EXPECT_FALSE(f.p.looping);

  PanelState fresh;
  LoadPreviewChoices(fresh, f.p);
  EXPECT_TRUE(fresh.loopPreview);
  EXPECT_TRUE(fresh.followKnobs);  // on until turned off
  SetFollowKnobs(f.s, f.p, false);
  LoadPreviewChoices(fresh, f.p);
  EXPECT_FALSE(fresh.followKnobs);
}

TEST(WavOut, ACompleteRenderIsToldWithItsLengthAndFolder) {
  Panel t;
  t.Sources("/a.wav", "/b.wav");
  t.p.dialogAnswers = {"/r/take.wav"};
  SoundPicture facts;
  facts.frames = 44100 * 4 + 8820;
  facts.rate = 44100;
  facts.channels = 2;
  t.p.pictures["/r/take.wav"] = facts;
  ASSERT_TRUE(WavOut(t.s, t.setup, t.p));
  t.p.FinishLaunch(0, 0);
  EXPECT_EQ(t.p.events.back(), "told:take.wav is written|0:04.2 long, in /r|/r/take.wav");
  // A failed one keeps its message box and is not told of as written.
  t.p.dialogAnswers = {"/r/take2.wav"};
  ASSERT_TRUE(WavOut(t.s, t.setup, t.p));
  t.p.FinishLaunch(1, 1, "vocoder: disk full");
  EXPECT_EQ(t.p.events.back(),
            std::string("message:") + texts::kEngineFailed + "vocoder: disk full");
}

// A render that went well but used a source that ends before its header says is not silent
// about it: the engine's line becomes the panel's note for a Record (its link shows the file)
// and a line of the notification for a Wav Out; a line of another kind, or about another file,
// says nothing.
TEST(Record, ASourceCutShortIsToldOnThePanel) {
  struct Case {
    const char* name;
    bool wavOut;
    std::string line;
    std::string told;  // the last event, "" for none beyond the launch
  };
  const std::string ends = " ends after 0.00 s of the 5.00 s its header gives";
  const std::string named = files::ShownPath("cut.wav") + ends;  // the name set apart
  const Case cases[] = {
      {"the carrier, Record", false, "vocoder: /s/cut.wav" + ends,
       "note:" + named + "|" + texts::kRunCutShortBody + "|/s/cut.wav"},
      {"the modulator, Record", false,
       "vocoder: /s/a.wav ends after 0.34 s of the 5.00 s its header gives",
       "note:" + files::ShownPath("a.wav") + " ends after 0.34 s of the 5.00 s its header gives|" +
           std::string(texts::kRunCutShortBody) + "|/s/a.wav"},
      {"the carrier, Wav Out", true, "vocoder: /s/cut.wav" + ends,
       "told:take.wav is written|0:05.0 long, in /r\n" + named + "|/r/take.wav"},
      {"another file", false, "vocoder: /x/other.wav ends after 0.00 s of the 5.00 s its header gives",
       ""},
      {"another line", false, "vocoder: CHUNK_OVERLAP: raised to the shortest crossfade: 0 -> 64",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel t;
    t.Sources("/s/a.wav", "/s/cut.wav");
    SoundPicture facts;
    facts.frames = 44100 * 5;
    facts.rate = 44100;
    facts.channels = 1;
    t.p.pictures["/r/take.wav"] = facts;
    t.p.dialogAnswers = {"/r/take.wav"};
    ASSERT_TRUE(c.wavOut ? WavOut(t.s, t.setup, t.p) : Record(t.s, t.setup, t.p));
    const size_t before = t.p.events.size();
    t.p.FinishLaunch(0, 0, c.line);
    if (c.told.empty()) {
      EXPECT_EQ(t.p.events.size(), before);
    } else {
      ASSERT_GT(t.p.events.size(), before);
      EXPECT_EQ(t.p.events.back(), c.told);
    }
  }
}

// A file name that holds a right-to-left override (U+202E) is shown as an isolate (U+2068 ...
// U+2069): the override turns the name around, never the words after it.
TEST(Record, AFileNameIsShownApartFromTheWordsAroundIt) {
  const std::string modulator = "/x/\u202Evaw.eciov";
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"vocoder: " + modulator + ": odd words", std::string(texts::kEngineFailed) +
                                                    "vocoder: \u2068" + modulator +
                                                    "\u2069: odd words"},
      {"vocoder: " + modulator + ": No such file or directory",
       "The modulator \u2068\u202Evaw.eciov\u2069 cannot be found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Panel t;
    t.Sources(modulator, "/c.wav");
    ASSERT_TRUE(Record(t.s, t.setup, t.p));
    t.p.FinishLaunch(0, 1, c.line);
    EXPECT_EQ(t.p.messages, Argv{c.message});
  }
}

}  // namespace
}  // namespace orvane
