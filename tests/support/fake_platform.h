// A scripted stand-in for the platform: records messages, dialogs, sounds and launches, and
// answers dialogs from a queue. For tests.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/platform.h"

namespace orvane {

class FakePlatform : public Platform {
 public:
  struct Dialog {
    FileKind kind = FileKind::Sound;
    bool save = false;
    std::string filter;
    std::string defaultSuffix;
    std::string title;
    std::string suggestedName;
  };
  struct Launched {
    std::vector<std::string> argv;
    std::function<void(const RunEnd&)> onEnd;
    bool stopped = false;  // StopRun ended it: it never reports
  };

  // What the next dialogs answer, in order; an exhausted queue answers "" (cancelled).
  std::deque<std::string> dialogAnswers;
  // When set, Launch fails with this reason.
  std::string launchError;
  // When set, PlaySound finds no sound output and says this.
  std::string noSoundOutput;
  // Files that are no sound, with why (as the real player says it): CheckSound refuses them,
  // PlaySound does not play them. Every other file is a sound.
  std::map<std::string, std::string> notSounds;
  std::string currentDirectory = "/work/dir";

  std::vector<std::string> messages;
  std::vector<Dialog> dialogs;
  std::vector<std::string> played;
  std::vector<Launched> launches;
  std::map<std::string, std::string> settings;
  // What SoundPlaying says while a sound plays (PlaySoundFrom sets it; a test moves it on).
  PlayingSound playing;
  bool looping = false;
  // When set, SwitchSound refuses with this reason (a render of another rate).
  std::string switchRefused;
  // What SoundReader reads, by path (a missing path reads as no sound).
  std::map<std::string, SoundPicture> pictures;
  int endCalls = 0;
  // The order of everything the program asked for: "message:...", "open:...", "save:...",
  // "play:...", "stop sound", "launch:<argv0>", "stop:<launch index>", "show:<file>", "end".
  std::vector<std::string> events;

  void MessageBox(const std::string& text) override {
    messages.push_back(text);
    events.push_back("message:" + text);
  }
  std::string OpenDialog(FileKind kind, const std::string& filter,
                         const std::string& title = "") override {
    dialogs.push_back({kind, false, filter, "", title, ""});
    events.push_back("open:" + filter);
    return NextAnswer();
  }
  std::string SaveDialog(FileKind kind, const std::string& filter,
                         const std::string& defaultSuffix, const std::string& title = "",
                         const std::string& suggestedName = "") override {
    dialogs.push_back({kind, true, filter, defaultSuffix, title, suggestedName});
    events.push_back("save:" + filter);
    return NextAnswer();
  }
  // As the real player: a new sound ends the one playing, a sound that cannot play ends at once.
  Status PlaySound(const std::string& path, SoundEnded ended) override {
    EndSound();
    events.push_back("play:" + path);
    if (const Status sound = CheckSound(path); !sound.ok()) {
      if (ended) ended({});
      return sound;
    }
    if (!noSoundOutput.empty()) {
      if (ended) ended({});
      return Fail(noSoundOutput);
    }
    played.push_back(path);
    soundEnded_ = std::move(ended);
    playing = {path, 0};
    soundOn_ = true;
    return {};
  }
  Status CheckSound(const std::string& path) override {
    const auto it = notSounds.find(path);
    if (it != notSounds.end()) return Fail(it->second);
    return {};
  }
  void StopSound() override {
    events.push_back("stop sound");
    EndSound();
  }
  Status PlaySoundFrom(const std::string& path, double seconds, SoundEnded ended) override {
    const Status played = PlaySound(path, std::move(ended));
    if (played.ok()) playing = {path, seconds};
    return played;
  }
  Status SwitchSound(const std::string& path) override {
    events.push_back("switch:" + path);
    if (!soundOn_) return Fail("nothing plays");
    if (!switchRefused.empty()) return Fail(switchRefused);
    playing.path = path;
    return {};
  }
  void LoopSound(bool loop) override {
    events.push_back(loop ? "loop on" : "loop off");
    looping = loop;
  }
  PlayingSound SoundPlaying() override { return soundOn_ ? playing : PlayingSound{}; }
  std::function<SoundPicture(const std::string&, int)> SoundReader() override {
    return [this](const std::string& path, int) {
      const auto it = pictures.find(path);
      return it == pictures.end() ? SoundPicture{} : it->second;
    };
  }
  void TellRenderDone(const std::string& summary, const std::string& body,
                      const std::string& path) override {
    events.push_back("told:" + summary + "|" + body + "|" + path);
  }
  void ShowNote(const std::string& summary, const std::string& body,
                const std::string& path) override {
    events.push_back("note:" + summary + "|" + body + "|" + path);
  }
  void ShowFile(const std::string& path) override { events.push_back("show:" + path); }
  std::string Setting(const std::string& key) override {
    const auto it = settings.find(key);
    return it == settings.end() ? "" : it->second;
  }
  void SetSetting(const std::string& key, const std::string& value) override {
    settings[key] = value;
  }
  Result<int> Launch(const std::vector<std::string>& argv,
                     std::function<void(const RunEnd&)> onEnd) override {
    events.push_back("launch:" + (argv.empty() ? std::string() : argv[0]));
    if (!launchError.empty()) return Fail(launchError);
    launches.push_back({argv, std::move(onEnd)});
    // The run's number is its index in `launches` plus one.
    return static_cast<int>(launches.size());
  }
  void StopRun(int run) override {
    Launched& l = launches.at(static_cast<size_t>(run - 1));
    events.push_back("stop:" + std::to_string(run - 1));
    l.stopped = true;
    l.onEnd = nullptr;
  }
  std::string CurrentDirectory() override { return currentDirectory; }
  void EndProgram() override {
    ++endCalls;
    events.push_back("end");
  }

  // The sound playing plays out (nothing when none plays), or, with a reason, stops before its
  // end saying so (its file cut short while it played; the sound output lost).
  void EndSound(const std::string& why = "") {
    looping = false;
    soundOn_ = false;
    auto ended = std::move(soundEnded_);
    soundEnded_ = nullptr;
    if (ended) ended(why.empty() ? Status{} : Fail(why));
  }

  // Ends launch i as the engine would; a stopped launch has nobody to tell.
  void FinishLaunch(size_t i, int status, const std::string& lastErrorLine = "") {
    RunEnd end;
    end.exited = true;
    end.status = status;
    end.lastErrorLine = lastErrorLine;
    if (launches.at(i).onEnd) launches.at(i).onEnd(end);
  }

 private:
  std::string NextAnswer() {
    if (dialogAnswers.empty()) return "";
    std::string a = std::move(dialogAnswers.front());
    dialogAnswers.pop_front();
    return a;
  }
  SoundEnded soundEnded_;
  bool soundOn_ = false;
};

}  // namespace orvane
