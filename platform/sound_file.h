// A sound file open for reading with libsndfile, as an owning handle: closed when the handle
// goes, on every path out.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

namespace orvane {

struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Opens `path` for reading and fills `info`; a null handle when libsndfile cannot read it
// (sf_strerror(nullptr) then says why).
inline SoundFile OpenSoundFile(const std::string& path, SF_INFO& info) {
  info = {};
  return SoundFile(sf_open(path.c_str(), SFM_READ, &info));
}

}  // namespace orvane
