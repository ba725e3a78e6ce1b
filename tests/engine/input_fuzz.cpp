// libFuzzer target over the engine's input side: the bytes are a sound file, read through
// libsndfile's virtual I/O as the modulator and as the carrier would read it, and (when short)
// rendered as the modulator, the carrier or both, with settings taken from the first bytes.
// Whatever the bytes, reading gives numbers within the input limit and a render either fails
// with a FileError or gives frames within full scale in the carrier's channels. Built with
// -DORVANE_FUZZ=ON and clang; run e.g.
//   build-fuzz/bin/engine_input_fuzz -max_total_time=600 -max_len=65536 CORPUS_DIR
//   tests/engine/corpus
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/arguments.h"
#include "engine/render.h"
#include "engine/streams.h"

namespace {

using orvane::engine::FileError;
using orvane::engine::InputFile;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A small stereo WAV in memory, the partner of the fuzzed file: short, so that a render with it
// as the modulator is quick.
const std::string& PartnerWav() {
  static const std::string bytes = [] {
    struct Buffer {
      std::string data;
      sf_count_t position = 0;
    } buffer;
    SF_VIRTUAL_IO io = {
        [](void* u) -> sf_count_t { return static_cast<Buffer*>(u)->data.size(); },
        [](sf_count_t offset, int whence, void* u) -> sf_count_t {
          Buffer* b = static_cast<Buffer*>(u);
          const sf_count_t base = whence == SEEK_CUR   ? b->position
                                  : whence == SEEK_END ? static_cast<sf_count_t>(b->data.size())
                                                       : 0;
          b->position = base + offset;
          return b->position;
        },
        [](void* ptr, sf_count_t count, void* u) -> sf_count_t {
          Buffer* b = static_cast<Buffer*>(u);
          const sf_count_t n =
              std::min<sf_count_t>(count, std::max<sf_count_t>(0, b->data.size() - b->position));
          std::memcpy(ptr, b->data.data() + b->position, n);
          b->position += n;
          return n;
        },
        [](const void* ptr, sf_count_t count, void* u) -> sf_count_t {
          Buffer* b = static_cast<Buffer*>(u);
          if (b->data.size() < static_cast<size_t>(b->position + count)) {
            b->data.resize(b->position + count);
          }
          std::memcpy(b->data.data() + b->position, ptr, count);
          b->position += count;
          return count;
        },
        [](void* u) -> sf_count_t { return static_cast<Buffer*>(u)->position; },
    };
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &buffer);
    std::vector<float> frames(2 * 500);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = 0.5f * std::sin(0.01f * i * i);
    sf_writef_float(f, frames.data(), 500);
    sf_close(f);
    return buffer.data;
  }();
  return bytes;
}

// Thrown by the sink once it has seen enough of a long render.
struct Enough {};

// Checks every rendered frame, and ends a long render early (which also abandons it halfway,
// as a failing file would): a few seconds show what the input does, and the fuzzer's time goes
// to more inputs.
class CheckingSink : public orvane::engine::FrameSink {
 public:
  static constexpr int64_t kEnough = 1 << 10;
  explicit CheckingSink(int channels) : channels_(channels) {}
  void Write(const float* const* rows, int64_t frames) override {
    for (int c = 0; c < channels_; ++c) {
      for (int64_t i = 0; i < frames; ++i) {
        Check(rows[c][i] >= -1.0f && rows[c][i] <= 1.0f);  // false for NaN too
      }
    }
    written_ += frames;
    if (written_ >= kEnough) throw Enough();
  }
  int64_t written_ = 0;

 private:
  const int channels_;
};

// Reads the file as the render would read it as the modulator (mono, at the partner's rate) and
// as the carrier (repeating from its start), a few seconds of each: every sample it gives is a
// number within the limits the render relies on.
void ReadAsSources(const std::uint8_t* bytes, std::size_t size) {
  using orvane::engine::kInputLimit;
  constexpr int kRead = 1 << 12;
  {
    // Rate conversion costs the most per sample: fewer of them.
    constexpr int kConverted = 1 << 10;
    auto file = InputFile::FromMemory("fuzzed", bytes, size);
    orvane::engine::ModulatorStream voice(*file, 44100);
    std::vector<float> mono(kConverted);
    const int n = voice.Read(mono.data(), kConverted);
    // Rate conversion rings past the limit on the wildest signals (its filter's gain is a few
    // times one at most), but everything stays a number.
    for (int i = 0; i < n; ++i) {
      Check(std::isfinite(mono[i]) && std::fabs(mono[i]) <= 16 * kInputLimit);
    }
  }
  {
    auto file = InputFile::FromMemory("fuzzed", bytes, size);
    const int channels = file->channels();
    orvane::engine::CarrierStream synth(*file, kRead);
    std::vector<std::vector<float>> rows(channels, std::vector<float>(kRead));
    std::vector<float*> to(channels);
    for (int c = 0; c < channels; ++c) to[c] = rows[c].data();
    synth.Read(to.data(), kRead);
    // A looping carrier's crossfade adds two passes at equal power: up to the limit times the
    // square root of two.
    for (const std::vector<float>& row : rows) {
      for (float v : row) Check(std::fabs(v) <= 1.5f * kInputLimit);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // Byte 0: the role of the file and the chunk length; bytes 1 and 2: overlap and bands.
  static const char* kLengths[] = {"16", "64", "256", "1000", "1024", "3000"};
  const int role = data[0] % 3;  // 0: modulator, 1: carrier, 2: both
  const std::vector<std::string> args = {"m",
                                         "c",
                                         kLengths[(data[0] / 3) % 6],
                                         std::to_string(static_cast<int>(data[1]) * 4 - 20),
                                         std::to_string(static_cast<int>(data[2]) - 10),
                                         "o"};
  const orvane::engine::Parsed parsed = orvane::engine::ParseArgs(args);
  if (parsed.kind != orvane::engine::Parsed::Kind::kRun) {
    Check(!parsed.error.empty());
    return 0;
  }
  const orvane::dsp::Settings& settings = parsed.request.settings;

  const std::string& partner = PartnerWav();
  try {
    auto fuzzed = InputFile::FromMemory("fuzzed", data + 3, size - 3);
    if (fuzzed->channels() > 16) return 0;
    ReadAsSources(data + 3, size - 3);
    auto other = InputFile::FromMemory("partner", partner.data(), partner.size());
    std::unique_ptr<InputFile> same;
    InputFile* mod = fuzzed.get();
    InputFile* car = other.get();
    if (role == 1) std::swap(mod, car);
    if (role == 2) {
      same = InputFile::FromMemory("fuzzed again", data + 3, size - 3);
      car = same.get();
    }
    // Renders of a short modulator: a longer one goes through the same batches, only more of
    // them, and its reading has been tried above.
    if (orvane::engine::ExpectedFrames(*mod, car->sample_rate()) > CheckingSink::kEnough) return 0;
    CheckingSink sink(car->channels());
    const int64_t written = orvane::engine::Render(*mod, *car, settings, sink);
    Check(written == sink.written_ && written > 0);
  } catch (const FileError& e) {
    Check(!e.file().empty() && !e.reason().empty());
  } catch (const Enough&) {
  } catch (const std::bad_alloc&) {
    // A header may ask for more memory than there is; the program reports that as a failure.
  }
  return 0;
}
