#include "platform/playback_stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

struct PlaybackStream::Reader {
  SoundFile file;
  std::string path;
  SF_INFO info{};
  long long position = 0;
  long long Left() const { return std::max(0LL, info.frames - position); }
};

std::unique_ptr<PlaybackStream::Reader> PlaybackStream::OpenReader(const std::string& path,
                                                                   long long from) {
  auto r = std::make_unique<Reader>();
  r->path = path;
  // Never a file that could hold the window (a named pipe): OpenSoundFile refuses it.
  Result<SoundFile> opened = OpenSoundFile(path, r->info);
  if (!opened.ok()) return nullptr;
  r->file = std::move(opened).value();
  from = std::clamp(from, 0LL, static_cast<long long>(r->info.frames));
  if (from > 0 && sf_seek(r->file.get(), from, SEEK_SET) != from) return nullptr;
  r->position = from;
  return r;
}

std::unique_ptr<PlaybackStream> PlaybackStream::Open(const std::string& path, long long from) {
  std::unique_ptr<Reader> r = OpenReader(path, from);
  if (!r) return nullptr;
  return std::unique_ptr<PlaybackStream>(new PlaybackStream(std::move(r)));
}

PlaybackStream::PlaybackStream(std::unique_ptr<Reader> reader)
    : current_(std::move(reader)),
      rate_(current_->info.samplerate),
      channels_(current_->info.channels) {
  fadeFrames_ = std::max(1LL, std::llround(kCrossfadeSeconds * rate_));
}

PlaybackStream::~PlaybackStream() = default;

long long PlaybackStream::Frames() const {
  const Reader* r = incoming_ ? incoming_.get() : current_.get();
  return r ? r->info.frames : endedFrames_;
}

const std::string& PlaybackStream::Path() const {
  const Reader* r = incoming_ ? incoming_.get() : current_.get();
  return r ? r->path : endedPath_;
}

long long PlaybackStream::Position() const {
  const Reader* r = incoming_ ? incoming_.get() : current_.get();
  return r ? r->position : endedFrames_;
}

bool PlaybackStream::SwitchTo(const std::string& path) {
  if (!current_) return false;
  std::unique_ptr<Reader> next = OpenReader(path, Position());
  if (!next || next->info.samplerate != rate_ || next->info.channels != channels_) return false;
  if (incoming_) {
    // A switch within a crossfade: the newest sound takes the place of the one coming in, so
    // that the fade goes on from where it is.
    incoming_ = std::move(next);
    return true;
  }
  incoming_ = std::move(next);
  faded_ = 0;
  return true;
}

long long PlaybackStream::Fill(Reader& reader, float* out, long long frames) {
  long long got = 0;
  if (reader.Left() > 0) {
    got = sf_readf_float(reader.file.get(), out, std::min(frames, reader.Left()));
    got = std::max(0LL, got);
    reader.position += got;
    if (got < std::min(frames, reader.Left() + got))
      reader.position = reader.info.frames;  // a read error in a damaged file: its end
  }
  std::fill(out + got * channels_, out + frames * channels_, 0.0f);
  return got;
}

long long PlaybackStream::Read(float* out, long long frames) {
  long long written = 0;
  while (written < frames && current_) {
    float* to = out + written * channels_;
    const long long want = frames - written;
    if (incoming_) {
      // The crossfade: the current sound goes down as the incoming one comes up (sin^2 and
      // cos^2, which sum to one: two renders of the same sources keep their level through it).
      const long long n = std::min(want, fadeFrames_ - faded_);
      a_.resize(static_cast<size_t>(n * channels_));
      b_.resize(static_cast<size_t>(n * channels_));
      Fill(*current_, a_.data(), n);
      Fill(*incoming_, b_.data(), n);
      for (long long i = 0; i < n; ++i) {
        const double s = std::sin(std::numbers::pi / 2 * (faded_ + i + 0.5) / fadeFrames_);
        const auto in = static_cast<float>(s * s);
        for (int c = 0; c < channels_; ++c) {
          const size_t k = static_cast<size_t>(i * channels_ + c);
          to[k] = a_[k] * (1 - in) + b_[k] * in;
        }
      }
      faded_ += n;
      written += n;
      if (faded_ >= fadeFrames_) current_ = std::move(incoming_);
      continue;
    }
    if (loop_ && current_->info.frames > 2 * fadeFrames_ && current_->Left() <= fadeFrames_) {
      // The seam of a loop: the end crossfades into the start.
      incoming_ = OpenReader(current_->path, 0);
      faded_ = fadeFrames_ - current_->Left();
      if (incoming_) continue;
      loop_ = false;  // the file is gone: it plays out
    }
    long long n = want;
    if (loop_ && current_->info.frames > 2 * fadeFrames_)
      n = std::min(n, current_->Left() - fadeFrames_);
    const long long got = n > 0 ? Fill(*current_, to, n) : 0;
    written += got;
    if (current_->Left() > 0) continue;
    // The end of the sound: a short one that loops starts again at once; else it is over.
    if (loop_ && sf_seek(current_->file.get(), 0, SEEK_SET) == 0) {
      current_->position = 0;
      continue;
    }
    endedPath_ = current_->path;
    endedFrames_ = current_->info.frames;
    current_.reset();
  }
  return written;
}

}  // namespace orvane
