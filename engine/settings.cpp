#include "engine/settings.h"

#include <algorithm>
#include <charconv>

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
  std::vector<std::string> positional = args;
  if (!positional.empty() && positional[0] == "--") positional.erase(positional.begin());
  if (positional.size() != 6) {
    // A command line of the wrong shape: the first option-like argument, if any, is the likely
    // mistake.
    for (const std::string& a : args) {
      int number = 0;
      if (a == "--") break;
      if (a.size() < 2 || a[0] != '-' || ParseWholeNumber(a, &number)) continue;
      const bool alone = a == "--help" || a == "-h" || a == "--version";
      return UsageError(a + ": " +
                        (alone ? texts::kEngineOptionAlone : texts::kEngineUnknownOption));
    }
    return UsageError(texts::kEngineArgCount + std::to_string(positional.size()));
  }

  const char* names[3] = {texts::kEngineChunkLengthArg, texts::kEngineOverlapArg,
                          texts::kEngineBandCountArg};
  int numbers[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (!ParseWholeNumber(positional[2 + i], &numbers[i])) {
      return Error(Named(names[i], texts::kEngineNotANumber, "\"" + positional[2 + i] + "\""));
    }
  }

  Parsed p;
  p.kind = Parsed::Kind::kRun;
  Settings& s = p.settings;
  s.modulator = positional[0];
  s.carrier = positional[1];
  s.output = positional[5];
  s.chunk_length = numbers[0];
  s.chunk_overlap = numbers[1];
  s.band_count = numbers[2];

  if (s.chunk_length < kMinChunkLength || s.chunk_length > kMaxChunkLength) {
    return Error(Named(names[0], texts::kEngineChunkLengthRange, positional[2]));
  }
  if (s.chunk_overlap < 0) {
    return Error(Named(names[1], texts::kEngineOverlapNegative, positional[3]));
  }
  if (s.band_count < 1) {
    return Error(Named(names[2], texts::kEngineBandCountRange, positional[4]));
  }
  const int half = LongestOverlap(s.chunk_length);
  if (s.chunk_overlap > half) {
    p.notes.push_back(Named(names[1], texts::kEngineOverlapLimited,
                            std::to_string(s.chunk_overlap) + " -> " + std::to_string(half)));
    s.chunk_overlap = half;
  }
  const int shortest = ShortestOverlap(s.chunk_length);
  if (s.chunk_overlap < shortest) {
    p.notes.push_back(Named(names[1], texts::kEngineOverlapRaised,
                            std::to_string(s.chunk_overlap) + " -> " + std::to_string(shortest)));
    s.chunk_overlap = shortest;
  }
  // From here on the overlap is at most half the chunk, so the hop (length - overlap) is
  // positive and at least as long as the overlap, and no crossfade is shorter than a sixteenth
  // of the chunk or 64 samples (half of a chunk shorter than 128).
  const int bins = BinCount(s.chunk_length);
  if (s.band_count > bins) {
    p.notes.push_back(Named(names[2], texts::kEngineBandsLimited,
                            std::to_string(s.band_count) + " -> " + std::to_string(bins)));
    s.band_count = bins;
  }
  return p;
}

}  // namespace orvane::engine
