// The path layer: the engine's Windows-style paths on a POSIX file system.
//
// The engine keeps its paths as it names them ("Data\Textures\Wall.dds", relative to the working
// folder, letters in any case): hashes and name splitting depend on the backslashes. This layer
// converts them only at the system-call boundary:
//   - "\" becomes "/", repeated separators are folded, a leading ".\" or "./" is dropped;
//   - each component is resolved without regard to the case of A to Z: the exact name first, else
//     the folder's ASCII-case-insensitive match (the exact case preferred, then the byte-smallest
//     name), through a per-folder listing cache that is dropped whenever this layer creates or
//     deletes something in that folder, and re-read when the folder changed behind our back;
//   - a folder is never opened as a file;
//   - listings come back sorted by case-folded name, so every walk over them is deterministic.
//
// Wide (UTF-16) paths are converted to UTF-8 with PathFromWide before they reach this layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/utf.h"

namespace qim::fs {

// The engine path with "/" separators, repeated separators folded and leading "./" dropped.
// No case change and no file-system access.
std::string ToHostPath(std::string_view path);

// True for a path that does not hang off the working folder: a leading "/" or "\", or a drive
// ("C:\", "C:/").
bool IsAbsolutePath(std::string_view path);

// A UTF-16 path as the UTF-8 bytes the file system takes (surrogate pairs joined).
inline std::string PathFromWide(std::u16string_view path) { return Utf16ToUtf8(path); }

// The host path of an existing file or folder, resolved case-insensitively; false when nothing of
// that name exists.
bool ResolveExisting(std::string_view path, std::string& out);

// The host path to create or replace: the existing entry's real name when one matches, else the
// folders resolved and the last component as given. Also used for folders that may not exist.
std::string ResolveForCreate(std::string_view path);

// What stands at a path.
enum class Kind { kNone, kFile, kFolder };
struct Status {
  Kind kind = Kind::kNone;
  uint64_t size = 0;  // bytes of a file; 0 for a folder
};
Status Stat(std::string_view path);

// Opens a C stream. The first mode character decides, as on the original system: 'w' creates or
// truncates ("w+b"), 'a' appends ("a+b"), anything else reads ("rb"). Binary, no newline
// translation. Null on failure, and always null for anything but a regular file: every open of
// this layer is made without blocking and refuses folders, FIFOs, sockets and devices, so a FIFO
// standing where a file should be cannot hang the game.
FILE* OpenFile(std::string_view path, const char* mode);
// OpenFile(path, "rb").
FILE* OpenForRead(std::string_view path);
// Opens a host path (as the system names it: no engine-path conversion, no case resolution) for
// reading, under the same rules. For files found through the system's own conventions (the
// settings store, XDG files) and for libraries that are handed a stream.
FILE* OpenHostFileForRead(const std::string& host);
// Reads a whole regular file at a host path; false when it cannot be opened, is not a regular
// file, is larger than maxBytes or cannot be read.
bool ReadHostFile(const std::string& host, uint64_t maxBytes, std::string& out);

// Removes a file (never a folder); true when it was removed.
bool RemoveFile(std::string_view path);
// Creates one folder (mode 0755); false when it exists already or cannot be made.
bool MakeFolder(std::string_view path);

// Writes a whole file so that the previous file survives any failure: the bytes go to a new
// temporary file in the same folder, which is written, synced and closed (each step checked) and
// then renamed over the target. The temporary is an unnamed file (O_TMPFILE) where the file
// system allows it, linked in under a temporary name just before the rename, so a process killed
// while writing leaves nothing behind; elsewhere it is a named temporary ".<name>.tmp-XXXXXX".
// Each successful write removes the temporaries earlier, killed writes of the same target left.
// A target that is a symbolic link is written through: the file the link names is replaced (the
// temporary beside it) and the link stays. False on any failure, with the temporary removed.
bool AtomicWriteFile(std::string_view path, const void* data, size_t size);

// One item of a folder listing.
struct FolderItem {
  std::string name;      // as the file system has it (bytes; usually UTF-8)
  bool folder = false;   // a folder, or a symbolic link to one
  bool symlink = false;  // a symbolic link: a walk must not descend into it
};

// The items of a folder, "." and ".." included as the system reports them, sorted by name with
// A to Z folded to upper case (ties by plain bytes). False, with an empty list, when the folder
// cannot be read.
bool ListFolder(std::string_view path, std::vector<FolderItem>& out);

// Orders two names as ListFolder does: A to Z folded to upper case, ties by plain bytes.
bool FolderOrderLess(std::string_view a, std::string_view b);

// The user's documents folder, no trailing separator: $QIM_DOCUMENTS_DIR when set, else
// XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else
// $HOME/Documents when it exists, else $HOME; empty when none of them is known.
std::string DocumentsFolder();

// XDG_DOCUMENTS_DIR from the text of a user-dirs.dirs file ("$HOME/..." or an absolute path, in
// double quotes, with backslash escapes); empty when the text names none.
std::string DocumentsFromUserDirs(std::string_view text, const std::string& home);

// Forgets the cached listing of one folder (given as an engine or host path), or of every folder.
void InvalidateFolder(std::string_view folder);
void ClearFolderCache();

namespace testing {
// Makes the next AtomicWriteFile fail at one step, as a full disk or a locked folder would.
enum class WriteFault { kNone, kCreate, kWrite, kFlush, kClose, kRename };
void FailNextAtomicWrite(WriteFault step);
// Lets AtomicWriteFile use unnamed temporaries where it can (the default), or never.
void UseUnnamedTemporaries(bool use);
// Whether the file system of a folder gives unnamed temporary files.
bool UnnamedTemporariesWork(std::string_view folder);
}  // namespace testing

}  // namespace qim::fs
