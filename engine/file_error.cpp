#include "engine/file_error.h"

#include <new>

namespace orvane::engine {

namespace {

// libsndfile's error number for an allocation that failed ("Internal malloc () failed"); its
// error list is not in its public header, and the number has stood since its early releases.
constexpr int kSndfileOutOfMemory = 17;

}  // namespace

FileError::FileError(std::string file, std::string reason)
    : std::runtime_error(file + ": " + reason),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

std::string LibraryReason(const char* text) {
  std::string r = text != nullptr ? text : "";
  while (!r.empty() && (r.back() == '.' || r.back() == '\n' || r.back() == ' ')) r.pop_back();
  return r;
}

void ThrowIfSndfileOutOfMemory(int error) {
  if (error == kSndfileOutOfMemory) throw std::bad_alloc();
}

}  // namespace orvane::engine
