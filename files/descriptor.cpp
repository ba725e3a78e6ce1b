#include "files/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace orvane::files {

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int Descriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

Status Descriptor::Close() {
  if (fd_ < 0) return {};
  // Linux closes the descriptor even when close() fails: never retried.
  const int failed = close(Release());
  if (failed != 0) return Fail(SystemReason(errno));
  return {};
}

}  // namespace orvane::files
