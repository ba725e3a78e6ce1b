// Preset files: the panel's settings as thirteen lines of text, and the Preset Store and Preset
// Load plates that write and read them. Plain C++ and POSIX, no Qt.
//
// The file, line by line, each line ended by CR LF:
//    1 modulator path        text
//    2 carrier path          text
//    3 Chunk Length value    number
//    4 Chunk Overlap value   number
//    5 Band Count value      number
//    6 knob 1 face           number
//    7 knob 2 face           number
//    8 knob 3 face           number
//    9 knob 1 position       number
//   10 knob 2 position       number
//   11 knob 3 position       number
//   12 lit lamp (litKnob)    number
//   13 display text          text
// Nothing else: no header, version or checksum. `recorded`, the drag and the engine path are not
// stored.
//
// Writing: a text line holds the text unchanged, without quotes. A number line holds a blank (a
// minus sign instead for a negative number), the decimal digits and one trailing blank: " 1024 ",
// "-5 ".
//
// Reading:
// - A line ends at LF; a CR right before that LF belongs to the line end too (so CR LF and LF
//   files both read). A CR anywhere else is part of the line. The end of the file also ends a last
//   line that has no line end, unless that line would be empty.
// - A text item is the whole line without its line end.
// - A number item: blanks (spaces and tabs) around it are ignored; then an optional sign ('+' or
//   '-'), then one or more decimal digits, and nothing else. The value must lie in -32768..32767.
//   An empty line, "abc", "12abc", "1 2", "1.5", "0x10" or a lone sign hold no number; 40000 and
//   -40000 are out of range. Leading zeros are allowed ("007" is 7).
// - Anything after line 13 is ignored. The values are taken as they are (no range check of the
//   panel's own: a Chunk Length of 3000 goes to the engine as 3000).
// - The file is read whole (at most kPresetMaxBytes) and all thirteen lines are checked before
//   anything is applied: a refused file changes nothing.
//
// Reasons (shown after texts::kPresetNotRead / kPresetNotWritten) name the line and what is wrong,
// e.g. "line 3 (Chunk Length) holds no whole number", "the file has only 12 of its 13 lines", or
// the path and the system's error text, "/home/u/x.ovp: Permission denied".
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "core/state.h"
#include "files/status.h"

namespace orvane {

// The thirteen items of a preset file, in file order.
struct Preset {
  std::string modulatorPath;
  std::string carrierPath;
  // Knob n at n - 1: the file holds the three values, then the three faces (what each knob
  // shows at its position: written so, checked as numbers when read, not kept), then the three
  // positions.
  std::array<Knob, kKnobCount> knobs{};
  Int16 litKnob = 0;
  std::string display;

  bool operator==(const Preset&) const = default;
};

// The number of lines in a preset file.
inline constexpr int kPresetLines = 13;
// Larger files are refused unread: thirteen lines of paths and numbers are far smaller.
inline constexpr std::size_t kPresetMaxBytes = std::size_t{1} << 20;

// The preset of the panel's current settings.
Preset PresetFromState(const PanelState& s);

// Puts a preset's items into the state: the ten numbers, the two paths and the display text.
// `recorded`, the drag and everything else stay as they are.
void ApplyPreset(const Preset& p, PanelState& s);

// The number line's text without its line end: " 1024 ", "-5 ".
std::string PresetNumberLine(Int16 v);

// The file's bytes. Fails only when a text item holds a line feed, which a line of the file
// cannot keep.
Result<std::string> WritePresetText(const Preset& p);

// Checks the file's bytes whole: the preset, or which line and what is wrong.
Result<Preset> ParsePresetText(std::string_view text);

// Replaces (or creates) the file at `path` with `text`: written to a new file beside it, flushed
// to disk, then renamed over it. On failure the temporary file is removed and an existing file is
// left as it was. A symbolic link is followed: the file it names is replaced, the link kept. A
// named pipe, a device or a socket is refused, never replaced.
Status WritePresetFile(const std::string& path, const std::string& text);

// Reads the whole file (a regular file of at most kPresetMaxBytes).
Result<std::string> ReadPresetFile(const std::string& path);

// Preset Store: the save dialog "Store Preset" (filter texts::kPresetFilter; a name typed
// without an extension gets ".ovp"; the modulator's name suggested, "voice.ovp"), then the file. Returns whether a file was written.
bool PresetStore(const PanelState& s, Platform& p);

// Preset Load: the open dialog (texts::kPresetLoadFilter: presets, or every file),
// then the file, checked whole before anything is applied. Returns whether the state changed
// (the panel then repaints knobs, lamps, fields).
bool PresetLoad(PanelState& s, Platform& p);

// Preset Load's checks, message and change on a file named already (orvane's command line, a
// file dropped on the panel).
bool PresetLoadFile(PanelState& s, Platform& p, const std::string& path);

// The presets stored or loaded last, newest first: at most kRecentPresets full paths, kept in the
// user's settings (texts::kSettingRecentPresets, a path a line) for the panel's menu. Preset
// Store and a Preset Load that applies its file remember it (a path holding a line break
// cannot be kept, and is not).
inline constexpr std::size_t kRecentPresets = 8;
std::vector<std::string> RecentPresets(Platform& p);
void RememberRecentPreset(Platform& p, const std::string& path);

// Whether a file's name marks it as a preset: it ends in ".ovp", in any case ("x.OVP"), after a
// name of at least one character.
bool IsPresetName(const std::string& path);

}  // namespace orvane
