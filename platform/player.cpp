#include "platform/player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/texts.h"
#include "files/paths.h"
#include "platform/playback_stream.h"
#include "platform/sound_file.h"

namespace orvane {

namespace {

// What the sink holds ahead of what is heard. A switch to a new render is heard after it (what
// the sink holds plays first), so it is short; the player's thread has nothing else to do, so it
// need not ride over the window's busy moments, only over the machine's.
constexpr qint64 kBufferUs = 60'000;
// How often the sink is topped up.
constexpr int kFeedMs = 5;
// After the last sample went to the sink, how long past what it holds the sink is kept.
constexpr int kTailMarginMs = 250;

// What the caller's side tells the player's thread.
enum Word { kStart, kSwitch, kLoop, kStop };

// The player's thread: one for the program, started by the first player and never ended, so
// that what Qt Multimedia makes on it (its PulseAudio connection, the sinks) lives as long as
// the program.
QThread* PlayerThread() {
  static QThread* const thread = [] {
    auto* t = new QThread;
    t->setObjectName(QStringLiteral("orvane-player"));
    t->start();
    return t;
  }();
  return thread;
}

}  // namespace

struct Player::Shared {
  std::mutex lock;
  // The caller's side, to tell a sound's end on; null once the player has gone.
  QObject* context = nullptr;
  Player* player = nullptr;
  // Where the sound is, as the player's thread saw it at its last feed.
  int sound = 0;
  std::string path;
  double seconds = 0;
  bool readToEnd = false;  // every sample is with the sink: only playing out
  long long done = 0;      // the words dealt with
};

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

// The player's side on its thread: the sink, the stream it plays, the timers that feed it.
class SoundFeeder : public QObject {
 public:
  explicit SoundFeeder(std::shared_ptr<Player::Shared> shared)
      : shared_(std::move(shared)), tail_(new QTimer(this)), feed_(new QTimer(this)) {
    tail_->setSingleShot(true);
    connect(tail_, &QTimer::timeout, this, [this] { Release(Because(stream_)); });
    feed_->setInterval(kFeedMs);
    feed_->setTimerType(Qt::PreciseTimer);
    connect(feed_, &QTimer::timeout, this, [this] { Feed(); });
  }
  ~SoundFeeder() override {
    Release({}, false);
    DeleteRetired();
  }

  void Hear(long long word, int what, int sound, const std::string& path, double seconds,
            bool on) {
    switch (what) {
      case kStart:
        Release({}, false);  // the caller's side told that sound's end already
        Start(sound, path, seconds);
        break;
      case kSwitch:
        if (sound == sound_ && stream_ && !stream_->Sound().AtEnd())
          stream_->Sound().SwitchTo(path);
        break;
      case kLoop:
        if (sound == sound_ && stream_ && !stream_->Sound().AtEnd())
          stream_->Sound().SetLoop(on);
        break;
      case kStop:
        if (sound == sound_) Release({}, false);
        break;
    }
    word_ = word;
    Publish();
  }

 private:
  // Why the sound is over: "" when it played out.
  static std::string Because(const std::unique_ptr<PlayedStream>& stream) {
    if (!stream || stream->Sound().StopReason().empty()) return "";
    return texts::kSoundStopped + stream->Sound().StopReason();
  }

  void Start(int sound, const std::string& path, double seconds) {
    DeleteRetired();
    sound_ = sound;
    SF_INFO info;
    if (const Status readable = OpenSoundFile(path, info).status(); !readable.ok())
      return Release(texts::kSoundNotPlayed + readable.reason());
    std::unique_ptr<PlaybackStream> played =
        PlaybackStream::Open(path, std::llround(seconds * info.samplerate));
    if (!played) {
      return Release(texts::kSoundNotPlayed + files::ShownPath(files::LastPart(path)) +
                     texts::kSoundFileNoSound);
    }

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return Release(std::string(texts::kSoundNotPlayed) + texts::kSoundNoOutput);
    QAudioFormat format;
    format.setSampleRate(played->Rate());
    format.setChannelCount(played->Channels());
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
      return Release(texts::kSoundNotPlayed + std::string(texts::kSoundFormatRefused) +
                     std::to_string(played->Rate()) + texts::kSoundFormatHz +
                     std::to_string(played->Channels()) + texts::kSoundFormatChannels);
    }

    auto* sink = new QAudioSink(device, format);
    sink->setBufferSize(format.bytesForDuration(kBufferUs));
    connect(sink, &QAudioSink::stateChanged, this, [this, sink](QAudio::State s) {
      // The sink gave up: the server went away, the stream failed. (Idle is only an underrun:
      // the next feed goes on.)
      if (sink == sink_ && s == QAudio::StoppedState)
        Release(texts::kSoundStopped + std::string(texts::kSoundOutputLost));
    });
    sink_ = sink;
    stream_ = std::make_unique<PlayedStream>(std::move(played), format.sampleFormat());
    device_ = sink->start();
    if (!device_ || sink->state() == QAudio::StoppedState || sink->error() == QAudio::OpenError ||
        sink->error() == QAudio::FatalError) {
      return Release(std::string(texts::kSoundNotPlayed) + texts::kSoundOutputFailed);
    }
    Feed();
    if (sink_) feed_->start();
  }

  void Feed() {
    if (!sink_) return;
    if (const qint64 free = sink_->bytesFree(); free > 0) {
      const QByteArray& samples = stream_->Next(free);
      if (!samples.isEmpty()) device_->write(samples);
    }
    if (stream_->Sound().AtEnd() && feed_->isActive()) {
      // Every sample is with the sink; give what it holds time to play out.
      feed_->stop();
      tail_->start(static_cast<int>(sink_->format().durationForBytes(Held()) / 1000) +
                   kTailMarginMs);
    }
    Publish();
  }

  qint64 Held() const { return std::max<qint64>(sink_->bufferSize() - sink_->bytesFree(), 0); }

  // What the caller's side may ask of the sound at any moment.
  void Publish() {
    std::string path;
    double seconds = 0;
    bool readToEnd = false;
    if (sink_) {
      PlaybackStream& sound = stream_->Sound();
      // What the stream has handed over, less what the sink still holds unplayed.
      long long frame = sound.Position() - Held() / stream_->BytesPerFrame();
      if (frame < 0) frame = sound.Loop() ? frame + sound.Frames() : 0;
      path = sound.Path();
      seconds = static_cast<double>(std::max(frame, 0LL)) / sound.Rate();
      readToEnd = sound.AtEnd();
    }
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->sound = sink_ ? sound_ : 0;
    shared_->path = std::move(path);
    shared_->seconds = seconds;
    shared_->readToEnd = readToEnd;
    shared_->done = word_;
  }

  // Ends the sound playing; with `tell`, the caller's side hears of it (`why`: "" when it
  // played out).
  void Release(const std::string& why, bool tell = true) {
    tail_->stop();
    feed_->stop();
    const int sound = sound_;
    sound_ = 0;
    if (sink_) Retire();
    Publish();
    if (!tell || sound == 0) return;
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (!shared_->context) return;
    Player* player = shared_->player;
    const Status status = why.empty() ? Status() : Status(Fail(why));
    QMetaObject::invokeMethod(
        shared_->context, [player, sound, status] { player->Ended(sound, status); },
        Qt::QueuedConnection);
  }

  void Retire() {
    QAudioSink* sink = sink_;
    sink_ = nullptr;
    device_ = nullptr;
    stream_.reset();
    disconnect(sink, &QAudioSink::stateChanged, nullptr, nullptr);
    sink->stop();
    // Deleted by the next Start or by the feeder's end, never here: Release can be called from
    // the sink's own signal. (Not by deleteLater: a sink's deferred deletion, pending as the
    // feeder went and deleted the sink, was once delivered to the freed sink.)
    retired_.push_back(sink);
  }

  void DeleteRetired() {
    for (QAudioSink* sink : retired_) delete sink;
    retired_.clear();
  }

  std::shared_ptr<Player::Shared> shared_;
  QTimer* tail_;  // lets the last buffered samples play out before release
  QTimer* feed_;  // tops the sink up while the sound has samples left
  int sound_ = 0;
  long long word_ = 0;
  QAudioSink* sink_ = nullptr;
  std::unique_ptr<PlayedStream> stream_;  // what sink_ plays
  QIODevice* device_ = nullptr;           // sink_'s, written to
  // Sinks stopped and waiting to be deleted (owned).
  std::vector<QAudioSink*> retired_;
};

Player::Player() : shared_(std::make_shared<Shared>()), context_(std::make_unique<QObject>()) {
  shared_->context = context_.get();
  shared_->player = this;
  feeder_ = new SoundFeeder(shared_);
  feeder_->moveToThread(PlayerThread());
}

Player::~Player() {
  {
    // Nobody is told of an end once the player has gone.
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->context = nullptr;
    shared_->player = nullptr;
  }
  // On its thread, after the words told before: the sound stops and the sink goes.
  feeder_->deleteLater();
}

void Player::Tell(int sound, int what, const std::string& path, double seconds, bool on) {
  const long long word = ++told_;
  SoundFeeder* feeder = feeder_;
  QMetaObject::invokeMethod(
      feeder, [feeder, word, what, sound, path, seconds, on] {
        feeder->Hear(word, what, sound, path, seconds, on);
      },
      Qt::QueuedConnection);
}

Status Player::Play(const std::string& path, SoundEnded ended) {
  return PlayFrom(path, 0, std::move(ended));
}

Status Player::PlayFrom(const std::string& path, double seconds, SoundEnded ended) {
  Stop();
  // Why a file does not play, in the user's words (OpenSoundFile never waits on a named pipe).
  SF_INFO info;
  if (const Status readable = OpenSoundFile(path, info).status(); !readable.ok()) {
    if (ended) ended({});
    return readable;
  }
  sound_ = ++lastSound_;
  ended_ = std::move(ended);
  path_ = path;
  rate_ = info.samplerate;
  channels_ = info.channels;
  startSeconds_ =
      std::clamp(seconds, 0.0, static_cast<double>(info.frames) / info.samplerate);
  Tell(sound_, kStart, path, seconds);
  started_ = told_;
  return {};
}

bool Player::Switch(const std::string& path) {
  if (sound_ == 0) return false;
  {
    // Not once the sound has gone to the sink to the end: it is only playing out.
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (shared_->sound == sound_ && shared_->readToEnd) return false;
  }
  SF_INFO info;
  if (!OpenSoundFile(path, info).ok() || info.samplerate != rate_ || info.channels != channels_)
    return false;
  path_ = path;
  Tell(sound_, kSwitch, path);
  return true;
}

void Player::Loop(bool loop) {
  if (sound_ != 0) Tell(sound_, kLoop, "", 0, loop);
}

PlayingSound Player::Now() const {
  if (sound_ == 0) return {};
  std::lock_guard<std::mutex> hold(shared_->lock);
  if (shared_->done < started_) return {path_, startSeconds_};  // not started yet
  if (shared_->sound != sound_) return {};  // over, its end on its way
  // A switch not yet made is the sound coming in.
  if (shared_->done < told_) return {path_, shared_->seconds};
  return {shared_->path, shared_->seconds};
}

void Player::Stop() {
  if (sound_ == 0) return;
  Tell(sound_, kStop);
  Ended(sound_, {});
}

void Player::Ended(int sound, const Status& why) {
  if (sound != sound_) return;  // told already (stopped, replaced)
  sound_ = 0;
  // Told last, when the player is ready for the next sound: the end may start one.
  SoundEnded ended = std::move(ended_);
  ended_ = nullptr;
  if (ended) ended(why);
}

}  // namespace orvane
