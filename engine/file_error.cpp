/*
 * Names the program in messages, builds file errors, and decides when a failure is really a
 * shortage of memory. NoteFailedAllocation sets a process-wide flag; MemoryRanOut trusts it first
 * and otherwise probes the address space, and ThrowIfSndfileOutOfMemory turns a yes into
 * std::bad_alloc. The program name lives in a static buffer that must be set before other threads
 * read it, as nothing locks it.
 */
#include "engine/file_error.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/texts.h"

namespace orvane::engine {

namespace {

// libsndfile's error number for an allocation that failed ("Internal malloc () failed"); its
// error list is not in its public header, and the number has stood since its early releases.
constexpr int kSndfileOutOfMemory = 17;

// What MemoryRanOut tries to map.
constexpr size_t kAddressSpaceProbe = size_t{4} << 20;

// Nothing here clears it, so one failure colours every later answer; relaxed order suffices
// because it publishes no other data.
std::atomic<bool> g_allocation_failed{false};

char g_program_name[256] = "";

}  // namespace

void SetProgramName(const char* startedAs) {
  g_program_name[0] = '\0';
  if (startedAs == nullptr) return;
  const char* name = std::strrchr(startedAs, '/');
  name = name != nullptr ? name + 1 : startedAs;
  // Cuts names beyond 255 characters; "bin/" leaves an empty one, so ProgramName falls back to
  // kEngineName.
  std::snprintf(g_program_name, sizeof g_program_name, "%s", name);
}

const char* ProgramName() {
  return g_program_name[0] != '\0' ? g_program_name : texts::kEngineName;
}

FileError::FileError(std::string file, std::string reason, Said said)
    : std::runtime_error(file + (said == Said::kSentence ? " " : ": ") + reason),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

std::string LibraryReason(const char* text) {
  std::string r = text != nullptr ? text : "";
  while (!r.empty() && (r.back() == '.' || r.back() == '\n' || r.back() == ' ')) r.pop_back();
  return r;
}

void ThrowIfSndfileOutOfMemory(int error) {
  if (error == kSndfileOutOfMemory || (error != 0 && MemoryRanOut())) throw std::bad_alloc();
}

bool AllocationFailed() { return g_allocation_failed.load(std::memory_order_relaxed); }

void NoteFailedAllocation() { g_allocation_failed.store(true, std::memory_order_relaxed); }

bool MemoryRanOut() {
  if (g_allocation_failed.load(std::memory_order_relaxed)) return true;
  const int saved = errno;
  void* probe = mmap(nullptr, kAddressSpaceProbe, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // Read errno before munmap can change it; a mapping refused for another reason is not a
  // shortage.
  const bool shortOf = probe == MAP_FAILED && errno == ENOMEM;
  if (probe != MAP_FAILED) munmap(probe, kAddressSpaceProbe);
  errno = saved;
  return shortOf;
}

}  // namespace orvane::engine
