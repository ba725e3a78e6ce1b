#include "presets/presets.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <random>
#include <utility>

#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

namespace {

// The ten number items in file order (lines 3 to 12).
constexpr std::array<Int16 Preset::*, 10> kNumbers = {
    &Preset::ChunkLength, &Preset::ChunkOverlap, &Preset::BandCount, &Preset::Face1,
    &Preset::Face2,       &Preset::Face3,        &Preset::W1,        &Preset::W2,
    &Preset::W3,          &Preset::LitKnob};

constexpr const char* kLineEnd = "\r\n";

std::string LineName(int line) {
  return std::string(texts::kPresetLine) + std::to_string(line) + " (" +
         texts::kPresetItems[line - 1] + ")";
}

std::string SystemReason(const std::string& path, int err) { return path + ": " + strerror(err); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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
  if (b == e) return NumberFault::kNoNumber;
  // Saturates just above the largest magnitude, so any number of digits is safe.
  std::int32_t magnitude = 0;
  for (size_t i = b; i < e; ++i) {
    const char c = line[i];
    if (c < '0' || c > '9') return NumberFault::kNoNumber;
    if (magnitude <= 32768) magnitude = magnitude * 10 + (c - '0');
  }
  const std::int32_t v = negative ? -magnitude : magnitude;
  if (v < -32768 || v > 32767) return NumberFault::kOutOfRange;
  out = static_cast<Int16>(v);
  return NumberFault::kNone;
}

// Splits off the first thirteen lines, without their line ends; returns how many were found.
int SplitLines(std::string_view text, std::array<std::string_view, kPresetLines>& lines) {
  int found = 0;
  size_t pos = 0;
  while (found < kPresetLines && pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      // A last line without a line end.
      lines[found++] = text.substr(pos);
      break;
    }
    size_t end = lf;
    if (end > pos && text[end - 1] == '\r') --end;
    lines[found++] = text.substr(pos, end - pos);
    pos = lf + 1;
  }
  return found;
}

// Writes all of `data`, riding out interrupted and partial writes.
bool WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Creates a new file with a unique name in `dir`, with the permissions a plain new file would
// get (0666 less the umask). Returns the descriptor, or -1 with errno set.
int CreateUnique(const std::string& dir, std::string& name) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::minstd_rand gen{std::random_device{}()};
  const std::string pattern = texts::kPresetTempName;
  const size_t x = pattern.find("XXXXXX");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf = pattern;
    for (size_t i = 0; i < 6; ++i) leaf[x + i] = kChars[gen() % (sizeof kChars - 1)];
    name = dir + "/" + leaf;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The file that a write to `path` should replace: the target of a symbolic link, else `path`.
std::string ReplacedFile(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      std::string r = real;
      free(real);
      return r;
    }
  }
  return path;
}

}  // namespace

Preset PresetFromState(const PanelState& s) {
  Preset p;
  p.Modulator = s.Modulator;
  p.Carrier = s.Carrier;
  p.ChunkLength = s.ChunkLength;
  p.ChunkOverlap = s.ChunkOverlap;
  p.BandCount = s.BandCount;
  p.Face1 = s.Face1;
  p.Face2 = s.Face2;
  p.Face3 = s.Face3;
  p.W1 = s.W1;
  p.W2 = s.W2;
  p.W3 = s.W3;
  p.LitKnob = s.LitKnob;
  p.Text1 = s.Text1;
  return p;
}

void ApplyPreset(const Preset& p, PanelState& s) {
  s.ChunkLength = p.ChunkLength;
  s.ChunkOverlap = p.ChunkOverlap;
  s.BandCount = p.BandCount;
  s.Face1 = p.Face1;
  s.Face2 = p.Face2;
  s.Face3 = p.Face3;
  s.W1 = p.W1;
  s.W2 = p.W2;
  s.W3 = p.W3;
  s.LitKnob = p.LitKnob;
  s.Modulator = p.Modulator;
  s.Carrier = p.Carrier;
  s.Text1 = p.Text1;
}

std::string PresetNumberLine(Int16 v) { return (v >= 0 ? " " : "") + std::to_string(v) + " "; }

bool WritePresetText(const Preset& p, std::string& text, std::string& reason) {
  const std::array<std::pair<int, const std::string*>, 3> items = {
      {{1, &p.Modulator}, {2, &p.Carrier}, {13, &p.Text1}}};
  for (const auto& [line, t] : items) {
    if (t->find('\n') != std::string::npos) {
      reason = std::string("the ") + texts::kPresetItems[line - 1] + texts::kPresetLineBreak;
      return false;
    }
  }
  std::string out;
  out += p.Modulator + kLineEnd;
  out += p.Carrier + kLineEnd;
  for (const auto member : kNumbers) out += PresetNumberLine(p.*member) + kLineEnd;
  out += p.Text1 + kLineEnd;
  text = std::move(out);
  return true;
}

bool ParsePresetText(std::string_view text, Preset& out, std::string& reason) {
  if (text.empty()) {
    reason = texts::kPresetEmpty;
    return false;
  }
  std::array<std::string_view, kPresetLines> lines;
  const int found = SplitLines(text, lines);
  if (found < kPresetLines) {
    reason = texts::kPresetShortBefore + std::to_string(found) + texts::kPresetShortAfter;
    return false;
  }
  Preset p;
  for (size_t i = 0; i < kNumbers.size(); ++i) {
    const int line = static_cast<int>(i) + 3;
    switch (ParseNumber(lines[line - 1], p.*kNumbers[i])) {
      case NumberFault::kNone:
        continue;
      case NumberFault::kEmpty:
        reason = LineName(line) + texts::kPresetNumberEmpty;
        return false;
      case NumberFault::kNoNumber:
        reason = LineName(line) + texts::kPresetNoNumber;
        return false;
      case NumberFault::kOutOfRange:
        reason = LineName(line) + texts::kPresetOutOfRange;
        return false;
    }
  }
  p.Modulator = lines[0];
  p.Carrier = lines[1];
  p.Text1 = lines[12];
  out = std::move(p);
  return true;
}

bool WritePresetFile(const std::string& path, const std::string& text, std::string& reason) {
  const std::string target = ReplacedFile(path);
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  // A folder cannot be replaced by a file; say so plainly rather than what rename() would say
  // of a name ending in a slash.
  if (exists && S_ISDIR(old.st_mode)) {
    reason = SystemReason(path, EISDIR);
    return false;
  }
  const std::string dir = files::FolderOf(target);
  std::string temp;
  const int fd = CreateUnique(dir, temp);
  if (fd < 0) {
    reason = SystemReason(path, errno);
    return false;
  }
  // An existing file keeps its permissions.
  bool ok = true;
  if (exists && S_ISREG(old.st_mode)) ok = fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, text) && fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    reason = SystemReason(path, err);
    return false;
  }
  // Makes the rename itself durable; the file is complete either way.
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool ReadPresetFile(const std::string& path, std::string& text, std::string& reason) {
  // Non-blocking, so that a named pipe cannot hold the panel at the open.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = SystemReason(path, errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    reason = SystemReason(path, errno);
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = path + ": " + texts::kPresetNotRegular;
    close(fd);
    return false;
  }
  std::string data;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = SystemReason(path, errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > kPresetMaxBytes) {
      reason = path + ": " + texts::kPresetTooLarge;
      close(fd);
      return false;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  text = std::move(data);
  return true;
}

bool PresetStore(const PanelState& s, Platform& p) {
  const std::string path = p.SaveDialog(texts::kPresetFilter, "");
  if (path.empty()) return false;
  std::string text, reason;
  if (!WritePresetText(PresetFromState(s), text, reason) || !WritePresetFile(path, text, reason)) {
    p.MessageBox(texts::kPresetNotWritten + reason);
    return false;
  }
  return true;
}

bool PresetLoad(PanelState& s, Platform& p) {
  const std::string path = p.OpenDialog(texts::kPresetFilter);
  if (path.empty()) return false;
  std::string text, reason;
  Preset preset;
  if (!ReadPresetFile(path, text, reason) || !ParsePresetText(text, preset, reason)) {
    p.MessageBox(texts::kPresetNotRead + reason);
    return false;
  }
  ApplyPreset(preset, s);
  return true;
}

}  // namespace orvane
