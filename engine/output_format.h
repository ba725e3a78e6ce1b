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

// Whether a file of `format` can hold `channels` channels at `rate`.
bool FormatHolds(int format, int channels, int rate);

// The extension of a path's last part, in lower case, without its dot ("" for none).
std::string ExtensionOf(const std::string& path);

}  // namespace orvane::engine
