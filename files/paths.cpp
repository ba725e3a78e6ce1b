/*
 * Cuts and joins paths as plain text at the last separator, and asks the file system only when
 * comparing files or looking for one that comes with the program.
 */
#include "files/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace orvane::files {

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == kPathSeparator) return dir + name;
  return dir + kPathSeparator + name;
}

std::string LastPart(const std::string& path) {
  const size_t slash = path.rfind(kPathSeparator);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind(kPathSeparator);
  if (slash == std::string::npos) return ".";
  // Cutting at 0 would leave an empty folder: "/a" gives "/", which JoinPath turns back into "/a".
  if (slash == 0) return std::string(1, kPathSeparator);
  return path.substr(0, slash);
}

namespace {

bool IsUsableFile(const std::string& path, int mode) {
  struct stat st;
  // Directories can pass an X_OK check too, so the type is tested first; stat follows links, so a
  // link to a regular file counts.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), mode) == 0;
}

}  // namespace

std::string NameWithoutExtension(const std::string& path) {
  const std::string name = LastPart(path);
  const size_t dot = name.rfind('.');
  // Only the last extension goes: "a.tar.gz" gives "a.tar".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  // Inode numbers are unique only within one device, hence both comparisons.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string FileBesideProgram(const std::string& programDirectory,
                              const std::string& installedFolder, const std::string& name,
                              int access) {
  // JoinPath would turn an empty folder into "/name" and search the root.
  if (programDirectory.empty()) return "";
  const std::string beside = JoinPath(programDirectory, name);
  if (IsUsableFile(beside, access)) return beside;
  char real[PATH_MAX];
  if (realpath(JoinPath(programDirectory, installedFolder).c_str(), real) == nullptr) return "";
  const std::string installed = JoinPath(real, name);
  return IsUsableFile(installed, access) ? installed : "";
}

}  // namespace orvane::files
