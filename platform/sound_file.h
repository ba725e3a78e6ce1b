// A sound file open for reading with libsndfile, as an owning handle: closed when the handle
// goes, on every path out.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

#include "files/status.h"

namespace orvane {

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Opens `path` for reading and fills `info`, or says why not, naming the file: it cannot be
// found, may not be read, is no regular file (a named pipe, a device, a folder: never opened in
// a way that could wait for a writer), or holds no sound libsndfile reads (or no frames).
Result<SoundFile> OpenSoundFile(const std::string& path, SF_INFO& info);

}  // namespace orvane
