#include "platform/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/texts.h"

namespace orvane {

Result<SoundFile> OpenSoundFile(const std::string& path, SF_INFO& info) {
  info = {};
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Without waiting: a named pipe opens at once (and is refused below) instead of holding the
  // window until someone writes to it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(name + texts::kSoundFileMissing);
    if (errno == EACCES || errno == EPERM) return Fail(name + texts::kSoundFileClosed);
    return Fail(name + ": " + std::strerror(errno));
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
