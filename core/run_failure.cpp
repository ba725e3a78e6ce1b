#include "core/run_failure.h"

#include <array>
#include <string_view>

#include "core/texts.h"
#include "engine/texts.h"
#include "files/paths.h"

namespace orvane {

namespace {

enum class Why { kOther, kMissing, kClosed, kReadOnly, kNoSpace, kNoSound };

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The reason's kind, from the bundled engine's plain sentences about a source ("cannot be
// found"), or from the system's and libsndfile's words that an engine passes on (its own
// prefixes "could not be read: ", libsndfile's "System error : " taken off first).
Why Classify(std::string_view why) {
  namespace said = engine::texts;
  if (why == said::kEngineSourceMissing) return Why::kMissing;
  if (why == said::kEngineSourceClosed) return Why::kClosed;
  for (std::string_view sentence : {said::kEngineSourceNoSound, said::kEngineSourceIsFolder})
    if (why.substr(0, sentence.size()) == sentence) return Why::kNoSound;
  for (std::string_view prefix : {"could not be read: ", "could not be written: "})
    if (why.substr(0, prefix.size()) == prefix) why.remove_prefix(prefix.size());
  if (constexpr std::string_view system = "System error : "; why.substr(0, system.size()) == system)
    why.remove_prefix(system.size());
  if (why == "No such file or directory") return Why::kMissing;
  if (why == "Permission denied" || why == "Operation not permitted") return Why::kClosed;
  if (why == "Read-only file system") return Why::kReadOnly;
  if (why == "No space left on device" || why == "Disk quota exceeded") return Why::kNoSpace;
  // libsndfile's words for a file that holds no sound it reads, and the engine's own.
  for (std::string_view part :
       {"Format not recognised", "unknown format", "format unknown", "malformed", "Error in ",
        "Unsupported", "holds no audio", "Is a directory", "not a regular file"})
    if (Contains(why, part)) return Why::kNoSound;
  return Why::kOther;
}

// `text` with each {name} replaced by its value.
std::string Fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string>> values) {
  std::string out;
  while (!text.empty()) {
    const size_t open = text.find('{');
    const size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) break;
    out += text.substr(0, open);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    for (const auto& [key, value] : values)
      if (key == name) out += value;
    text.remove_prefix(close + 1);
  }
  out += text;
  return out;
}

// The reason, when `line` is "<program>: <path>: <reason>" (the program's name holds no ": "),
// or "<program>: <path> <reason>" for the sentences the bundled engine says of a source.
bool ReasonFor(const std::string& line, const std::string& path, std::string* reason) {
  if (path.empty()) return false;
  const size_t first = line.find(": ");
  if (first == std::string::npos) return false;
  const std::string named = ": " + path;
  if (line.compare(first, named.size(), named) != 0) return false;
  const std::string_view rest = std::string_view(line).substr(first + named.size());
  if (rest.substr(0, 2) == ": ") {
    *reason = rest.substr(2);
    return true;
  }
  if (rest.empty() || rest[0] != ' ') return false;
  namespace said = engine::texts;
  for (std::string_view sentence : {said::kEngineSourceMissing, said::kEngineSourceClosed,
                                    said::kEngineSourceUnreadable, said::kEngineSourceIsFolder,
                                    said::kEngineSourceNoSound})
    if (rest.substr(1, sentence.size()) == sentence) {
      *reason = rest.substr(1);
      return true;
    }
  return false;
}

}  // namespace

std::string SourceCutShort(const RunFiles& files, const std::string& line, std::string* file) {
  const size_t first = line.find(": ");
  if (first == std::string::npos) return "";
  const std::string_view sentence = std::string_view(line).substr(first + 2);
  for (const std::string* source : {&files.modulator, &files.carrier}) {
    const std::string start = *source + engine::texts::kEngineEndsAfter;
    if (source->empty() || sentence.substr(0, start.size()) != start ||
        sentence.find(engine::texts::kEngineOfThe, start.size()) == std::string_view::npos ||
        !sentence.ends_with(engine::texts::kEngineHeaderGives)) {
      continue;
    }
    *file = *source;
    // The file by its name, as the panel's other words name it (its folder is a click away).
    return files::ShownPath(files::LastPart(*source)) +
           std::string(sentence.substr(source->size()));
  }
  return "";
}

std::string PlainRunFailure(const RunFiles& files, const std::string& line) {
  std::string reason;
  if (ReasonFor(line, files.output, &reason)) {
    const std::string output = files.preview ? texts::kRunPreview : texts::kRunOutput;
    const auto fill = [&](const char* text) {
      return Fill(text, {{"output", output},
                         {"file", files::ShownPath(files::LastPart(files.output))},
                         {"folder", files::ShownPath(files::FolderOf(files.output))}});
    };
    switch (Classify(reason)) {
      case Why::kNoSpace:
        return fill(texts::kRunOutputNoSpace);
      case Why::kMissing:
        return fill(texts::kRunOutputNoFolder);
      case Why::kClosed:
        return fill(texts::kRunOutputClosed);
      case Why::kReadOnly:
        return fill(texts::kRunOutputReadOnly);
      default:
        return "";
    }
  }
  const std::array<std::pair<const std::string*, const char*>, 2> sources = {
      {{&files.modulator, texts::kRunModulator}, {&files.carrier, texts::kRunCarrier}}};
  for (const auto& source : sources) {
    // Plain names, not a structured binding: the fuzz build's clang (before 16) cannot capture
    // a binding in the lambda below.
    const std::string* path = source.first;
    const char* slot = source.second;
    if (!ReasonFor(line, *path, &reason)) continue;
    const auto fill = [&](const char* text) {
      return Fill(text, {{"slot", slot}, {"file", files::ShownPath(files::LastPart(*path))}});
    };
    switch (Classify(reason)) {
      case Why::kMissing:
        return fill(texts::kRunSourceMissing);
      case Why::kClosed:
        return fill(texts::kRunSourceClosed);
      case Why::kNoSound:
        return fill(texts::kRunSourceNoSound);
      default:
        return "";
    }
  }
  return "";
}

}  // namespace orvane
