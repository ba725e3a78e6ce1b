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
#include "platform/sound_file.h"

namespace orvane {

namespace {

// The sink's buffer: small enough that a new Play cuts the old sound at once, large enough for
// the 20 ms periods in which Qt feeds PulseAudio.
constexpr qint64 kBufferUs = 500'000;
// After the last sample went to the sink, how long past its buffer the sink is kept.
constexpr int kTailMarginMs = 250;

// A sound file as a stream of samples in the sink's format, read as the sink asks for them.
class SoundStream : public QIODevice {
 public:
  SoundStream(SoundFile file, const SF_INFO& info, QAudioFormat::SampleFormat format,
              QObject* parent)
      : QIODevice(parent),
        file_(std::move(file)),
        channels_(info.channels),
        format_(format),
        framesLeft_(info.frames) {}

  bool isSequential() const override { return true; }
  bool atEnd() const override { return file_ == nullptr; }
  // Exact, so that the sink lowers its pre-buffering for a sound shorter than it.
  qint64 bytesAvailable() const override {
    return file_ ? std::max<sf_count_t>(framesLeft_, 0) * BytesPerFrame() : 0;
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (!file_) return 0;
    const qint64 frames = maxSize / BytesPerFrame();
    if (frames <= 0) return 0;
    samples_.resize(static_cast<size_t>(frames * channels_));
    const sf_count_t got = sf_readf_float(file_.get(), samples_.data(), frames);
    if (got <= 0) {
      // The end, or a read error in a damaged file: either way the sound is over.
      file_.reset();
      return 0;
    }
    framesLeft_ -= got;
    const size_t n = static_cast<size_t>(got * channels_);
    if (format_ == QAudioFormat::Float) {
      std::memcpy(data, samples_.data(), n * sizeof(float));
    } else {
      auto* out = reinterpret_cast<qint16*>(data);
      for (size_t i = 0; i < n; ++i) {
        const float v = std::clamp(samples_[i], -1.0f, 1.0f);
        out[i] = static_cast<qint16>(std::lrint(v * 32767.0f));
      }
    }
    return got * BytesPerFrame();
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  qint64 BytesPerFrame() const {
    return channels_ * (format_ == QAudioFormat::Float ? qint64{sizeof(float)} : qint64{2});
  }
  SoundFile file_;  // null once the sound has been read to its end
  int channels_;
  QAudioFormat::SampleFormat format_;
  sf_count_t framesLeft_;
  std::vector<float> samples_;
};

}  // namespace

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
  Stop();
  ended_ = std::move(ended);
  // A sound that does not start is over at once.
  auto refused = [this](Status why) {
    Release();
    return why;
  };

  SF_INFO info;
  SoundFile file = OpenSoundFile(path, info);
  if (!file || info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) return refused({});

  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return refused(Fail(texts::kSoundNoOutput));
  QAudioFormat format;
  format.setSampleRate(info.samplerate);
  format.setChannelCount(info.channels);
  format.setSampleFormat(QAudioFormat::Float);
  if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) {
    return refused(Fail(texts::kSoundFormatRefused + std::to_string(info.samplerate) +
                        texts::kSoundFormatHz + std::to_string(info.channels) +
                        texts::kSoundFormatChannels));
  }

  // The stream is the sink's child, so the sink, which reads from it, always goes first.
  auto* sink = new QAudioSink(device, format);
  sink->setBufferSize(format.bytesForDuration(kBufferUs));
  auto* stream = new SoundStream(std::move(file), info, format.sampleFormat(), sink);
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
  sink->start(stream);
  if (sink->state() == QAudio::StoppedState || sink->error() == QAudio::OpenError ||
      sink->error() == QAudio::FatalError) {
    return refused(Fail(texts::kSoundOutputFailed));
  }
  return {};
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
  QObject::disconnect(sink, &QAudioSink::stateChanged, nullptr, nullptr);
  sink->stop();
  // Later, from the event loop: Qt's sink may run events while it is destroyed, and Release can
  // be called from the sink's own signal.
  sink->deleteLater();
  std::erase_if(retired_, [](const QPointer<QAudioSink>& p) { return p.isNull(); });
  retired_.emplace_back(sink);
}

}  // namespace orvane
