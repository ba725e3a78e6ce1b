// Paths as text: joining a folder and a name, a file's name and its folder. Plain C++, shared by
// the panel's program and the engine.
#pragma once

#include <string>

namespace orvane::files {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Joins a folder and a file name with the platform's separator, without doubling a separator
// that the folder already ends in (a root folder).
std::string JoinPath(const std::string& dir, const std::string& name);

// The last part of a path: the file's name ("voice.wav" of "/s/voice.wav"); the path itself when
// it has no separator.
std::string LastPart(const std::string& path);

// A path (or a file's name) as a message shows it: set apart from the text around it as a
// bidirectional isolate (U+2068 ... U+2069), so that a name holding a right-to-left override
// (U+202E) or mark turns only itself around, never the words after it.
inline std::string ShownPath(const std::string& path) { return "\u2068" + path + "\u2069"; }

// The last part of a path without its extension: "voice" of "/s/voice.wav" and of "voice"; a
// name that only begins with a dot keeps it (".hidden").
std::string NameWithoutExtension(const std::string& path);

// The folder a path names a file in: "." for a bare name, the root for a file at the root.
std::string FolderOf(const std::string& path);

// Whether two paths lead to the same file (after every link): the same text, or the same file
// on the same device. A path that leads nowhere is only the same as its own text.
bool SameFile(const std::string& a, const std::string& b);

// A file that comes with the program: `name` beside the program (in a build folder), else in
// `installedFolder` reached from the program's folder (its place in an installed tree, such as
// "../libexec/orvane"), named without the "..". "" when neither is a regular file that the
// process may use as `access` says (R_OK, X_OK).
std::string FileBesideProgram(const std::string& programDirectory,
                              const std::string& installedFolder, const std::string& name,
                              int access);

}  // namespace orvane::files
