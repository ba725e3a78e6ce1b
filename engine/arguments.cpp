#include "engine/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/texts.h"

namespace orvane::engine {

namespace {

Parsed Error(std::string text) {
  Parsed p;
  p.kind = Parsed::Kind::kError;
  p.error = std::move(text);
  return p;
}

// An error in the command line's shape, which the usage line helps with.
Parsed UsageError(std::string text) {
  Parsed p = Error(std::move(text));
  p.usage = true;
  return p;
}

std::string Named(const char* what, const char* why, const std::string& value) {
  return std::string(what) + ": " + why + value;
}

// The run six arguments ask for: the files, and the three numbers within the engine's range of
// each (dsp/settings.h), then within the DSP's limits, each change told in a note.
Parsed RunOf(const std::vector<std::string>& positional, const dsp::Settings& options) {
  const char* names[3] = {texts::kEngineChunkLengthArg, texts::kEngineOverlapArg,
                          texts::kEngineBandCountArg};
  int numbers[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (!ParseWholeNumber(positional[2 + i], &numbers[i])) {
      return Error(Named(names[i], texts::kEngineNotANumber, "\"" + positional[2 + i] + "\""));
    }
  }

  const dsp::SettingIndex rows[3] = {dsp::kChunkLengthSetting, dsp::kChunkOverlapSetting,
                                     dsp::kBandCountSetting};
  const char* outside[3] = {texts::kEngineChunkLengthRange, texts::kEngineOverlapNegative,
                            texts::kEngineBandCountRange};
  for (int i = 0; i < 3; ++i) {
    const dsp::SettingRow& row = dsp::kSettingRows[rows[i]];
    if (numbers[i] < row.least || numbers[i] > row.most) {
      return Error(Named(names[i], outside[i], positional[2 + i]));
    }
  }

  Parsed p;
  p.kind = Parsed::Kind::kRun;
  Request& r = p.request;
  r.modulator = positional[0];
  r.carrier = positional[1];
  r.output = positional[5];
  dsp::Settings& s = r.settings;
  s = options;
  s.chunk_length = numbers[0];
  s.chunk_overlap = numbers[1];
  s.band_count = numbers[2];
  const dsp::Settings used = dsp::WithinLimits(s);
  const int half = dsp::LongestOverlap(s.chunk_length);
  if (s.chunk_overlap > half) {
    p.notes.push_back(Named(names[1], texts::kEngineOverlapLimited,
                            std::to_string(s.chunk_overlap) + " -> " + std::to_string(half)));
  } else if (s.chunk_overlap < used.chunk_overlap) {
    p.notes.push_back(Named(names[1], texts::kEngineOverlapRaised,
                            std::to_string(s.chunk_overlap) + " -> " +
                                std::to_string(used.chunk_overlap)));
  }
  // From here on the overlap is at most half the chunk, so the hop (length - overlap) is
  // positive and at least as long as the overlap, and no crossfade is shorter than a sixteenth
  // of the chunk or 64 samples (half of a chunk shorter than 128).
  if (s.band_count > used.band_count) {
    p.notes.push_back(Named(names[2], texts::kEngineBandsLimited,
                            std::to_string(s.band_count) + " -> " +
                                std::to_string(used.band_count)));
  }
  s = used;
  return p;
}

// The row of the setting an option names ("--dry", "--output-gain", "--envelope-time": its
// symbol with dashes), or -1: only the settings the panel has no knob for are options.
int OptionRow(const std::string& option) {
  for (int i = dsp::kPanelSettingCount; i < dsp::kSettingCount; ++i) {
    std::string name = std::string("--") + dsp::kSettingRows[i].symbol;
    std::replace(name.begin(), name.end(), '_', '-');
    if (name == option) return i;
  }
  return -1;
}

// A decimal number, strictly: an optional sign, digits with an optional point and fraction,
// nothing else, and finite.
bool ParseDecimal(const std::string& text, double* value) {
  if (text.empty() || text.size() > 64) return false;
  size_t j = text[0] == '-' || text[0] == '+' ? 1 : 0;
  size_t digits = 0;
  bool point = false;
  for (; j < text.size(); ++j) {
    if (text[j] >= '0' && text[j] <= '9') {
      ++digits;
    } else if (text[j] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  const auto [end, ec] = std::from_chars(text.data() + (text[0] == '+'), text.data() + text.size(),
                                         *value, std::chars_format::fixed);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

// A limit as the messages write it: a whole number as one.
std::string Decimal(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

}  // namespace

bool ParseWholeNumber(const std::string& text, int* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first == last) return false;
  if (*first == '-' && (last - first == 1 || first[1] < '0' || first[1] > '9')) return false;
  const auto [end, ec] = std::from_chars(first, last, *value, 10);
  return ec == std::errc() && end == last;
}

Parsed ParseArgs(const std::vector<std::string>& args) {
  // --help and --version are options only on their own; with six arguments (or "--" and six)
  // every argument is a file or a number, whatever it looks like.
  if (args.size() == 1) {
    const std::string& a = args[0];
    if (a == "--help" || a == "-h") {
      Parsed p;
      p.kind = Parsed::Kind::kHelp;
      return p;
    }
    if (a == "--version") {
      Parsed p;
      p.kind = Parsed::Kind::kVersion;
      return p;
    }
  }
  // Options come before the six arguments, and only where there are more than six: with six
  // alone, each is a file or a number.
  std::vector<std::string> positional = args;
  dsp::Settings options;
  bool given[dsp::kSettingCount] = {};
  while (positional.size() > 6 && positional[0].size() > 2 && positional[0].rfind("--", 0) == 0) {
    std::string name = positional[0];
    std::string value;
    size_t used = 1;
    const size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else {
      value = positional[1];
      used = 2;
    }
    const int row = OptionRow(name);
    if (row < 0) return UsageError(name + ": " + texts::kEngineUnknownOption);
    if (given[row]) return UsageError(name + ": " + texts::kEngineOptionTwice);
    given[row] = true;
    const dsp::SettingRow& r = dsp::kSettingRows[row];
    double number = 0.0;
    if (!ParseDecimal(value, &number)) {
      return Error(Named(name.c_str(), texts::kEngineNotADecimal, "\"" + value + "\""));
    }
    if (number < r.least || number > r.most) {
      return Error(name + ": " + texts::kEngineOptionFrom + Decimal(r.least) +
                   texts::kEngineOptionTo + Decimal(r.most) + texts::kEngineOptionNot + value);
    }
    dsp::SetValue(options, static_cast<dsp::SettingIndex>(row), number);
    positional.erase(positional.begin(), positional.begin() + used);
  }
  if (!positional.empty() && positional[0] == "--") positional.erase(positional.begin());
  if (positional.size() != 6) {
    // A command line of the wrong shape: the first option-like argument after the options, if
    // any, is the likely mistake.
    for (const std::string& a : positional) {
      int number = 0;
      if (a == "--") break;
      if (a.size() < 2 || a[0] != '-' || ParseWholeNumber(a, &number)) continue;
      const bool alone = a == "--help" || a == "-h" || a == "--version";
      return UsageError(a + ": " +
                        (alone ? texts::kEngineOptionAlone : texts::kEngineUnknownOption));
    }
    return UsageError(texts::kEngineArgCount + std::to_string(positional.size()));
  }

  return RunOf(positional, options);
}

}  // namespace orvane::engine
