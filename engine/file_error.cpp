#include "engine/file_error.h"

namespace orvane::engine {

FileError::FileError(std::string file, std::string reason)
    : std::runtime_error(file + ": " + reason),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

std::string LibraryReason(const char* text) {
  std::string r = text != nullptr ? text : "";
  while (!r.empty() && (r.back() == '.' || r.back() == '\n' || r.back() == ' ')) r.pop_back();
  return r;
}

}  // namespace orvane::engine
