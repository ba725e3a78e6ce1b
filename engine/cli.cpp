#include "engine/cli.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/arguments.h"
#include "engine/input_file.h"
#include "engine/output_file.h"
#include "engine/plan_ahead.h"
#include "engine/render.h"
#include "engine/streams.h"
#include "engine/texts.h"
#include "files/status.h"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

// FFTW checks each of its own allocations and, when one fails, calls this (in place of its own,
// which aborts). FFTW fails no other check in practice; should it, the run still ends as FFTW
// would have ended it, without a named temporary output left behind.
extern "C" [[noreturn]] void fftwf_assertion_failed(const char* s, int line, const char* file) {
  namespace texts = orvane::engine::texts;
  if (file != nullptr && std::strstr(file, "alloc") != nullptr) orvane::engine::EndOutOfMemory();
  orvane::engine::RemoveTemporary();
  std::fprintf(stderr, "%s: fftw: %s:%d: assertion failed: %s\n", orvane::engine::ProgramName(),
               file != nullptr ? file : "?", line, s != nullptr ? s : "");
  std::abort();
}

namespace orvane::engine {

namespace {

void Say(const std::string& what) {
  const std::string line = std::string(ProgramName()) + ": " + what + "\n";
  std::fputs(line.c_str(), stderr);
}

// A progress line that rewrites itself, for a person watching a terminal.
class TerminalProgress {
 public:
  void operator()(int64_t done, int64_t expected) {
    if (expected <= 0) return;
    const int percent = static_cast<int>(std::min<int64_t>(100, done * 100 / expected));
    if (percent == shown_) return;
    shown_ = percent;
    std::fprintf(stderr, "\r%s: %s%3d%%", ProgramName(), texts::kEngineProgress, percent);
    std::fflush(stderr);
  }
  ~TerminalProgress() {
    if (shown_ >= 0) std::fputs("\n", stderr);
  }

 private:
  int shown_ = -1;
};

// An output that is one of the sources would replace it: the same path, a hard link to it, a
// link that leads to it, /proc/self/fd/N on it. The system says which file each path leads to.
void RefuseASourceAsOutput(const Request& s) {
  struct stat out;
  if (stat(s.output.c_str(), &out) != 0) return;
  const std::pair<const std::string*, const char*> sources[] = {
      {&s.modulator, texts::kEngineOutputIsModulator}, {&s.carrier, texts::kEngineOutputIsCarrier}};
  for (const auto& [path, reason] : sources) {
    struct stat in;
    if (stat(path->c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      throw FileError(s.output, reason);
    }
  }
}

// Renders the sources into the output file. Throws FileError, std::bad_alloc, std::system_error.
void RenderFiles(const Request& s) {
  RemoveTemporaryOnSignals();
  // Planned while the files are opened.
  PlanTransformsAhead(s.settings.chunk_length);
  auto modulator = InputFile::Open(s.modulator);
  auto carrier = InputFile::Open(s.carrier);
  RefuseASourceAsOutput(s);
  OutputFile output(s.output, carrier->channels(), carrier->sample_rate(),
                    ExpectedFrames(*modulator, carrier->sample_rate()));
  if (isatty(STDERR_FILENO)) {
    TerminalProgress shown;
    Render(*modulator, *carrier, s.settings, output,
           [&shown](int64_t done, int64_t expected) { shown(done, expected); });
  } else {
    Render(*modulator, *carrier, s.settings, output);
  }
  output.Commit();
  // A source that ended before its header said was rendered as far as it goes: said, last, so
  // that a caller keeping the last line hears of it.
  for (const InputFile* source : {modulator.get(), carrier.get()}) {
    const int64_t held = source->held_frames_if_cut_short();
    if (held < 0) continue;
    const double rate = source->sample_rate();
    char seconds[2][32];
    std::snprintf(seconds[0], sizeof seconds[0], "%.2f", static_cast<double>(held) / rate);
    std::snprintf(seconds[1], sizeof seconds[1], "%.2f",
                  static_cast<double>(source->declared_frames()) / rate);
    Say(source->name() + texts::kEngineEndsAfter + seconds[0] + texts::kEngineOfThe + seconds[1] +
        texts::kEngineHeaderGives);
  }
}

// One run. Inside the render a failure unwinds from wherever it happens (a read loop, the
// output's thread, an allocation); here it becomes the run's reason.
Status Run(const Request& s) {
  try {
    RenderFiles(s);
    return {};
  } catch (const FileError& e) {
    // Once an allocation has failed, whatever failed after it failed for want of memory, in
    // whatever words (a decoder short of memory gives no frames).
    if (AllocationFailed()) return Fail(texts::kEngineOutOfMemory);
    return Fail(e.Message());
  } catch (const std::bad_alloc&) {
    return Fail(texts::kEngineOutOfMemory);
  } catch (const std::system_error& e) {
    return Fail(texts::kEngineNoThread + e.code().message());
  }
}

// The name the program was started by, without its folder: what the user typed, and so what
// the help and the usage line show.
std::string StartedAs(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return texts::kEngineName;
  const char* name = std::strrchr(argv[0], '/');
  name = name != nullptr ? name + 1 : argv[0];
  return *name != '\0' ? name : texts::kEngineName;
}

// A text of texts.h with each %s replaced by `name`.
std::string Named(const char* text, const std::string& name) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == 's') {
      out += name;
      ++c;
    } else {
      out += *c;
    }
  }
  return out;
}

}  // namespace

int Main(int argc, char** argv) {
#ifdef M_ARENA_MAX
  // The engine's threads allocate their buffers once, before the render: one heap serves them,
  // and the address space stays for the buffers (glibc would reserve 64 MiB for each thread's
  // own heap, which under a memory limit can fail a thread's start).
  mallopt(M_ARENA_MAX, 1);
#endif
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const Parsed parsed = ParseArgs(args);
  switch (parsed.kind) {
    case Parsed::Kind::kHelp:
      std::fputs(Named(texts::kEngineHelpUsage, StartedAs(argc, argv)).c_str(), stdout);
      std::fputs(texts::kEngineHelp, stdout);
      return kExitOk;
    case Parsed::Kind::kVersion:
      std::printf("%s%s\n", Named(texts::kEngineVersion, StartedAs(argc, argv)).c_str(),
                  ORVANE_VERSION);
      return kExitOk;
    case Parsed::Kind::kError:
      // The reason comes last, where a caller that keeps the last line finds it.
      if (parsed.usage) Say(Named(texts::kEngineUsageHint, StartedAs(argc, argv)));
      Say(parsed.error);
      return kExitUsage;
    case Parsed::Kind::kRun:
      break;
  }
  for (const std::string& note : parsed.notes) Say(note);
  const Status run = Run(parsed.request);
  if (!run.ok()) {
    // The reason is the last line, even when a library's thread still writes (libmpg123 speaks
    // for itself) or ends the run as out of memory at the same moment.
    const std::string line = std::string(ProgramName()) + ": " + run.reason() + "\n";
    std::fflush(nullptr);
    EndRunSaying(line.data(), line.size());
  }
  return kExitOk;
}

}  // namespace orvane::engine
