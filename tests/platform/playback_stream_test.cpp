// The player's stream: a switch to a new render at the position reached, crossfading; a loop
// that crossfades its end into its start; switches it must refuse.
#include "platform/playback_stream.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "core/texts.h"
#include "files/paths.h"

namespace orvane {
namespace {

constexpr int kRate = 8000;
const long long kFade = std::llround(PlaybackStream::kCrossfadeSeconds * kRate);

// `frames` frames of `channels` channels, frame i holding value(i) in every channel.
std::string Write(const QTemporaryDir& dir, const char* name, long long frames,
                  const std::function<float(long long)>& value, int channels = 1,
                  int rate = kRate) {
  const std::string path = dir.filePath(name).toStdString();
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr);
  std::vector<float> samples;
  for (long long i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) samples.push_back(value(i));
  EXPECT_EQ(sf_writef_float(f, samples.data(), frames), frames);
  sf_close(f);
  return path;
}

std::vector<float> ReadAll(PlaybackStream& s, long long frames, long long block = 160) {
  std::vector<float> out;
  std::vector<float> buffer(static_cast<size_t>(block * s.Channels()));
  while (static_cast<long long>(out.size()) < frames * s.Channels()) {
    const long long got = s.Read(
        buffer.data(), std::min(block, frames - static_cast<long long>(out.size()) / s.Channels()));
    if (got == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got * s.Channels());
  }
  return out;
}

float Ramp(long long i) { return static_cast<float>(i) / 100'000; }

class PlaybackStreamTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
};

// The same render again: switching to it changes nothing that can be heard (the positions meet
// exactly); another render comes in smoothly, and the stream goes on from the same position.
TEST_F(PlaybackStreamTest, ASwitchKeepsThePositionAndLeavesNoGap) {
  const std::string first = Write(dir_, "first.wav", 40'000, Ramp);
  const std::string same = Write(dir_, "same.wav", 40'000, Ramp);
  const std::string other = Write(dir_, "other.wav", 40'000, [](long long i) { return -Ramp(i); });
  auto s = PlaybackStream::Open(first);
  ASSERT_TRUE(s);
  std::vector<float> heard = ReadAll(*s, 1000);
  EXPECT_EQ(s->Position(), 1000);
  ASSERT_TRUE(s->SwitchTo(same));
  std::vector<float> more = ReadAll(*s, 2000);
  heard.insert(heard.end(), more.begin(), more.end());
  ASSERT_EQ(heard.size(), 3000u);
  for (long long i = 0; i < 3000; ++i)
    ASSERT_NEAR(heard[static_cast<size_t>(i)], Ramp(i), 1e-6) << i;
  EXPECT_EQ(s->Position(), 3000);

  ASSERT_TRUE(s->SwitchTo(other));
  more = ReadAll(*s, 1000);
  ASSERT_EQ(more.size(), 1000u);
  EXPECT_EQ(s->Position(), 4000);
  // From +0.03 to -0.03 over the crossfade: no step larger than the fade's steepest slope.
  float previous = heard.back();
  for (size_t i = 0; i < more.size(); ++i) {
    EXPECT_LT(std::abs(more[i] - previous), 0.06 * 2.0 / kFade) << i;
    previous = more[i];
  }
  for (long long i = kFade; i < 1000; ++i)
    ASSERT_NEAR(more[static_cast<size_t>(i)], -Ramp(3000 + i), 1e-6) << i;
}

TEST_F(PlaybackStreamTest, ASwitchThatCannotBeMadeChangesNothing) {
  const std::string first = Write(dir_, "first.wav", 20'000, Ramp);
  const std::string stereo = Write(dir_, "stereo.wav", 20'000, Ramp, 2);
  const std::string faster = Write(dir_, "faster.wav", 20'000, Ramp, 1, 16'000);
  auto s = PlaybackStream::Open(first, 500);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Position(), 500);
  for (const std::string& path : {stereo, faster, dir_.filePath("missing.wav").toStdString()}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(s->SwitchTo(path));
  }
  const std::vector<float> heard = ReadAll(*s, 100);
  ASSERT_EQ(heard.size(), 100u);
  EXPECT_NEAR(heard[0], Ramp(500), 1e-6);
  EXPECT_FALSE(PlaybackStream::Open(dir_.filePath("missing.wav").toStdString()));
}

// A second of sound at 0.5, looped: its seam crossfades the end into the start (never a gap),
// the position starts again, and turning the loop off lets the sound end.
TEST_F(PlaybackStreamTest, ALoopCrossfadesItsEndIntoItsStart) {
  const std::string tone = Write(dir_, "tone.wav", kRate, [](long long) { return 0.5f; });
  auto s = PlaybackStream::Open(tone);
  ASSERT_TRUE(s);
  s->SetLoop(true);
  const std::vector<float> heard = ReadAll(*s, 5 * kRate / 2);
  ASSERT_EQ(heard.size(), static_cast<size_t>(5 * kRate / 2));
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_NEAR(heard[i], 0.5f, 1e-6) << i;
  // Each turn after the first is shorter by the seam it shares with the turn before.
  EXPECT_EQ(s->Position(), 5 * kRate / 2 - 2 * (kRate - kFade));
  s->SetLoop(false);
  const std::vector<float> rest = ReadAll(*s, 3 * kRate);
  EXPECT_EQ(static_cast<long long>(rest.size()), kRate - (5 * kRate / 2 - 2 * (kRate - kFade)));
  EXPECT_TRUE(s->AtEnd());
  // What the sound output still holds plays at the end of the same sound.
  EXPECT_EQ(s->Path(), tone);
  EXPECT_EQ(s->Position(), kRate);
}

// Another program cuts the file short, removes it or replaces it while it plays, looping or
// not: the stream goes on with what can be read or ends, saying why, and every Read returns
// (a truncated looping file once sent Read round and round without end).
TEST_F(PlaybackStreamTest, AFileCutShortRemovedOrReplacedWhileItPlaysEndsOrGoesOnAndNeverSpins) {
  enum class Change { CutTo0, CutTo44, Remove, Replace, ReplaceAtAnotherRate };
  struct Case {
    const char* name;
    Change change;
    bool loop;
    bool ends;           // within the 4 s read
    const char* why;     // after the file's name; "" when it plays out or on
    float heardLast;     // the last sample read
  };
  const Case cases[] = {
      {"cut to 0", Change::CutTo0, false, true, texts::kSoundFileCutShort, 0.25f},
      {"cut to 0, looping", Change::CutTo0, true, true, texts::kSoundFileCutShort, 0.25f},
      {"cut to 44 bytes", Change::CutTo44, false, true, texts::kSoundFileCutShort, 0.25f},
      {"cut to 44 bytes, looping", Change::CutTo44, true, true, texts::kSoundFileCutShort, 0.25f},
      {"removed", Change::Remove, false, true, "", 0.25f},
      {"removed, looping", Change::Remove, true, true, texts::kSoundFileMissing, 0.25f},
      {"replaced", Change::Replace, false, true, "", 0.25f},
      {"replaced, looping", Change::Replace, true, false, "", 0.75f},
      {"replaced by another rate, looping", Change::ReplaceAtAnotherRate, true, true,
       texts::kSoundFileChanged, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(dir_, "vocoder.tmp", kRate, [](long long) { return 0.25f; });
    auto s = PlaybackStream::Open(path);
    ASSERT_TRUE(s);
    s->SetLoop(c.loop);
    std::vector<float> heard = ReadAll(*s, 1000);
    ASSERT_EQ(heard.size(), 1000u);
    switch (c.change) {
      case Change::CutTo0: ASSERT_EQ(truncate(path.c_str(), 0), 0); break;
      case Change::CutTo44: ASSERT_EQ(truncate(path.c_str(), 44), 0); break;
      case Change::Remove: std::filesystem::remove(path); break;
      case Change::Replace:
      case Change::ReplaceAtAnotherRate: {
        const int rate = c.change == Change::Replace ? kRate : 2 * kRate;
        const std::string next = Write(dir_, "next.wav", kRate, [](long long) { return 0.75f; },
                                       1, rate);
        std::filesystem::rename(next, path);  // as the engine puts a new render in place
        break;
      }
    }
    // Off the test's thread, so that a stream going round without end fails the test.
    auto read = std::async(std::launch::async, [&] { return ReadAll(*s, 4 * kRate); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      std::fprintf(stderr, "%s: Read went round without end\n", c.name);
      std::fflush(nullptr);
      std::_Exit(1);
    }
    const std::vector<float> rest = read.get();
    heard.insert(heard.end(), rest.begin(), rest.end());
    EXPECT_EQ(s->AtEnd(), c.ends);
    EXPECT_EQ(rest.size() < static_cast<size_t>(4 * kRate), c.ends);
    EXPECT_NEAR(heard.back(), c.heardLast, 1e-6);
    EXPECT_EQ(s->StopReason(), *c.why ? files::ShownPath("vocoder.tmp") + c.why : "");
    std::filesystem::remove(path);
  }
}

// A switch keeps the level through its crossfade: to a sound unlike the one playing (another
// tone at the same level) the level neither dips nor bulges; to a sound much like it (the same
// tone a little softer, as two renders of the same sources are) it goes straight from one level
// to the other. Also a switch in the last frames of a looping sound, which has less than a
// crossfade left before its seam once the crossfade is over (the seam then joined the start
// out of step with the end).
TEST_F(PlaybackStreamTest, ASwitchKeepsTheLevelThroughItsCrossfade) {
  constexpr double kPiHere = 3.14159265358979323846;
  auto tone = [](double hz, double level) {
    return [hz, level](long long i) {
      return static_cast<float>(level * std::sin(2 * kPiHere * hz * static_cast<double>(i) / kRate));
    };
  };
  const struct {
    const char* name;
    double hz, level;  // of the sound switched to; the sound playing is 1000 Hz at 0.5
    long long at;      // the frame where it is switched
  } cases[] = {{"unlike", 2000, 0.5, 800},
               {"alike", 1000, 0.45, 800},
               {"alike, just before a loop's seam", 1000, 0.45, kRate - kFade - kFade / 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = Write(dir_, "first.wav", kRate, tone(1000, 0.5));
    const std::string next = Write(dir_, "next.wav", kRate, tone(c.hz, c.level));
    auto s = PlaybackStream::Open(first);
    ASSERT_TRUE(s);
    s->SetLoop(true);
    ASSERT_EQ(ReadAll(*s, c.at).size(), static_cast<size_t>(c.at));
    ASSERT_TRUE(s->SwitchTo(next));
    const std::vector<float> heard = ReadAll(*s, kFade + 80);
    ASSERT_EQ(heard.size(), static_cast<size_t>(kFade + 80));
    // 1 ms windows: whole cycles of both tones and of their difference.
    const double low = std::min(0.5, c.level), high = std::max(0.5, c.level);
    for (size_t w = 0; w + 8 <= heard.size(); w += 8) {
      double energy = 0;
      for (size_t i = w; i < w + 8; ++i) energy += double{heard[i]} * heard[i];
      const double rms = std::sqrt(energy / 8) * std::sqrt(2.0);
      EXPECT_GT(20 * std::log10(rms / low), -0.3) << "window " << w / 8;
      EXPECT_LT(20 * std::log10(rms / high), 0.3) << "window " << w / 8;
    }
  }
}

}  // namespace
}  // namespace orvane
