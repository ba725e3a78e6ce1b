#include "setup/start_up.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "core/state.h"
#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

Result<StartArgs> ParseStartArgs(const std::vector<std::string>& args) {
  StartArgs r;
  bool options = true;
  for (const std::string& a : args) {
    // Skipping empty arguments also lets an empty preset mean that none has been given yet.
    if (a.empty()) continue;  // a launcher's empty field code
    if (options && a == "--") {
      options = false;
    } else if (options && a == texts::kFromMenuOption) {
      // A lone "-" is too short to count as an option and is taken as the preset, as is a second
      // "--".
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

std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args) {
  // Qt's options (QGuiApplication's, QApplication's, its X11 platform's): those that take the
  // next argument as their value, and those that stand alone. A value may also follow "=".
  static constexpr std::string_view kWithValue[] = {
      "platform", "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
      "qwindowicon", "qwindowtitle",   "session",       "display",    "geometry",
      "style",    "stylesheet",         "name",          "title",      "visual"};
  static constexpr std::string_view kAlone[] = {"reverse", "widgetcount", "nograb", "dograb",
                                                "sync",    "qmljsdebugger"};
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {  // the options end here: the rest is the program's
      // The "--" itself is copied too, since ParseStartArgs needs it to know where the options
      // end.
      out.insert(out.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    std::string_view option = a;
    if (option.size() < 2 || option[0] != '-') {
      out.push_back(a);
      continue;
    }
    option.remove_prefix(option.substr(0, 2) == "--" ? 2 : 1);
    const size_t equals = option.find('=');
    const std::string_view name = option.substr(0, equals);
    const auto known = [name](const auto& list) {
      return std::find(std::begin(list), std::end(list), name) != std::end(list);
    };
    if (known(kWithValue)) {
      // "-style fusion a.ovp" leaves only "a.ovp", while "-style=fusion" drops just itself. With
      // no value following, i passes the end and the loop stops.
      if (equals == std::string_view::npos) ++i;  // its value is the next argument
      continue;
    }
    if (known(kAlone)) continue;
    out.push_back(a);
  }
  return out;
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
  // The search starts at 1 to step over the root's slash: "/a/b/c" makes "/a", then "/a/b", and
  // the last call makes the whole path. Folders that already exist make mkdir fail harmlessly.
  for (size_t at = path.find(files::kPathSeparator, 1); at != std::string::npos;
       at = path.find(files::kPathSeparator, at + 1))
    mkdir(path.substr(0, at).c_str(), 0700);
  mkdir(path.c_str(), 0700);
}

}  // namespace

std::string PerUserFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // An empty value has its terminating null at index 0, so it falls back just as a relative path
  // does.
  const std::string base = state && state[0] == files::kPathSeparator
                               ? std::string(state)
                               : files::JoinPath(HomeFolder(), ".local/state");
  return files::JoinPath(base, texts::kPerUserFolderName);
}

bool CanWriteIn(const std::string& folder) {
  std::string probe = files::JoinPath(folder, texts::kWriteProbeName);
  // mkstemp writes the name it chose into probe, so the string must be modifiable and unlink then
  // removes the right file.
  const int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

std::string FilesFolder(const std::string& currentDirectory, bool fromMenu) {
  // The order matters: a start from the menu never puts a probe file in the current folder.
  if (!fromMenu && CanWriteIn(currentDirectory)) return currentDirectory;
  const std::string folder = PerUserFolder();
  MakeFolders(folder);
  return folder;
}

namespace {

// Whether `path` is a folder of this user's own that can hold lock files: made (private) if it
// is missing, never a link, nor another user's.
bool UsableLockFolder(const std::string& path) {
  mkdir(path.c_str(), 0700);
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         access(path.c_str(), W_OK | X_OK) == 0;
}

// $XDG_RUNTIME_DIR/orvane, made if missing, when the runtime folder is the user's own; else "".
std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != files::kPathSeparator) return "";
  struct stat st;
  if (stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return "";
  const std::string folder = files::JoinPath(runtime, texts::kPerUserFolderName);
  return UsableLockFolder(folder) ? folder : "";
}

// The per-user state folder, made if missing, when it can hold locks; else "".
std::string StateFolder() {
  const std::string folder = PerUserFolder();
  if (folder.empty() || folder[0] != files::kPathSeparator) return "";
  MakeFolders(folder);
  return UsableLockFolder(folder) ? folder : "";
}

// Takes the lock at `path`: a regular file of its own there, made if missing. An invalid
// descriptor when the name cannot be opened (a folder, a link, a device) or another holds it.
files::Descriptor TakeLock(const std::string& path) {
  files::Descriptor fd(
      open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    return files::Descriptor();
  }
  return fd;
}

}  // namespace

PreviewClaim::PreviewClaim(const std::string& folder) {
  struct stat place;
  const bool known = stat(folder.c_str(), &place) == 0;
  // Where the locks are: the runtime folder and the per-user state folder, each that can hold
  // them (so that a program that sees no runtime folder still meets the locks of one that
  // does), else the preview's own folder. Each lock is named after the preview's folder (its
  // device and inode) and the preview's number; in the preview's folder, after the preview.
  std::vector<std::string> places;
  for (std::string where : {RuntimeFolder(), StateFolder()}) {
    if (!where.empty()) places.push_back(std::move(where));
  }
  const auto lock_name = [&](const std::string& locks, int n) {
    if (locks.empty()) {
      return files::JoinPath(folder, "." + files::LastPart(PreviewPath(folder, n)) +
                                         texts::kPreviewLockSuffix);
    }
    return files::JoinPath(locks, texts::kPreviewLockStem + std::to_string(place.st_dev) + "-" +
                                      std::to_string(place.st_ino) + "-" + std::to_string(n) +
                                      texts::kPreviewLockSuffix);
  };
  if (places.empty()) places.push_back("");
  for (int n = 1; known && n <= kMostPreviews; ++n) {
    // Held where every place's lock is taken; a name that cannot be opened is passed over, as
    // one another program holds.
    std::vector<files::Descriptor> held;
    for (const std::string& locks : places) {
      files::Descriptor fd = TakeLock(lock_name(locks, n));
      if (!fd.valid()) break;
      held.push_back(std::move(fd));
    }
    if (held.size() == places.size()) {
      locks_ = std::move(held);
      path_ = PreviewPath(folder, n);
      return;
    }
  }
  // No lock to be had anywhere: a name of this process's own, which no other program running
  // on this machine has.
  path_ = files::JoinPath(folder, texts::kPreviewNumberedStem + std::string(texts::kPreviewOwnMark) +
                                      std::to_string(getpid()) + texts::kPreviewNumberedSuffix);
}

}  // namespace orvane
