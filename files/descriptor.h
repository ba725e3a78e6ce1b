// A file descriptor with one owner, closed when the owner goes.
#pragma once

#include "files/status.h"

namespace orvane::files {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Gives the descriptor up without closing it.
  int Release();
  // Closes it now, saying why closing failed (a write the file system could not complete shows
  // here). Closed afterwards either way.
  Status Close();

 private:
  int fd_ = -1;
};

}  // namespace orvane::files
