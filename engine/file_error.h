// How a failure of one of the engine's files is reported.
#pragma once

#include <stdexcept>
#include <string>

namespace orvane::engine {

// The name the program was started as, without its folder: "orvane-vocoder" as installed on the
// PATH, "vocoder" as the panel starts it. Every line the engine writes begins with it. Set once
// by main before anything else runs (kEngineName until then, and for an empty name); kept in a
// buffer of its own, so reading it allocates nothing (a signal handler may).
void SetProgramName(const char* startedAs);
const char* ProgramName();

// A failure of one file, reported as "vocoder: <file>: <reason>", or, for a reason that is the
// rest of a sentence about the file (Said::kSentence), "vocoder: <file> <reason>" ("gone.wav
// cannot be found"). Inside a render it unwinds from wherever it happens (a read loop, the
// output's thread); the run (engine/cli.cpp) turns Message() into its Status.
class FileError : public std::runtime_error {
 public:
  enum class Said { kAfterColon, kSentence };
  FileError(std::string file, std::string reason, Said said = Said::kAfterColon);
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }
  // The file and the reason as the message says them.
  std::string Message() const { return what(); }

 private:
  std::string file_;
  std::string reason_;
};

// A library's reason (libsndfile's, libsoxr's) as one of ours: libsndfile's reasons end
// in a full stop; ours are phrases. Null gives "".
std::string LibraryReason(const char* text);

// Throws std::bad_alloc when libsndfile's error number (sf_error) says that an allocation
// failed, or when it reports any failure (not 0) once memory has run out (MemoryRanOut):
// the codec libraries under it (libFLAC, libmpg123, libvorbis) report a failed allocation in
// their own words ("problem with initialization of the flac decoder"), or in none. So running
// out of memory is reported as such wherever libsndfile meets it.
void ThrowIfSndfileOutOfMemory(int error);

// Whether memory has run out: an allocation has failed in this process (as the vocoder
// program's allocation hooks note it), or not even a few MiB of address space can be mapped now
// (glibc's malloc asks the system for 1 MiB or more before it fails). Allocates nothing that
// stays; safe in a signal handler (it keeps errno).
bool MemoryRanOut();

// Whether an allocation has failed in this process, as the vocoder program's allocation hooks
// noted it (never, without them).
bool AllocationFailed();

// Notes that an allocation failed; called by the vocoder program's allocation hooks
// (engine/main.cpp). Safe anywhere, a signal handler included.
void NoteFailedAllocation();

}  // namespace orvane::engine
