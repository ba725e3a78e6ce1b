/*
 * Turns the panel's settings into the text of a preset file and back, and keeps the list of
 * recently used presets. Storing goes from PanelState to a Preset, to text, to the file; loading
 * runs the other way, and the state is touched only once reading and parsing have both succeeded.
 * A failed step hands its reason on as a Result or Status, which PresetStore and PresetLoadFile
 * show in a message box. The ten numbers pass through one array in both directions, so NumberItems
 * and SetNumberItems must agree on its order.
 */
#include "presets/presets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

#include "core/scales.h"
#include "core/texts.h"
#include "files/paths.h"
#include "files/whole_file.h"

namespace orvane {

namespace {

// The ten number items in file order (lines 3 to 12): the knobs' values, their faces, their
// positions, then the lit lamp. A face is what the knob shows at its position.
std::array<Int16, 10> NumberItems(const Preset& p) {
  std::array<Int16, 10> items{};
  for (size_t k = 0; k < p.knobs.size(); ++k) {
    items[k] = p.knobs[k].value;
    // The face comes from the position after WithinTravel, while the position itself is written as
    // it stands.
    items[3 + k] = FaceOf(WithinTravel(p.knobs[k].position));
    items[6 + k] = p.knobs[k].position;
  }
  items[9] = p.litKnob;
  return items;
}

// The preset the ten numbers give. The faces are not kept: a knob's face follows from its
// position.
void SetNumberItems(Preset& p, const std::array<Int16, 10>& items) {
  // A Knob takes its position first and its value second, the reverse of their order in the file.
  for (size_t k = 0; k < p.knobs.size(); ++k) p.knobs[k] = {items[6 + k], items[k]};
  p.litKnob = items[9];
}

constexpr const char* kLineEnd = "\r\n";

// `line` counts from 1, as in the file, so the table of item names is read at line - 1.
std::string LineName(int line) {
  return std::string(texts::kPresetLine) + std::to_string(line) + " (" +
         texts::kPresetItems[line - 1] + ")";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The faults are kept apart so that ParsePresetText can give a different reason for each.
enum class NumberFault { kNone, kEmpty, kNoNumber, kOutOfRange };

// Blanks around; an optional sign; one or more digits; nothing else; -32768..32767.
NumberFault ParseNumber(std::string_view line, Int16& out) {
  size_t b = 0, e = line.size();
  while (b < e && IsBlank(line[b])) ++b;
  while (e > b && IsBlank(line[e - 1])) --e;
  if (b == e) return NumberFault::kEmpty;
  bool negative = false;
  if (line[b] == '+' || line[b] == '-') {
    negative = line[b] == '-';
    ++b;
  }
  // A lone "-" ends here; "- 5" fails in the loop below, at the blank after the sign.
  if (b == e) return NumberFault::kNoNumber;
  // Saturates just above the largest magnitude, so any number of digits is safe.
  std::int32_t magnitude = 0;
  for (size_t i = b; i < e; ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') return NumberFault::kNoNumber;
    // For "99999999" the value stops growing at 99999, but the loop still checks the remaining
    // characters, so "99999999x" is no number rather than out of range.
    if (magnitude <= 32768) magnitude = magnitude * 10 + (c - '0');
  }
  const std::int32_t v = negative ? -magnitude : magnitude;
  // Checked after the sign is applied, because a magnitude of 32768 is allowed with a minus and
  // refused without one.
  if (v < -32768 || v > 32767) return NumberFault::kOutOfRange;
  out = static_cast<Int16>(v);
  return NumberFault::kNone;
}

// Splits off the first thirteen lines, without their line ends; returns how many were found.
int SplitLines(std::string_view text, std::array<std::string_view, kPresetLines>& lines) {
  int found = 0;
  size_t pos = 0;
  // Text that ends in a line end leaves pos at its size, so "a\n" counts as one line, not two.
  while (found < kPresetLines && pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      // A last line without a line end.
      lines[found++] = text.substr(pos);
      break;
    }
    size_t end = lf;
    // The test against pos keeps an empty line from looking at the byte before its start. At most
    // one CR is taken off.
    if (end > pos && text[end - 1] == '\r') --end;
    lines[found++] = text.substr(pos, end - pos);
    pos = lf + 1;
  }
  return found;
}

}  // namespace

Preset PresetFromState(const PanelState& s) {
  return {s.modulatorPath, s.carrierPath, s.knobs, s.litKnob, s.display};
}

void ApplyPreset(const Preset& p, PanelState& s) {
  s.knobs = p.knobs;
  s.litKnob = p.litKnob;
  s.modulatorPath = p.modulatorPath;
  s.carrierPath = p.carrierPath;
  s.display = p.display;
}

std::string PresetNumberLine(Int16 v) { return (v >= 0 ? " " : "") + std::to_string(v) + " "; }

Result<std::string> WritePresetText(const Preset& p) {
  const std::array<std::pair<int, const std::string*>, 3> items = {
      {{1, &p.modulatorPath}, {2, &p.carrierPath}, {13, &p.display}}};
  // A line feed inside a text would push every later item down a line when read. A CR needs no
  // such check: "a\r" is written as "a\r\r\n", and reading takes off just one CR.
  for (const auto& [line, t] : items) {
    if (t->find('\n') != std::string::npos) {
      return Fail(std::string("the ") + texts::kPresetItems[line - 1] + texts::kPresetLineBreak);
    }
  }
  std::string out;
  out += p.modulatorPath + kLineEnd;
  out += p.carrierPath + kLineEnd;
  for (const Int16 number : NumberItems(p)) out += PresetNumberLine(number) + kLineEnd;
  out += p.display + kLineEnd;
  return out;
}

Result<Preset> ParsePresetText(std::string_view text) {
  if (text.empty()) return Fail(texts::kPresetEmpty);
  // These are views into `text`, valid only while it lives; the preset receives its own copies at
  // the end.
  std::array<std::string_view, kPresetLines> lines;
  const int found = SplitLines(text, lines);
  if (found < kPresetLines) {
    return Fail(texts::kPresetShortBefore + std::to_string(found) + texts::kPresetShortAfter);
  }
  Preset p;
  std::array<Int16, 10> numbers{};
  for (size_t i = 0; i < numbers.size(); ++i) {
    const int line = static_cast<int>(i) + 3;
    switch (ParseNumber(lines[line - 1], numbers[i])) {
      case NumberFault::kNone:
        continue;
      case NumberFault::kEmpty:
        return Fail(LineName(line) + texts::kPresetNumberEmpty);
      case NumberFault::kNoNumber:
        return Fail(LineName(line) + texts::kPresetNoNumber);
      case NumberFault::kOutOfRange:
        return Fail(LineName(line) + texts::kPresetOutOfRange);
    }
  }
  SetNumberItems(p, numbers);
  // No path holds a NUL byte: the engine would be given the path cut short there.
  for (const int line : {1, 2}) {
    if (lines[line - 1].find('\0') != std::string_view::npos) {
      return Fail(LineName(line) + texts::kPresetPathNul);
    }
  }
  p.modulatorPath = lines[0];
  p.carrierPath = lines[1];
  p.display = lines[12];
  return p;
}

Status WritePresetFile(const std::string& path, const std::string& text) {
  // A named pipe or a device under the name is not a preset to replace.
  const Status written = files::ReplaceWholeFile(
      path, text, texts::kPresetTempName, files::ReplaceRegularRules{{}, texts::kPresetNotRegular});
  if (!written.ok()) return Fail(files::ShownPath(path) + ": " + written.reason());
  return {};
}

Result<std::string> ReadPresetFile(const std::string& path) {
  const files::ReadRules rules = {.max_bytes = kPresetMaxBytes,
                                  .too_large = texts::kPresetTooLarge,
                                  .regular_only = true,
                                  .not_regular = texts::kPresetNotRegular};
  Result<std::string> read = files::ReadWholeFile(path, rules);
  if (!read.ok()) return Fail(files::ShownPath(path) + ": " + read.reason());
  return read;
}

bool PresetStore(const PanelState& s, Platform& p) {
  const std::string suggested =
      s.modulatorPath.empty()
          ? ""
          : files::NameWithoutExtension(s.modulatorPath) + "." + texts::kPresetDefaultSuffix;
  const std::string path = p.SaveDialog(FileKind::Preset, texts::kPresetFilter,
                                        texts::kPresetDefaultSuffix, texts::kDialogStorePreset,
                                        suggested);
  if (path.empty()) return false;
  // If the text cannot be made, AndThen skips the file step, so an existing file is not touched.
  const Status written =
      WritePresetText(PresetFromState(s)).AndThen([&path](const std::string& text) {
        return WritePresetFile(path, text);
      });
  if (!written.ok()) {
    p.MessageBox(texts::kPresetNotWritten + written.reason());
    return false;
  }
  RememberRecentPreset(p, path);
  return true;
}

bool PresetLoad(PanelState& s, Platform& p) {
  const std::string path =
      p.OpenDialog(FileKind::Preset, texts::kPresetLoadFilter, texts::kDialogLoadPreset);
  if (path.empty()) return false;
  return PresetLoadFile(s, p, path);
}

bool IsPresetName(const std::string& path) {
  const std::string name = files::LastPart(path);
  const std::string suffix = std::string(".") + texts::kPresetDefaultSuffix;
  // A name that is nothing but ".ovp" is no longer than the suffix and is refused; this also keeps
  // the subtraction below within the name.
  if (name.size() <= suffix.size()) return false;
  // Only the name's characters are lowered, so the suffix constant must itself be in lower case.
  // The cast is needed because tolower is undefined for negative char values.
  return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

bool PresetLoadFile(PanelState& s, Platform& p, const std::string& path) {
  const Result<Preset> preset = ReadPresetFile(path).AndThen(ParsePresetText);
  if (!preset.ok()) {
    p.MessageBox(texts::kPresetNotRead + preset.reason());
    return false;
  }
  ApplyPreset(*preset, s);
  RememberRecentPreset(p, path);
  return true;
}

std::vector<std::string> RecentPresets(Platform& p) {
  std::vector<std::string> paths;
  const std::string kept = p.Setting(texts::kSettingRecentPresets);
  size_t at = 0;
  while (at < kept.size() && paths.size() < kRecentPresets) {
    // Without a further line feed, find gives npos and min turns it into the end of the text.
    // Empty lines are skipped.
    const size_t end = std::min(kept.find('\n', at), kept.size());
    if (end > at) paths.push_back(kept.substr(at, end - at));
    at = end + 1;
  }
  return paths;
}

void RememberRecentPreset(Platform& p, const std::string& path) {
  if (path.empty() || path.find('\n') != std::string::npos) return;
  // Made absolute, so that the entry still leads to the file when the program is next started in
  // another folder.
  const std::string full = path[0] == '/' ? path : p.CurrentDirectory() + "/" + path;
  std::vector<std::string> paths = RecentPresets(p);
  // Removing the path before putting it in front moves a known preset to the top instead of
  // listing it twice. Paths are compared as text, so "/a/x.ovp" and "/a/./x.ovp" are two entries.
  std::erase(paths, full);
  paths.insert(paths.begin(), full);
  // A new path on a full list makes nine entries; the ninth, the oldest, is dropped.
  if (paths.size() > kRecentPresets) paths.resize(kRecentPresets);
  std::string kept;
  for (const std::string& one : paths) kept += (kept.empty() ? "" : "\n") + one;
  p.SetSetting(texts::kSettingRecentPresets, kept);
}

}  // namespace orvane
