#include "platform/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

Result<SoundFile> OpenSoundFile(const std::string& path, SF_INFO& info) {
  info = {};
  // Set apart from the words after it in a message (a right-to-left mark in it turns only it).
  const std::string name = files::ShownPath(files::LastPart(path));
  // Without waiting: a named pipe opens at once (and is refused below) instead of holding the
  // window until someone writes to it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(name + texts::kSoundFileMissing);
    if (errno == EACCES || errno == EPERM) return Fail(name + texts::kSoundFileClosed);
    return Fail(name + ": " + files::SystemReason(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(name + texts::kSoundFileNotRegular);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  SoundFile file(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));  // closes fd, also on failure
  if (!file || info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0)
    return Fail(name + texts::kSoundFileNoSound);
  return file;
}

}  // namespace orvane
