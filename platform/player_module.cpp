// The player module (orvane-player.so): the Player behind the SoundOutput the program asks for.
#include "platform/player.h"
#include "platform/sound_module.h"
#include "platform/sound_picture_reader.h"

namespace {

class PlayerOutput final : public orvane::SoundOutput {
 public:
  orvane::Status Play(const std::string& path, std::function<void()> ended) override {
    return player_.Play(path, std::move(ended));
  }
  void Stop() override { player_.Stop(); }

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
