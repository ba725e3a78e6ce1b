/*
 * Backs tests with real files and restores what they changed through destructors. A scratch folder
 * gets a unique name when made, and its destructor loosens permissions before it deletes the tree.
 * The size limit works likewise but on process-wide state, so overlapping limits must end in
 * reverse order for each to restore what it found.
 */
#include "tests/support/scratch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
  // mkdtemp replaces the six X's inside `pattern` itself, so the path is copied to the member only
  // after the call.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // A test may have made a folder read-only; make everything removable again.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // symlink_status does not follow links, so a link to a folder outside the tree never gets that
    // folder's permissions changed.
    if (fs::is_directory(it->symlink_status(ec))) {
      fs::permissions(it->path(), fs::perms::owner_all, ec);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, ec);
  fs::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::Names() const { return support::Names(path_); }

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  // Zeroed, so after a failed stat the test goes on with mode 0.
  struct stat st = {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

bool IsLink(const std::string& path) {
  struct stat st = {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) ADD_FAILURE() << "getrlimit failed";
  saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved_;
  // Only the soft limit drops; the hard one keeps its value, so the destructor can raise the soft
  // limit again without privileges.
  small.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) ADD_FAILURE() << "setrlimit failed";
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, saved_handler_);
}

}  // namespace orvane::support
