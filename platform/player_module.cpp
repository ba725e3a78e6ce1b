// The player module (orvane-player.so): the Player behind the SoundOutput the program asks for.
#include "platform/player.h"
#include "platform/sound_file.h"
#include "platform/sound_module.h"
#include "platform/sound_picture_reader.h"

namespace {

class PlayerOutput final : public orvane::SoundOutput {
 public:
  orvane::Status Play(const std::string& path, double seconds,
                      orvane::SoundEnded ended) override {
    return player_.PlayFrom(path, seconds, std::move(ended));
  }
  void Stop() override { player_.Stop(); }
  bool Switch(const std::string& path) override { return player_.Switch(path); }
  void Loop(bool loop) override { player_.Loop(loop); }
  orvane::PlayingSound Now() override { return player_.Now(); }
  orvane::Status Check(const std::string& path) override {
    SF_INFO info;
    return orvane::OpenSoundFile(path, info).status();
  }

 private:
  orvane::Player player_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) orvane::SoundOutput*
orvane_create_sound_output() {
  return new PlayerOutput();
}

// The sound window's pictures, read on the thread that asks (kReadSoundPictureSymbol).
extern "C" __attribute__((visibility("default"))) void orvane_read_sound_picture(
    const std::string& path, int columns, orvane::SoundPicture* out) {
  *out = orvane::ReadSoundPicture(path, columns);
}
