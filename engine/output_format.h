// Which sound file format the output is written in: the one its name asks for.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::engine {

// The libsndfile format (major format and encoding) for an output named `path`: the format its
// extension names (any case) where libsndfile writes one, with 16-bit PCM where the format has
// it (Ogg holds Vorbis, .opus Opus, .mp3 MPEG layer III); WAV for every other name ("vocoder.tmp",
// "out.wav", "out" alike). A WAV whose `expected_frames` of `channels` channels might pass the
// 4 GiB its header can count is RF64 (libsndfile makes it a WAV again if it ends smaller).
int OutputFormatFor(const std::string& path, int channels, int64_t expected_frames);

// Why an output of `format` with `channels` channels at `rate` cannot be written, or "" when it
// can: libsndfile's check of the format, then one frame encoded into a file that keeps nothing
// (an encoder refuses some that the check passes: Vorbis at 384 kHz or with 1024 channels), then
// the size `expected_frames` frames take against what the format's header can count (see
// MostSampleBytes). Throws std::bad_alloc when memory runs out on the way.
std::string FormatRefusal(int format, int channels, int rate, int64_t expected_frames);

// The most bytes of samples a file of `format` holds: a little under 4 GiB for a format whose
// header counts its size in 32 bits (AIFF, AU, ...), 0 (no bound) for those that count in 64 bits
// or not at all (W64, RF64, CAF, FLAC, Ogg, MP3, raw). A WAV that may pass 4 GiB is written as
// RF64 (OutputFormatFor), so WAV has no bound here either.
int64_t MostSampleBytes(int format);

// The extension of a path's last part, in lower case, without its dot ("" for none).
std::string ExtensionOf(const std::string& path);

}  // namespace orvane::engine
