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
  // Less the crossfade's frames not handed over yet: they come before where the reader is.
  return r ? std::max(0LL, r->position - Pending()) : endedFrames_;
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
  // From where the current reader is: the crossfade starts once what is mixed already (a
  // crossfade still handed over) has gone.
  std::unique_ptr<Reader> next = OpenLike(path, current_->position, why);
  if (!next) return false;
  // A switch before the last one was heard: the newest sound takes its place.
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
  while (written < frames && (current_ || Pending() > 0)) {
    float* to = out + written * channels_;
    const long long want = frames - written;
    if (const long long pending = Pending(); pending > 0) {
      const long long n = std::min(want, pending);
      std::copy_n(mixed_.data() + mixedServed_ * channels_, n * channels_, to);
      mixedServed_ += n;
      written += n;
      continue;
    }
    if (!current_) break;
    if (incoming_) {
      Crossfade();
      continue;
    }
    // A sound long enough for a seam loops by crossfading its end into its start.
    const bool seamed = loop_ && !current_->cut && current_->info.frames > 2 * fadeFrames_;
    if (seamed && current_->Left() <= fadeFrames_) {
      // The seam: the file is opened again (a new render of it is heard from its start). The
      // last kCrossfadeSeconds of a turn lie over the first of the next; a seam reached with
      // less left (a switch just before it) joins the start where those frames lie.
      std::string why;
      faded_ = fadeFrames_ - current_->Left();
      incoming_ = OpenLike(current_->path, faded_, why);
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

void PlaybackStream::Crossfade() {
  // The whole crossfade at once (what is left of it: a loop's seam starts it part-way), so that
  // its gains can follow how alike the two sounds are: the current one goes down as the incoming
  // one comes up (in by sin), and the way out keeps the sum's power where it was. Two renders of
  // the same sources are much alike (a sum of amplitudes: the same render again changes
  // nothing), a new sound unlike the old one is summed by power, so that the level neither dips
  // nor bulges in the middle. Sounds in opposite phase are taken as unlike: their sum must pass
  // through nothing.
  // Within what both sounds have left: a switch near the end of the sound fades in fewer frames
  // (never into the silence past an end), and is over before a loop's seam.
  const long long span = std::max(0LL, fadeFrames_ - faded_);
  const long long n = std::min({span, current_->Left(), incoming_->Left()});
  const size_t samples = static_cast<size_t>(n * channels_);
  a_.resize(samples);
  b_.resize(samples);
  Fill(*current_, a_.data(), n);
  Fill(*incoming_, b_.data(), n);
  double aa = 0, bb = 0, ab = 0;
  for (size_t k = 0; k < samples; ++k) {
    aa += double{a_[k]} * a_[k];
    bb += double{b_[k]} * b_[k];
    ab += double{a_[k]} * b_[k];
  }
  const double alike = aa > 0 && bb > 0 ? std::clamp(ab / std::sqrt(aa * bb), 0.0, 1.0) : 1.0;
  mixed_.resize(samples);
  for (long long i = 0; i < n; ++i) {
    const double at = faded_ + (static_cast<double>(i) + 0.5) * static_cast<double>(span) /
                                   static_cast<double>(n);
    const double in = std::sin(std::numbers::pi / 2 * at / static_cast<double>(fadeFrames_));
    // out^2 + in^2 + 2 * alike * out * in = 1
    const double out = -alike * in + std::sqrt(std::max(0.0, 1 - in * in * (1 - alike * alike)));
    for (int c = 0; c < channels_; ++c) {
      const size_t k = static_cast<size_t>(i * channels_ + c);
      mixed_[k] = static_cast<float>(a_[k] * out + b_[k] * in);
    }
  }
  mixedServed_ = 0;
  faded_ = fadeFrames_;
  current_ = std::move(incoming_);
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
