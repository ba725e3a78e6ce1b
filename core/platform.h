// The services the program leans on, behind one small interface that core/ declares and uses
// without Qt. The Qt implementation is QtPlatform (platform/qt_platform.h); tests use
// FakePlatform (tests/support/fake_platform.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/sound_picture.h"
#include "files/status.h"

namespace orvane {

// How an engine run ended.
struct RunEnd {
  bool exited = false;  // true: ended by exit(); false: killed by a signal
  int status = 0;       // exit status, or the signal number
  // The line of its error output that says why it ended (not a usage hint after it), shortened
  // to a few hundred characters.
  std::string lastErrorLine;
  bool failed() const { return !exited || status != 0; }
};

// The kinds of file the dialogs choose. Each kind's dialog opens in the folder where a file of
// that kind was last chosen.
enum class FileKind {
  Sound,   // a source for a slot
  Render,  // a Wav Out render
  Preset,  // a preset, stored or loaded
  Engine,  // the engine program
};

// How a sound ended (Platform::PlaySound): ok when it played out, was replaced or stopped.
using SoundEnded = std::function<void(const Status& why)>;

class Platform {
 public:
  virtual ~Platform() = default;

  // Exclamation icon, one OK button, title "Orvane"; returns when dismissed.
  virtual void MessageBox(const std::string& text) = 0;

  // File dialogs with a "desc|pattern|desc|pattern" filter; return the full path or "".
  // `title` says what the dialog is for ("Store Preset"; "": the toolkit's own). defaultSuffix
  // (without the dot) is added to a typed name that has no extension; "" adds none.
  // suggestedName is the name the save dialog offers ("": none).
  virtual std::string OpenDialog(FileKind kind, const std::string& filter,
                                 const std::string& title = "") = 0;
  virtual std::string SaveDialog(FileKind kind, const std::string& filter,
                                 const std::string& defaultSuffix, const std::string& title = "",
                                 const std::string& suggestedName = "") = 0;

  // Starts playing a sound file and returns at once; a new call replaces a sound still playing.
  // Fails, saying why, when the file is no sound it can play (as CheckSound says) or the sound
  // output is known to be out of reach. `ended` (may
  // be empty) is called once, on the event loop (or before PlaySound returns, for a sound
  // refused at once), when this sound is over: played out, replaced, stopped, or refused. Its
  // `why` fails when the sound did not start (no sound output could be reached) or stopped
  // before its end (its file cut short or gone while it played, the sound output lost); the
  // reason is then the whole message for the user (a refusal that PlaySound returns is not
  // told again).
  virtual Status PlaySound(const std::string& path, SoundEnded ended) = 0;
  // Cuts the sound playing short (nothing when none plays).
  virtual void StopSound() = 0;
  // Whether `path` is a sound file that could be played and rendered, or why not, naming the
  // file (it cannot be found, is no regular file, holds no sound). Never waits on the file.
  virtual Status CheckSound(const std::string& path) = 0;

  // PlaySound from `seconds` into the file.
  virtual Status PlaySoundFrom(const std::string& path, double seconds, SoundEnded ended) = 0;
  // Hands the sound playing over to `path` at the position it has reached, crossfading, without
  // a gap; the sound goes on as the same sound (its `ended` is kept). Fails, changing nothing,
  // when nothing plays or `path` cannot take over (not a sound, another rate or channel count):
  // the caller then plays it afresh.
  virtual Status SwitchSound(const std::string& path) = 0;
  // Whether the sound playing starts again when it ends; every new sound starts without.
  virtual void LoopSound(bool loop) = 0;
  // What plays now and where (an empty path when nothing plays).
  virtual PlayingSound SoundPlaying() = 0;
  // Reads a sound file's picture in `columns` columns (0: its facts only). The function given
  // may be called from any thread.
  virtual std::function<SoundPicture(const std::string& path, int columns)> SoundReader() = 0;

  // Tells the user that a render in the background is complete (a Wav Out): a desktop
  // notification that can open the file's folder, or, where none can be shown, a note on the
  // panel. Never waits.
  virtual void TellRenderDone(const std::string& summary, const std::string& body,
                              const std::string& path) = 0;
  // A note on the panel that waits for nobody, about the file at `path` (its link shows the
  // file in its folder).
  virtual void ShowNote(const std::string& summary, const std::string& body,
                        const std::string& path) = 0;
  // Shows a file selected in the desktop's file manager (or its folder); where none answers, a
  // message says where the file is. Never waits.
  virtual void ShowFile(const std::string& path) = 0;

  // Starts argv[0] with the arguments argv[1..] (no shell), detached from the program's
  // lifetime, without waiting. onEnd is called later, on the event loop, when it ends
  // (never if the program ends first). Gives the run's number (for StopRun), or why it could
  // not be started.
  virtual Result<int> Launch(const std::vector<std::string>& argv,
                             std::function<void(const RunEnd&)> onEnd) = 0;

  // Ends a run that is still going (the engine and whatever it started) and returns at once,
  // without waiting for it to end; its onEnd is never called. A run that has ended already is
  // left alone.
  virtual void StopRun(int run) = 0;

  virtual std::string CurrentDirectory() = 0;

  // Per-user settings kept between starts, by key ("" for a key never set).
  virtual std::string Setting(const std::string& key) = 0;
  virtual void SetSetting(const std::string& key, const std::string& value) = 0;

  // Ends the program at once.
  virtual void EndProgram() = 0;
};

}  // namespace orvane
