// The player as the program reaches it: a module loaded by the first Play, so that none of the
// player's libraries is in the process before something is played. This test program, like
// orvane, links no sound library (it links orvane_platform only).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <future>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/texts.h"
#include "files/paths.h"
#include "panel/source_slots.h"
#include "platform/qt_platform.h"
#include "tests/support/scratch.h"

namespace orvane {
namespace {

// Whether a library whose file name holds `name` is mapped into this process.
bool Loaded(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  const std::string all{std::istreambuf_iterator<char>(maps), {}};
  return all.find(name) != std::string::npos;
}

// A short WAV written by hand (libsndfile is not linked here): 16-bit mono 8 kHz, 800 frames.
std::string ShortWav() {
  std::string data(1600, '\0');
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
  };
  return "RIFF" + le(36 + data.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
         le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(data.size(), 4) + data;
}

TEST(PlayerModule, TheFirstPlayLoadsThePlayersLibrariesAndNotBefore) {
  support::ScratchDir dir;
  support::WriteBytes(dir / "short.wav", ShortWav());
  QtPlatform platform;
  for (const char* library : {"orvane-player.so", "libQt6Multimedia", "libsndfile", "libpulse"})
    EXPECT_FALSE(Loaded(library)) << library << " is loaded before anything was played";

  // No sound server here: the module's player says so (it was loaded and ran).
  const Status played = platform.PlaySound(dir / "short.wav", {});
  EXPECT_EQ(played.reason().rfind(texts::kPlayerNotLoaded, 0), std::string::npos)
      << played.reason();
  for (const char* library : {"orvane-player.so", "libQt6Multimedia", "libsndfile"})
    EXPECT_TRUE(Loaded(library)) << library << " is not loaded by the first Play";
  // A file that is no sound is refused by the same player, saying so, and is over at once; the
  // module checks a slot's file for the panel too.
  support::WriteBytes(dir / "text.wav", "not a sound");
  bool ended = false;
  EXPECT_EQ(platform.PlaySound(dir / "text.wav", [&ended](const Status&) { ended = true; }).reason(),
            files::ShownPath("text.wav") + texts::kSoundFileNoSound);
  EXPECT_TRUE(ended);
  EXPECT_EQ(platform.CheckSound(dir / "text.wav").reason(),
            files::ShownPath("text.wav") + texts::kSoundFileNoSound);
  EXPECT_TRUE(platform.CheckSound(dir / "short.wav").ok());
}

// The Qt platform with its message box replaced by a list.
class RecordingPlatform : public QtPlatform {
 public:
  std::vector<std::string> messages;
  void MessageBox(const std::string& text) override { messages.push_back(text); }
};

// A slot's file as the real player sees it: one that is no sound is refused when chosen or
// dropped, naming it, and the slot keeps its sound; a slot's Play of a file that went away, or
// is no sound, says why. A named pipe is refused as no regular file at once: the window never
// waits for a writer.
TEST(PlayerModule, ASlotTakesOnlyASoundFileAndItsPlaySaysWhyNothingPlays) {
  support::ScratchDir dir;
  support::WriteBytes(dir / "short.wav", ShortWav());
  support::WriteBytes(dir / "notes.txt", "not a sound");
  ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
  RecordingPlatform platform;
  PanelState state;
  struct Case {
    std::string file;
    std::string refusal;  // "" when taken
  };
  const Case cases[] = {
      {"short.wav", ""},
      {"notes.txt", std::string(texts::kSourceRefused) + files::ShownPath("notes.txt") + texts::kSoundFileNoSound},
      {"pipe.wav", std::string(texts::kSourceRefused) + files::ShownPath("pipe.wav") + texts::kSoundFileNotRegular},
      {"gone-voice.ogg",
       std::string(texts::kSourceRefused) + files::ShownPath("gone-voice.ogg") + texts::kSoundFileMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    platform.messages.clear();
    // Off the test's thread, so that a wait on the pipe fails the test instead of hanging it.
    auto taken = std::async(std::launch::async, [&] {
      return TakeSource(state, platform, Slot::Modulator, dir / c.file);
    });
    if (taken.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // A writer for the pipe lets the waiting check go (and the test end).
      const int writer = open((dir / "pipe.wav").c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      FAIL() << "the check waited on the file";
    }
    EXPECT_EQ(taken.get(), c.refusal.empty());
    EXPECT_EQ(state.modulatorPath, dir / "short.wav");  // a refused file leaves the slot's
    EXPECT_EQ(platform.messages, c.refusal.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{c.refusal});
  }

  // The slot's file removed, or replaced by one that is no sound, after it was taken.
  for (const auto& [file, why] :
       {std::pair<std::string, const char*>{"gone-voice.ogg", texts::kSoundFileMissing},
        {"notes.txt", texts::kSoundFileNoSound}}) {
    SCOPED_TRACE(file);
    platform.messages.clear();
    state.carrierPath = dir / file;
    EXPECT_TRUE(PlaySlot(state, platform, Slot::Carrier));
    EXPECT_EQ(platform.messages,
              std::vector<std::string>{texts::kSoundNotPlayed + files::ShownPath(file) + why});
  }
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  setenv("PULSE_SERVER", "unix:/nonexistent/orvane-no-server", 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
