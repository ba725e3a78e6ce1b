/*
 * Picks a libsndfile format from a path's extension and tests whether an output can be written in
 * it. OutputFormatFor looks the extension up in a fixed table and falls back to WAV or RF64 by
 * expected length. FormatRefusal then takes such a format through a trial encode into a sink that
 * only counts bytes, and after that compares the expected size with MostSampleBytes. Nothing here
 * touches the file system, and each trial has its own sink, so calls share no changing state.
 */
#include "engine/output_format.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "engine/file_error.h"
#include "engine/texts.h"

namespace orvane::engine {

namespace {

struct Named {
  const char* extension;
  int format;
};

// Extensions for formats libsndfile writes; any other name is a WAV.
constexpr Named kFormats[] = {
    {"aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},  {"aifc", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
    {"avr", SF_FORMAT_AVR | SF_FORMAT_PCM_16},   {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"htk", SF_FORMAT_HTK | SF_FORMAT_PCM_16},
    {"iff", SF_FORMAT_SVX | SF_FORMAT_PCM_16},   {"ircam", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16},
    {"mat", SF_FORMAT_MAT5 | SF_FORMAT_PCM_16},  {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    {"mpc", SF_FORMAT_MPC2K | SF_FORMAT_PCM_16}, {"nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16},
    {"oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},   {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},    {"paf", SF_FORMAT_PAF | SF_FORMAT_PCM_16},
    {"pvf", SF_FORMAT_PVF | SF_FORMAT_PCM_16},   {"raw", SF_FORMAT_RAW | SF_FORMAT_PCM_16},
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, {"sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16},
    {"sf", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16},  {"snd", SF_FORMAT_AU | SF_FORMAT_PCM_16},
    {"sph", SF_FORMAT_NIST | SF_FORMAT_PCM_16},  {"svx", SF_FORMAT_SVX | SF_FORMAT_PCM_16},
    {"voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16},   {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
    {"wve", SF_FORMAT_WVE | SF_FORMAT_ALAW},     {"xi", SF_FORMAT_XI | SF_FORMAT_DPCM_16},
};

// A WAV header counts at most this many bytes; what may come near it is written as RF64.
constexpr int64_t kWavLimit = (int64_t{1} << 32) - (int64_t{1} << 20);

}  // namespace

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "a.b/out" has no extension, while
  // "a.b/out.FLAC" gives "flac".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot + 1);
  // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
  // which bytes of a UTF-8 name can be where char is signed.
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

int OutputFormatFor(const std::string& path, int channels, int64_t expected_frames) {
  const std::string extension = ExtensionOf(path);
  for (const Named& n : kFormats) {
    if (extension == n.extension) return n.format;
  }
  // Two bytes per sample, with 1024 bytes set aside from the limit. For stereo, most is 4293917696
  // / 4 = 1073479424 frames; an output expected to reach that is RF64. Channels must not be zero
  // here.
  const int64_t most = (kWavLimit - 1024) / (2 * static_cast<int64_t>(channels));
  return expected_frames < most ? SF_FORMAT_WAV | SF_FORMAT_PCM_16
                                : SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
}

int64_t MostSampleBytes(int format) {
  // The mask drops the encoding, so Vorbis and Opus both arrive as SF_FORMAT_OGG.
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_CAF:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
    case SF_FORMAT_RAW:
      return 0;
    default:
      return kWavLimit;
  }
}

namespace {

// A file that keeps nothing: what libsndfile writes is counted and dropped.
struct Discarded {
  sf_count_t length = 0;
  sf_count_t position = 0;
};

SF_VIRTUAL_IO discarding = {
    [](void* user) -> sf_count_t { return static_cast<Discarded*>(user)->length; },
    [](sf_count_t offset, int whence, void* user) -> sf_count_t {
      Discarded* d = static_cast<Discarded*>(user);
      // SEEK_SET leaves the base at 0, making the offset absolute.
      const sf_count_t base = whence == SEEK_CUR ? d->position : whence == SEEK_END ? d->length : 0;
      if (base + offset < 0) return -1;
      d->position = base + offset;
      return d->position;
    },
    [](void*, sf_count_t, void*) -> sf_count_t { return 0; },
    [](const void*, sf_count_t count, void* user) -> sf_count_t {
      Discarded* d = static_cast<Discarded*>(user);
      d->position += count;
      // Rewriting earlier bytes must not change the length: after 100 bytes, a seek to 0 and a
      // write of 44 leave it at 100.
      d->length = std::max(d->length, d->position);
      return count;
    },
    [](void* user) -> sf_count_t { return static_cast<Discarded*>(user)->position; },
};

// Whether libsndfile takes the format, and its encoder one frame of it.
bool Encodes(int format, int channels, int rate) {
  SF_INFO info = {};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  if (sf_format_check(&info) != SF_TRUE) return false;
  Discarded sink;
  SNDFILE* file = sf_open_virtual(&discarding, SFM_WRITE, &info, &sink);
  if (file == nullptr) {
    // With no handle to ask, sf_error(nullptr) gives the error of the failed open. Running out of
    // memory throws, so it isn't mistaken for a refused format.
    ThrowIfSndfileOutOfMemory(sf_error(nullptr));
    return false;
  }
  const std::vector<short> frame(static_cast<size_t>(channels), 0);
  const bool written = sf_writef_short(file, frame.data(), 1) == 1;
  // Read before sf_close, which frees the handle.
  const int error = sf_error(file);
  sf_close(file);
  if (!written) ThrowIfSndfileOutOfMemory(error);
  return written;
}

}  // namespace

std::string FormatRefusal(int format, int channels, int rate, int64_t expected_frames) {
  if (!Encodes(format, channels, rate)) {
    return texts::kEngineFormatCannotHold + std::to_string(channels) +
           texts::kEngineFormatChannelsAt + std::to_string(rate) + texts::kEngineFormatHertz;
  }
  const int64_t most = MostSampleBytes(format);
  // Reached only once Encodes has accepted the channel count, so the divisor isn't zero. Dividing
  // the bound avoids overflow from multiplying a huge frame count.
  if (most > 0 && expected_frames > most / (2 * static_cast<int64_t>(channels))) {
    return texts::kEngineFormatTooLarge;
  }
  return "";
}

}  // namespace orvane::engine
