#include "setup/start_up.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

Result<StartArgs> ParseStartArgs(const std::vector<std::string>& args) {
  StartArgs r;
  bool options = true;
  for (const std::string& a : args) {
    if (a.empty()) continue;  // a launcher's empty field code
    if (options && a == "--") {
      options = false;
    } else if (options && a == texts::kFromMenuOption) {
      r.fromMenu = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      return Fail(texts::kProgramUnknownOption + a);
    } else if (r.preset.empty()) {
      r.preset = a;
    } else {
      return Fail(texts::kProgramOnePreset);
    }
  }
  return r;
}

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

// Makes the folder and those above it that are missing, private to the user (as freedesktop.org's
// XDG base directory rules ask of the folders they name).
void MakeFolders(const std::string& path) {
  for (size_t at = path.find(files::kPathSeparator, 1); at != std::string::npos;
       at = path.find(files::kPathSeparator, at + 1))
    mkdir(path.substr(0, at).c_str(), 0700);
  mkdir(path.c_str(), 0700);
}

}  // namespace

std::string PerUserFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string base = state && state[0] == files::kPathSeparator
                               ? std::string(state)
                               : files::JoinPath(HomeFolder(), ".local/state");
  return files::JoinPath(base, texts::kPerUserFolderName);
}

bool CanWriteIn(const std::string& folder) {
  std::string probe = files::JoinPath(folder, texts::kWriteProbeName);
  const int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

std::string FilesFolder(const std::string& currentDirectory, bool fromMenu) {
  if (!fromMenu && CanWriteIn(currentDirectory)) return currentDirectory;
  const std::string folder = PerUserFolder();
  MakeFolders(folder);
  return folder;
}

}  // namespace orvane
