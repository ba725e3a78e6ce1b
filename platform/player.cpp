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
#include <limits>
#include <vector>

#include "core/texts.h"
#include "platform/playback_stream.h"

namespace orvane {

namespace {

// The sink's buffer: small enough that a new Play cuts the old sound at once and that a switch
// to a new render is heard soon after it (what the sink holds plays first), large enough for
// the 20 ms periods in which Qt feeds PulseAudio.
constexpr qint64 kBufferUs = 150'000;
// After the last sample went to the sink, how long past its buffer the sink is kept.
constexpr int kTailMarginMs = 250;

}  // namespace

// The sound file (PlaybackStream) as the samples the sink asks for, in its format.
class PlayedStream : public QIODevice {
 public:
  PlayedStream(std::unique_ptr<PlaybackStream> sound, QAudioFormat::SampleFormat format,
               QObject* parent)
      : QIODevice(parent), sound_(std::move(sound)), format_(format) {}

  PlaybackStream& Sound() { return *sound_; }
  bool isSequential() const override { return true; }
  bool atEnd() const override { return sound_->AtEnd(); }
  // Exact, so that the sink lowers its pre-buffering for a sound shorter than it; a sound that
  // loops has no end.
  qint64 bytesAvailable() const override {
    if (sound_->AtEnd()) return 0;
    if (sound_->Loop()) return std::numeric_limits<qint32>::max();
    return std::max<long long>(sound_->Frames() - sound_->Position(), 0) * BytesPerFrame();
  }
  qint64 BytesPerFrame() const {
    return sound_->Channels() * (format_ == QAudioFormat::Float ? qint64{sizeof(float)} : qint64{2});
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 frames = maxSize / BytesPerFrame();
    if (frames <= 0) return 0;
    if (format_ == QAudioFormat::Float)
      return sound_->Read(reinterpret_cast<float*>(data), frames) * BytesPerFrame();
    samples_.resize(static_cast<size_t>(frames * sound_->Channels()));
    const long long got = sound_->Read(samples_.data(), frames);
    auto* out = reinterpret_cast<qint16*>(data);
    for (size_t i = 0; i < static_cast<size_t>(got * sound_->Channels()); ++i)
      out[i] = static_cast<qint16>(std::lrint(std::clamp(samples_[i], -1.0f, 1.0f) * 32767.0f));
    return got * BytesPerFrame();
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::unique_ptr<PlaybackStream> sound_;
  QAudioFormat::SampleFormat format_;
  std::vector<float> samples_;
};

Player::Player() : tail_(std::make_unique<QTimer>()) {
  tail_->setSingleShot(true);
  QObject::connect(tail_.get(), &QTimer::timeout, [this] { Release(); });
}

Player::~Player() {
  ended_ = nullptr;  // nobody is told of an end while the player goes
  Release();
  for (QPointer<QAudioSink>& sink : retired_) delete sink.data();
}

Status Player::Play(const std::string& path, std::function<void()> ended) {
  return PlayFrom(path, 0, std::move(ended));
}

Status Player::PlayFrom(const std::string& path, double seconds, std::function<void()> ended) {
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

  // The stream is the sink's child, so the sink, which reads from it, always goes first.
  auto* sink = new QAudioSink(device, format);
  sink->setBufferSize(format.bytesForDuration(kBufferUs));
  auto* stream = new PlayedStream(std::move(sound), format.sampleFormat(), sink);
  stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered);

  QObject::connect(sink, &QAudioSink::stateChanged, sink, [this, sink, stream](QAudio::State s) {
    if (sink != sink_) return;
    if (s == QAudio::IdleState && stream->atEnd()) {
      // Every sample is with the sink; give its buffer time to play out.
      const qint64 bufferedMs = sink->format().durationForBytes(sink->bufferSize()) / 1000;
      tail_->start(static_cast<int>(bufferedMs) + kTailMarginMs);
    } else if (s == QAudio::StoppedState) {
      Release();  // the sink gave up: the server went away, the stream failed
    }
  });
  sink_ = sink;
  stream_ = stream;
  sink->start(stream);
  if (sink->state() == QAudio::StoppedState || sink->error() == QAudio::OpenError ||
      sink->error() == QAudio::FatalError) {
    return refused(Fail(texts::kSoundOutputFailed));
  }
  return {};
}

bool Player::Switch(const std::string& path) {
  // Not once the sound has gone to the sink to the end: it is only playing out.
  if (!sink_ || stream_->atEnd() || tail_->isActive()) return false;
  return stream_->Sound().SwitchTo(path);
}

void Player::Loop(bool loop) {
  if (sink_ && !tail_->isActive()) stream_->Sound().SetLoop(loop);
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
  // Told last, when the player is ready for the next sound: the end may start one.
  std::function<void()> ended = std::move(ended_);
  ended_ = nullptr;
  if (sink_) Retire();
  if (ended) ended();
}

void Player::Retire() {
  QAudioSink* sink = sink_;
  sink_ = nullptr;
  stream_ = nullptr;
  QObject::disconnect(sink, &QAudioSink::stateChanged, nullptr, nullptr);
  sink->stop();
  // Later, from the event loop: Qt's sink may run events while it is destroyed, and Release can
  // be called from the sink's own signal.
  sink->deleteLater();
  std::erase_if(retired_, [](const QPointer<QAudioSink>& p) { return p.isNull(); });
  retired_.emplace_back(sink);
}

}  // namespace orvane
