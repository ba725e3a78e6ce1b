#include "platform/playback_stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

struct PlaybackStream::Reader {
  SoundFile file;
  std::string path;
  SF_INFO info{};
  long long position = 0;
  long long delivered = 0;  // frames read from the file since it was opened or started again
  bool cut = false;         // the file held less than its header said: read to where it ends
  long long Left() const { return std::max(0LL, info.frames - position); }
};

namespace {

std::string ShownName(const std::string& path) {
  return files::ShownPath(files::LastPart(path));
}

}  // namespace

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

std::unique_ptr<PlaybackStream::Reader> PlaybackStream::OpenLike(const std::string& path,
                                                                 long long from,
                                                                 std::string& why) const {
  std::unique_ptr<Reader> r = OpenReader(path, from);
  if (!r) {
    SF_INFO info;
    const Status readable = OpenSoundFile(path, info).status();
    why = readable.ok() ? ShownName(path) + texts::kSoundFileCutShort : readable.reason();
    return nullptr;
  }
  if (r->info.samplerate != rate_ || r->info.channels != channels_) {
    why = ShownName(path) + texts::kSoundFileChanged;
    return nullptr;
  }
  return r;
}

bool PlaybackStream::SwitchTo(const std::string& path) {
  if (!current_) return false;
  std::string why;
  std::unique_ptr<Reader> next = OpenLike(path, Position(), why);
  if (!next) return false;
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
  const long long asked = std::min(frames, reader.Left());
  if (asked > 0) {
    got = std::max(0LL, static_cast<long long>(sf_readf_float(reader.file.get(), out, asked)));
    reader.position += got;
    reader.delivered += got;
    if (got < asked) {
      // The file ends before its header says (cut short while it plays, or damaged): it is
      // over where it ends.
      reader.position = reader.info.frames;
      reader.cut = true;
    }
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
    // A sound long enough for a seam loops by crossfading its end into its start.
    const bool seamed = loop_ && !current_->cut && current_->info.frames > 2 * fadeFrames_;
    if (seamed && current_->Left() <= fadeFrames_) {
      // The seam: the file is opened again (a new render of it is heard from its start).
      std::string why;
      incoming_ = OpenLike(current_->path, 0, why);
      faded_ = fadeFrames_ - current_->Left();
      if (incoming_) continue;
      loop_ = false;  // the file is gone, or another sound: this turn plays out, and says why
      stopReason_ = why;
    }
    long long n = want;
    if (loop_ && seamed) n = std::min(n, current_->Left() - fadeFrames_);
    const long long got = n > 0 ? Fill(*current_, to, n) : 0;
    written += got;
    if (current_->Left() > 0) continue;
    AtFileEnd();
  }
  return written;
}

void PlaybackStream::AtFileEnd() {
  Reader& r = *current_;
  if (loop_ && !r.cut && sf_seek(r.file.get(), 0, SEEK_SET) == 0) {
    // A short sound that loops starts again at once.
    r.position = 0;
    r.delivered = 0;
    return;
  }
  if (loop_ && r.cut && r.delivered > 0) {
    // Cut short: the loop goes on with what the file holds now. (A turn that read nothing ends
    // the sound: it never goes round without playing.)
    std::string why;
    if (std::unique_ptr<Reader> again = OpenLike(r.path, 0, why)) {
      current_ = std::move(again);
      return;
    }
  }
  if (r.cut && stopReason_.empty()) stopReason_ = ShownName(r.path) + texts::kSoundFileCutShort;
  endedPath_ = r.path;
  endedFrames_ = r.info.frames;
  current_.reset();
}

}  // namespace orvane
