// vocoder MODULATOR CARRIER CHUNK_LENGTH CHUNK_OVERLAP BAND_COUNT OUTPUT
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <exception>

#include "engine/cli.h"
#include "engine/file_error.h"
#include "engine/output_file.h"

int main(int argc, char** argv) {
  // Its messages begin with the name it was started as (orvane-vocoder, installed).
  orvane::engine::SetProgramName(argc > 0 ? argv[0] : nullptr);
  // With memory so short that the C++ library could not set aside its reserve for exceptions,
  // the first failed allocation cannot even be thrown: still a run out of memory, said so.
  static const std::terminate_handler usual = std::set_terminate([] {
    if (orvane::engine::MemoryRanOut()) orvane::engine::EndOutOfMemory();
    if (usual != nullptr) usual();
    std::abort();
  });
  return orvane::engine::Main(argc, argv);
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// The program's allocations, those of every library it uses included, go through glibc's
// allocator as always; these hooks only note when one fails, so that a library that reports its
// failed allocation in other words (or in none) is still reported as out of memory. Under
// AddressSanitizer its allocator is the one in charge.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  if (p == nullptr && size > 0) orvane::engine::NoteFailedAllocation();
  return p;
}

void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  if (p == nullptr && count > 0 && size > 0) orvane::engine::NoteFailedAllocation();
  return p;
}

void* realloc(void* old, size_t size) {
  void* p = __libc_realloc(old, size);
  if (p == nullptr && size > 0) orvane::engine::NoteFailedAllocation();
  return p;
}

void* memalign(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr && size > 0) orvane::engine::NoteFailedAllocation();
  return p;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr && size > 0) return ENOMEM;
  *out = p;
  return 0;
}
}
#endif
