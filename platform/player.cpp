#include "platform/player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/texts.h"
#include "platform/playback_stream.h"

namespace orvane {

namespace {

// The sink's buffer: small enough that a new Play cuts the old sound at once and that a switch
// to a new render is heard soon after it (what the sink holds plays first), large enough to
// ride over a busy moment of the program's event loop, which feeds it.
constexpr qint64 kBufferUs = 200'000;
// How often the sink is topped up.
constexpr int kFeedMs = 10;
// After the last sample went to the sink, how long past what it holds the sink is kept.
constexpr int kTailMarginMs = 250;

}  // namespace

// The sound file (PlaybackStream) as samples in the sink's format. The player writes them to the
// sink as far as it has room (Qt's push mode), so that the sink is filled to its last byte (its
// own pulling takes whole 20 ms periods only, and PulseAudio's buffer is seldom a whole number
// of them) and the player knows exactly what the sink holds.
class PlayedStream {
 public:
  PlayedStream(std::unique_ptr<PlaybackStream> sound, QAudioFormat::SampleFormat format)
      : sound_(std::move(sound)), format_(format) {}

  PlaybackStream& Sound() { return *sound_; }
  qint64 BytesPerFrame() const {
    return sound_->Channels() *
           (format_ == QAudioFormat::Float ? qint64{sizeof(float)} : qint64{2});
  }
  // The next samples, at most `bytes` bytes of whole frames; empty at the end of the sound.
  const QByteArray& Next(qint64 bytes) {
    const qint64 frames = bytes / BytesPerFrame();
    samples_.resize(static_cast<size_t>(std::max<qint64>(frames, 0) * sound_->Channels()));
    const long long got = frames > 0 ? sound_->Read(samples_.data(), frames) : 0;
    const size_t n = static_cast<size_t>(got * sound_->Channels());
    if (format_ == QAudioFormat::Float) {
      out_.resize(static_cast<qsizetype>(n * sizeof(float)));
      std::memcpy(out_.data(), samples_.data(), n * sizeof(float));
    } else {
      out_.resize(static_cast<qsizetype>(n * sizeof(qint16)));
      auto* to = reinterpret_cast<qint16*>(out_.data());
      for (size_t i = 0; i < n; ++i)
        to[i] = static_cast<qint16>(std::lrint(std::clamp(samples_[i], -1.0f, 1.0f) * 32767.0f));
    }
    return out_;
  }

 private:
  std::unique_ptr<PlaybackStream> sound_;
  QAudioFormat::SampleFormat format_;
  std::vector<float> samples_;
  QByteArray out_;
};

Player::Player() : tail_(std::make_unique<QTimer>()), feed_(std::make_unique<QTimer>()) {
  tail_->setSingleShot(true);
  QObject::connect(tail_.get(), &QTimer::timeout, [this] { Release(); });
  feed_->setInterval(kFeedMs);
  feed_->setTimerType(Qt::PreciseTimer);
  QObject::connect(feed_.get(), &QTimer::timeout, [this] { Feed(); });
}

Player::~Player() {
  ended_ = nullptr;  // nobody is told of an end while the player goes
  Release();
  for (QPointer<QAudioSink>& sink : retired_) delete sink.data();
}

Status Player::Play(const std::string& path, SoundEnded ended) {
  return PlayFrom(path, 0, std::move(ended));
}

Status Player::PlayFrom(const std::string& path, double seconds, SoundEnded ended) {
  Stop();
  ended_ = std::move(ended);
  // A sound that does not start is over at once.
  auto refused = [this](Status why) {
    Release();
    return why;
  };

  // Why a file does not play, in the user's words (OpenSoundFile never waits on a named pipe).
  SF_INFO info;
  if (const Status readable = OpenSoundFile(path, info).status(); !readable.ok())
    return refused(readable);
  std::unique_ptr<PlaybackStream> sound = PlaybackStream::Open(path);
  if (sound && seconds > 0)
    sound = PlaybackStream::Open(path, std::llround(seconds * sound->Rate()));
  if (!sound) return refused({});

  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return refused(Fail(texts::kSoundNoOutput));
  QAudioFormat format;
  format.setSampleRate(sound->Rate());
  format.setChannelCount(sound->Channels());
  format.setSampleFormat(QAudioFormat::Float);
  if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) {
    return refused(Fail(texts::kSoundFormatRefused + std::to_string(sound->Rate()) +
                        texts::kSoundFormatHz + std::to_string(sound->Channels()) +
                        texts::kSoundFormatChannels));
  }

  auto* sink = new QAudioSink(device, format);
  sink->setBufferSize(format.bytesForDuration(kBufferUs));
  QObject::connect(sink, &QAudioSink::stateChanged, sink, [this, sink](QAudio::State s) {
    // The sink gave up: the server went away, the stream failed. (Idle is only an underrun:
    // the next feed goes on.)
    if (sink == sink_ && s == QAudio::StoppedState) Release();
  });
  sink_ = sink;
  stream_ = std::make_unique<PlayedStream>(std::move(sound), format.sampleFormat());
  device_ = sink->start();
  if (!device_ || sink->state() == QAudio::StoppedState || sink->error() == QAudio::OpenError ||
      sink->error() == QAudio::FatalError) {
    return refused(Fail(texts::kSoundOutputFailed));
  }
  Feed();
  feed_->start();
  return {};
}

void Player::Feed() {
  if (!sink_) return;
  if (const qint64 free = sink_->bytesFree(); free > 0) {
    const QByteArray& samples = stream_->Next(free);
    if (!samples.isEmpty()) device_->write(samples);
  }
  if (!stream_->Sound().AtEnd()) return;
  // Every sample is with the sink; give what it holds time to play out.
  feed_->stop();
  const qint64 held = std::max<qint64>(sink_->bufferSize() - sink_->bytesFree(), 0);
  tail_->start(static_cast<int>(sink_->format().durationForBytes(held) / 1000) + kTailMarginMs);
}

bool Player::Switch(const std::string& path) {
  // Not once the sound has gone to the sink to the end: it is only playing out.
  if (!sink_ || stream_->Sound().AtEnd()) return false;
  return stream_->Sound().SwitchTo(path);
}

void Player::Loop(bool loop) {
  if (sink_ && !stream_->Sound().AtEnd()) stream_->Sound().SetLoop(loop);
}

PlayingSound Player::Now() const {
  if (!sink_) return {};
  PlaybackStream& sound = stream_->Sound();
  // What the stream has handed over, less what the sink still holds unplayed.
  const qint64 held = std::max<qint64>(sink_->bufferSize() - sink_->bytesFree(), 0);
  long long frame = sound.Position() - held / stream_->BytesPerFrame();
  if (frame < 0) frame = sound.Loop() ? frame + sound.Frames() : 0;
  return {sound.Path(), static_cast<double>(std::max(frame, 0LL)) / sound.Rate()};
}

void Player::Stop() { Release(); }

void Player::Release() {
  tail_->stop();
  feed_->stop();
  // Told last, when the player is ready for the next sound: the end may start one.
  SoundEnded ended = std::move(ended_);
  ended_ = nullptr;
  if (sink_) Retire();
  if (ended) ended({});
}

void Player::Retire() {
  QAudioSink* sink = sink_;
  sink_ = nullptr;
  device_ = nullptr;
  stream_.reset();
  QObject::disconnect(sink, &QAudioSink::stateChanged, nullptr, nullptr);
  sink->stop();
  // Later, from the event loop: Qt's sink may run events while it is destroyed, and Release can
  // be called from the sink's own signal.
  sink->deleteLater();
  std::erase_if(retired_, [](const QPointer<QAudioSink>& p) { return p.isNull(); });
  retired_.emplace_back(sink);
}

}  // namespace orvane
