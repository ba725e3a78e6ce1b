// The real player. Without an audio output (main points PULSE_SERVER at no server) it must
// refuse at once and say why. Under tests/platform/with-pulse.sh it plays into a private PulseAudio
// server's null sink; the script records the sink's monitor and checks the tones that this test
// lists in its plan (ORVANE_TONE_PLAN: one "frequency min_seconds max_seconds" per line).
#include "platform/player.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "files/paths.h"
#include "tests/support/scratch.h"

namespace orvane {
namespace {

// Hang guard for sounds of a second or two; generous for loaded sanitizer runs.
constexpr int kWaitMs = 30'000;
constexpr double kPi = 3.14159265358979323846;

struct Tone {
  int format;  // libsndfile's SF_FORMAT_...
  int rate;
  int channels;
  double hz;  // a multiple of 20 Hz: whole cycles in the checker's 50 ms windows
  double seconds;
};

// A sine tone at half of full scale, in every channel.
void WriteTone(const std::string& path, const Tone& t) {
  SF_INFO info{};
  info.samplerate = t.rate;
  info.channels = t.channels;
  info.format = t.format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  const auto frames = static_cast<sf_count_t>(t.seconds * t.rate);
  std::vector<float> samples(static_cast<size_t>(frames * t.channels));
  for (sf_count_t i = 0; i < frames; ++i) {
    const float v = static_cast<float>(0.5 * std::sin(2 * kPi * t.hz * i / t.rate));
    for (int c = 0; c < t.channels; ++c) samples[static_cast<size_t>(i * t.channels + c)] = v;
  }
  ASSERT_EQ(sf_writef_float(f, samples.data(), frames), frames);
  sf_close(f);
}

using support::ReadBytes;

// Runs the event loop (a real one: the sink is fed from its timers) until done() holds or
// timeoutMs has passed; returns done().
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  QEventLoop loop;
  QTimer poll, deadline;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(10);
  deadline.setSingleShot(true);
  deadline.start(timeoutMs);
  if (!done()) loop.exec();
  return done();
}

void RunFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  RunUntil([&] { return clock.hasExpired(ms); }, ms + 1000);
}

bool AudioExpected() { return std::getenv("ORVANE_EXPECT_AUDIO") != nullptr; }

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
  std::string Path(const std::string& name) const {
    return tmp_.filePath(name.c_str()).toStdString();
  }
  QTemporaryDir tmp_;
  Player player_;
};

// Files libsndfile does not take for sound: refused at once, without an event loop turn.
TEST_F(PlayerTest, RefusesWhatIsNotSoundSayingWhyAndNeverWaitsOnAPipe) {
  const std::string wav = Path("good.wav");
  WriteTone(wav, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 440, 0.5});
  const std::string good = ReadBytes(wav);
  std::ofstream(Path("empty.wav"));
  std::ofstream(Path("text.wav")) << "RIFF? no, just a line of text\n";
  std::ofstream(Path("cut-in-header.wav"), std::ios::binary) << good.substr(0, 30);
  std::ofstream(Path("no-data.wav"), std::ios::binary) << good.substr(0, 44);
  std::string noise(4096, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3);
  std::ofstream(Path("noise.wav"), std::ios::binary) << noise;
  mkdir(Path("folder.wav").c_str(), 0755);
  ASSERT_EQ(mkfifo(Path("pipe.wav").c_str(), 0644), 0);

  // A player that waited on the pipe for a writer would hold the window: a writer comes along
  // after a while, so that such a fault fails the test instead of hanging it.
  std::atomic<bool> done = false, unblocked = false;
  std::thread writer([&] {
    for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fd = open(Path("pipe.wav").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      unblocked = true;
      close(fd);
    }
  });
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"missing.wav", texts::kSoundFileMissing},  {"empty.wav", texts::kSoundFileNoSound},
      {"text.wav", texts::kSoundFileNoSound},     {"cut-in-header.wav", texts::kSoundFileNoSound},
      {"no-data.wav", texts::kSoundFileNoSound},  {"noise.wav", texts::kSoundFileNoSound},
      {"folder.wav", texts::kSoundFileNotRegular}, {"pipe.wav", texts::kSoundFileNotRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ended = 0;  // told once, before Play returns
    const Status played = player_.Play(Path(c.name), [&ended](const Status&) { ++ended; });
    EXPECT_EQ(played.reason(), files::ShownPath(c.name) + std::string(c.why));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(player_.Playing());
  }
  done = true;
  writer.join();
  EXPECT_FALSE(unblocked) << "Play waited on the named pipe until a writer came";
}

// The sound output is reached on the player's thread: Play returns at once, and the sound's end
// says why nothing plays, on the event loop.
TEST_F(PlayerTest, WithoutAnAudioOutputTheSoundsEndSaysWhy) {
  if (AudioExpected()) GTEST_SKIP() << "an audio output is there";
  const std::string wav = Path("tone.wav");
  WriteTone(wav, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 440, 0.5});
  std::vector<std::string> ends;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(player_.Play(wav, [&ends](const Status& why) { ends.push_back(why.reason()); })
                    .ok());
    ASSERT_TRUE(RunUntil([&] { return !player_.Playing(); }, kWaitMs));
    EXPECT_EQ(ends.size(), static_cast<size_t>(i + 1));
  }
  RunFor(100);  // nothing is pending that could misbehave later
  EXPECT_FALSE(player_.Playing());
  const std::string why = std::string(texts::kSoundNotPlayed) + texts::kSoundNoOutput;
  EXPECT_EQ(ends, (std::vector<std::string>{why, why}));
}

// What the recording must show, written for with-pulse.sh's checker.
class Plan {
 public:
  Plan() {
    const char* path = std::getenv("ORVANE_TONE_PLAN");
    if (path) out_.open(path);
  }
  bool open() const { return out_.is_open(); }
  void Expect(double hz, double minSeconds, double maxSeconds) {
    out_ << hz << ' ' << minSeconds << ' ' << maxSeconds << '\n';
    out_.flush();
  }
  // No silent 10 ms window from the first of `from` to the last of `to`.
  void Gapless(double from, double to) {
    out_ << "gapless " << from << ' ' << to << '\n';
    out_.flush();
  }

 private:
  std::ofstream out_;
};

class PlayerOnAudioTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    if (!AudioExpected()) GTEST_SKIP() << "run by with-pulse.sh";
    ASSERT_TRUE(plan_.open()) << "ORVANE_TONE_PLAN is not set";
  }
  // Plays a file to its end.
  void PlayThrough(const std::string& path) {
    int ended = 0;  // told once, when it has played out
    const Status played = player_.Play(path, [&ended](const Status&) { ++ended; });
    ASSERT_TRUE(played.ok()) << path << ": " << played.reason();
    ASSERT_TRUE(player_.Playing()) << path;
    EXPECT_EQ(ended, 0);
    ASSERT_TRUE(RunUntil([&] { return ended > 0; }, kWaitMs)) << path;
    EXPECT_FALSE(player_.Playing());
    RunFor(50);
    EXPECT_EQ(ended, 1) << path;
  }
  Plan plan_;
};

// One test for all: the recording is one stretch of time, and each tone in it is told apart
// by its frequency.
TEST_F(PlayerOnAudioTest, PlaysEveryKindOfWavReadAfreshAndReplacesTheSoundPlaying) {
  const Tone kinds[] = {
      {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 440, 0.6},
      {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, 660, 0.6},
      {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2, 880, 0.6},
      {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 96000, 2, 1000, 0.6},
      {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 44100, 1, 1200, 0.6},
  };
  int n = 0;
  for (const Tone& t : kinds) {
    const std::string path = Path("kind" + std::to_string(n++) + ".wav");
    WriteTone(path, t);
    PlayThrough(path);
    plan_.Expect(t.hz, 0.4, 0.9);
  }

  // The same name, new contents: the new sound is heard, not a copy of the old one.
  const std::string preview = Path("vocoder.tmp");
  WriteTone(preview, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1400, 0.6});
  PlayThrough(preview);
  WriteTone(preview, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1600, 0.6});
  PlayThrough(preview);
  plan_.Expect(1400, 0.4, 0.9);
  plan_.Expect(1600, 0.4, 0.9);

  // A long sound, cut short by the next Play.
  const std::string longSound = Path("long.wav");
  WriteTone(longSound, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 300, 6.0});
  const std::string next = Path("next.wav");
  WriteTone(next, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1800, 0.6});
  bool longEnded = false;
  ASSERT_TRUE(player_.Play(longSound, [&longEnded](const Status&) { longEnded = true; }).ok());
  ASSERT_TRUE(player_.Playing());
  RunFor(600);
  EXPECT_FALSE(longEnded);
  PlayThrough(next);
  EXPECT_TRUE(longEnded);
  plan_.Expect(300, 0.2, 2.5);
  plan_.Expect(1800, 0.4, 0.9);

  // A file that is not sound also ends the sound playing (and says why it plays nothing).
  const std::string notSound = Path("notes.txt");
  std::ofstream(notSound) << "not a sound\n";
  WriteTone(longSound, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 2000, 6.0});
  ASSERT_TRUE(player_.Play(longSound).ok());
  ASSERT_TRUE(player_.Playing());
  RunFor(600);
  EXPECT_EQ(player_.Play(notSound).reason(), files::ShownPath("notes.txt") + texts::kSoundFileNoSound);
  EXPECT_FALSE(player_.Playing());
  plan_.Expect(2000, 0.2, 2.5);

  // Stopped: told at once.
  longEnded = false;
  WriteTone(longSound, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 2200, 6.0});
  ASSERT_TRUE(player_.Play(longSound, [&longEnded](const Status&) { longEnded = true; }).ok());
  ASSERT_TRUE(player_.Playing());
  RunFor(600);
  player_.Stop();
  EXPECT_TRUE(longEnded);
  EXPECT_FALSE(player_.Playing());
  plan_.Expect(2200, 0.2, 2.5);
}

// A new render takes over where the sound is (1.2 s of A, then B from its second 1.2 to its
// end: no restart) without a silent 10 ms window, and a looped sound plays on through its
// seams. Registered on its own under with-pulse.sh, with a recording of its own.
TEST_F(PlayerOnAudioTest, ASwitchKeepsThePositionAndALoopPlaysOn) {
  const std::string a = Path("a.wav"), b = Path("b.wav"), loop = Path("loop.wav");
  WriteTone(a, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 600, 3.0});
  WriteTone(b, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1000, 3.0});
  WriteTone(loop, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1400, 0.5});
  int ended = 0;
  QElapsedTimer clock;
  ASSERT_TRUE(player_.Play(a, [&ended](const Status&) { ++ended; }).ok());
  clock.start();
  RunFor(1200);
  const PlayingSound before = player_.Now();
  EXPECT_EQ(before.path, a);
  EXPECT_NEAR(before.seconds, clock.elapsed() / 1000.0, 0.3);
  ASSERT_TRUE(player_.Switch(b));
  EXPECT_EQ(player_.Now().path, b);
  EXPECT_NEAR(player_.Now().seconds, before.seconds, 0.05);
  ASSERT_TRUE(RunUntil([&] { return ended > 0; }, kWaitMs));
  EXPECT_EQ(ended, 1);  // one sound, told once
  // It ended where A would have: three seconds after the start, and the sink's tail.
  EXPECT_NEAR(clock.elapsed() / 1000.0, 3.3, 0.5);
  plan_.Expect(600, 0.9, 1.6);
  plan_.Expect(1000, 1.3, 2.2);
  plan_.Gapless(600, 1000);

  ended = 0;
  ASSERT_TRUE(player_.Play(loop, [&ended](const Status&) { ++ended; }).ok());
  player_.Loop(true);
  RunFor(1600);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(player_.Playing());
  EXPECT_FALSE(player_.Switch(Path("missing.wav")));  // refused: the loop goes on
  player_.Stop();
  EXPECT_EQ(ended, 1);
  plan_.Expect(1400, 1.3, 2.0);
  plan_.Gapless(1400, 1400);
}

// Ends the test program, saying so, when the test's thread has not finished within `seconds`:
// a player that went round without end on the caller's thread would hang the test instead.
class Watchdog {
 public:
  Watchdog(const char* what, int seconds)
      : thread_([this, what, seconds] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!wake_.wait_for(hold, std::chrono::seconds(seconds), [this] { return done_; })) {
            std::fprintf(stderr, "%s: the test's thread was held for %d s\n", what, seconds);
            std::fflush(nullptr);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

// The caller's thread held up (a modal dialog, a slow preset load) starves nothing: the sound
// plays on without a silent 10 ms window. Then another program cuts the looping preview short
// (to nothing, to 44 bytes): the sound stops, saying why, and the caller's thread is answered
// all along (the player once went round without end on it). Registered on its own under
// with-pulse.sh, with a recording of its own.
TEST_F(PlayerOnAudioTest, AHeldCallerStarvesNothingAndALoopCutShortStopsSayingWhy) {
  Watchdog watchdog("AHeldCallerStarvesNothingAndALoopCutShortStopsSayingWhy", 60);
  const std::string preview = Path("vocoder.tmp");
  const struct {
    off_t cutTo;
    double hz;
    int heldMs;  // how long the caller's thread is held while the sound plays
    double minSeconds, maxSeconds;
  } cases[] = {{0, 700, 600, 2.0, 3.2}, {44, 900, 0, 1.2, 2.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cutTo);
    WriteTone(preview, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, c.hz, 1.0});
    std::vector<std::string> ends;
    ASSERT_TRUE(
        player_.Play(preview, [&ends](const Status& why) { ends.push_back(why.reason()); }).ok());
    player_.Loop(true);
    RunFor(400);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.heldMs));
    RunFor(1500);  // through a seam or two
    ASSERT_TRUE(player_.Playing());
    ASSERT_EQ(truncate(preview.c_str(), c.cutTo), 0);
    ASSERT_TRUE(RunUntil([&] { return !player_.Playing(); }, kWaitMs));
    EXPECT_EQ(ends, std::vector<std::string>{texts::kSoundStopped + files::ShownPath("vocoder.tmp") +
                                             texts::kSoundFileCutShort});
    plan_.Expect(c.hz, c.minSeconds, c.maxSeconds);
    plan_.Gapless(c.hz, c.hz);
    RunFor(300);
  }
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // Unless with-pulse.sh provides one, there is no audio output, whatever the machine has.
  if (!orvane::AudioExpected()) setenv("PULSE_SERVER", "unix:/nonexistent/orvane-no-server", 1);
  QCoreApplication app(argc, argv);
  const int status = RUN_ALL_TESTS();
  // Ends the way the program ends (QtPlatform::EndProgram): at once. Qt 6.4 tears its PulseAudio
  // connection down from a static destructor while PulseAudio's thread still runs, and that
  // now and then aborts in libpulse ("Assertion '!e->dead' failed").
  std::fflush(nullptr);
  std::_Exit(status);
}
