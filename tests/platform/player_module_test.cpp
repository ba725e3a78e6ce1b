// The player as the program reaches it: a module loaded by the first Play, so that none of the
// player's libraries is in the process before something is played. This test program, like
// orvane, links no sound library (it links orvane_platform only).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/texts.h"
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
  // A file that is no sound is still refused quietly, by the same player, and is over at once.
  support::WriteBytes(dir / "text.wav", "not a sound");
  bool ended = false;
  EXPECT_TRUE(platform.PlaySound(dir / "text.wav", [&ended] { ended = true; }).ok());
  EXPECT_TRUE(ended);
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
