// A failed run in the user's words: the engine's last lines as the engine writes them (taken
// from runs of the real engine on a missing, an unreadable and a text file, into a missing, a
// closed and a full folder), and what the panel says for each.
#include "core/run_failure.h"

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace orvane {
namespace {

TEST(PlainRunFailure, NamesTheSlotOrTheOutputAndTheFileForWhatTheUserCanMend) {
  const RunFiles record = {"/home/u/voices/gone-voice.ogg", "/home/u/synths/pad.wav",
                           "/home/u/.local/state/orvane/vocoder.tmp", true};
  const RunFiles wavOut = {"/home/u/voices/take: one.wav", "/home/u/voices/take: one.wav",
                           "/media/usb/renders/take.flac", false};
  struct Case {
    const RunFiles* files;
    std::string line;
    std::string said;  // "" for the engine's own line
  };
  const Case cases[] = {
      {&record, "vocoder: /home/u/voices/gone-voice.ogg: System error : No such file or directory",
       "The modulator gone-voice.ogg cannot be found."},
      {&record, "vocoder: /home/u/synths/pad.wav: System error : No such file or directory",
       "The carrier pad.wav cannot be found."},
      {&record, "vocoder: /home/u/synths/pad.wav: System error : Permission denied",
       "The carrier pad.wav cannot be read: you have no permission to read it."},
      {&record, "vocoder: /home/u/voices/gone-voice.ogg: Format not recognised",
       "The modulator gone-voice.ogg is not a sound file the engine can read."},
      {&record, "vocoder: /home/u/synths/pad.wav: Is a directory",
       "The carrier pad.wav is not a sound file the engine can read."},
      {&record, "vocoder: /home/u/synths/pad.wav: holds no audio frames",
       "The carrier pad.wav is not a sound file the engine can read."},
      {&record,
       "vocoder: /home/u/.local/state/orvane/vocoder.tmp: could not be written: System error : "
       "No space left on device",
       "There is no space left on the disk for the preview vocoder.tmp."},
      // A path holding ": " is found whole; a modulator that is also the carrier is the
      // modulator.
      {&wavOut, "vocoder: /home/u/voices/take: one.wav: System error : No such file or directory",
       "The modulator take: one.wav cannot be found."},
      {&wavOut, "vocoder: /media/usb/renders/take.flac: No such file or directory",
       "The output take.flac cannot be written: its folder /media/usb/renders does not exist."},
      {&wavOut, "vocoder: /media/usb/renders/take.flac: Permission denied",
       "The output take.flac cannot be written: you have no permission to write it in the "
       "folder /media/usb/renders."},
      {&wavOut, "vocoder: /media/usb/renders/take.flac: Read-only file system",
       "The output take.flac cannot be written: the folder /media/usb/renders is on a "
       "read-only disk."},
      {&wavOut,
       "vocoder: /media/usb/renders/take.flac: could not be written: System error : Disk quota "
       "exceeded",
       "There is no space left on the disk for the output take.flac."},
      // The bundled engine's own sentences about a source, whatever name it was started as.
      {&record, "vocoder: /home/u/voices/gone-voice.ogg cannot be found",
       "The modulator gone-voice.ogg cannot be found."},
      {&record, "orvane-vocoder: /home/u/synths/pad.wav cannot be read: you have no permission to "
                "read it",
       "The carrier pad.wav cannot be read: you have no permission to read it."},
      {&record, "vocoder: /home/u/synths/pad.wav is not a sound file the engine can read",
       "The carrier pad.wav is not a sound file the engine can read."},
      {&record,
       "vocoder: /home/u/synths/pad.wav is not a sound file the engine can read: Supported file "
       "format but file is malformed",
       "The carrier pad.wav is not a sound file the engine can read."},
      {&record, "vocoder: /home/u/synths/pad.wav is a folder, not a sound file",
       "The carrier pad.wav is not a sound file the engine can read."},
      {&wavOut, "vocoder: /home/u/voices/take: one.wav cannot be found",
       "The modulator take: one.wav cannot be found."},
      {&record, "vocoder: /home/u/synths/pad.wav cannot be read: Input/output error", ""},
      {&record, "vocoder: /home/u/voices/gone-voice.ogg.bak cannot be found", ""},
      {&record, "vocoder: /home/u/voices/gone-voice.ogg has gone", ""},
      // The rest keeps the engine's words: reasons no sentence covers, lines naming no file of
      // the run, another engine's lines.
      {&record, "vocoder: out of memory", ""},
      {&record, "vocoder: CHUNK_LENGTH: must be from 16 to 65536, not 3000", ""},
      {&wavOut, "vocoder: /media/usb/renders/take.flac: not a regular file", ""},
      {&wavOut, "vocoder: /media/usb/renders/take.flac: Is a directory", ""},
      {&record, "vocoder: /home/u/synths/pad.wav: could not start a thread: Resource busy", ""},
      {&record, "vocoder: /home/u/voices/gone-voice.ogg.bak: Format not recognised", ""},
      {&record, "/home/u/voices/gone-voice.ogg: System error : No such file or directory", ""},
      {&record, "Segmentation fault", ""},
      {&record, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(support::Unisolated(PlainRunFailure(*c.files, c.line)), c.said);
  }
}

}  // namespace
}  // namespace orvane
