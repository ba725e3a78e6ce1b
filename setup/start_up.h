// What orvane's command line asks for, and the folder its two working files live in. Plain C++
// and POSIX, no Qt.
#pragma once

#include <string>
#include <vector>

#include "files/descriptor.h"
#include "files/status.h"

namespace orvane {

// The command line after the toolkit took its own options: `[--from-menu] [PRESET.ovp]`.
struct StartArgs {
  bool fromMenu = false;  // started by the desktop entry
  std::string preset;     // a preset to load when the panel opens, or ""
};
// What the command line asks for, or why it was refused. "--" ends the options, so a preset may
// be named "--x.ovp".
Result<StartArgs> ParseStartArgs(const std::vector<std::string>& args);

// The arguments without the toolkit's own options (Qt's -platform NAME, -style=NAME, -reverse,
// ..., with one dash or two), which Qt takes for itself: what ParseStartArgs reads. Lets the
// command line be judged before Qt connects to the display, so that a wrong one is refused with
// the usage even where there is no display.
std::vector<std::string> WithoutToolkitOptions(const std::vector<std::string>& args);

// The folder for orvane.cfg and vocoder.tmp. Started from a shell in a folder the user can
// write, the current folder, as always. Started from the menu (fromMenu), or in a folder that
// cannot be written (the root, a read-only mount), the per-user folder PerUserFolder(), made if
// it is missing.
std::string FilesFolder(const std::string& currentDirectory, bool fromMenu);

// $XDG_STATE_HOME/orvane, or ~/.local/state/orvane when XDG_STATE_HOME is unset, empty or not an
// absolute path (as freedesktop.org's XDG base directory rules say).
std::string PerUserFolder();

// The preview file this program takes in `folder`, held for as long as the object lives, so that
// two programs running at once never hear each other's renders: the first takes vocoder.tmp, a
// second one vocoder-2.tmp, and so on up to kMostPreviews. Each is held by a lock on a file of
// its own in each of the per-user runtime folder ($XDG_RUNTIME_DIR/orvane), which goes with the
// program however it ends, and the per-user state folder (PerUserFolder()) that can be used (so
// a program whose runtime folder is unset, empty, not a folder or another user's still meets the
// locks of one that has it); where neither can, beside the preview (.vocoder.tmp.lock). A lock
// whose name cannot be opened (a folder, a link) is passed over.
// With no lock to be had at all, a name of this process's own: vocoder-p<process>.tmp.
class PreviewClaim {
 public:
  explicit PreviewClaim(const std::string& folder);
  const std::string& path() const { return path_; }

 private:
  std::vector<files::Descriptor> locks_;
  std::string path_;
};
inline constexpr int kMostPreviews = 1024;

// Whether a new file can be made in the folder: tried, not guessed from its mode bits (which
// say nothing of a read-only mount or of what root may do).
bool CanWriteIn(const std::string& folder);

}  // namespace orvane
