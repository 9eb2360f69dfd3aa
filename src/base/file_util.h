// Whole-file and folder helpers on UTF-8 paths with "/" separators. Writes that
// replace a file go through a temporary file in the same folder and a rename, so a
// crash leaves either the old or the new content, never half of one. Any thread may call
// them; reads and writes go through Env::Default(), so tests can break them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vht {

bool ReadWholeFile(const std::string& path, std::string* out);
// The content reaches the disk before the rename, so even a power cut leaves the old or
// the new file, never an empty one. `durable` also flushes the folder, so that the new
// content survives a power cut once this returns; records rewritten every second skip
// that and may come back one write older.
bool WriteFileAtomic(const std::string& path, std::string_view data, bool durable = true);
// The temporary name a replacement is written under before its rename; it names the
// process and the thread, so two threads replacing one file never share it.
std::string TemporaryNameFor(const std::string& path);
// Removes what a replacement of `path` cut short by a crash left beside it: the files
// named like TemporaryNameFor(path) of any process and thread.
void RemoveLeftoverTemporaries(const std::string& path);
// Copies `from` over `to` (overwriting) through a flushed temporary file and a rename,
// so a running executable can be replaced as well. Durable like WriteFileAtomic. The copy
// gets `mode` as its permission bits (by default the source's) before it takes its name.
bool CopyFileOver(const std::string& from, const std::string& to,
                  std::optional<mode_t> mode = std::nullopt);
// Renames `from` to `to`, overwriting; falls back to copy and delete across devices.
// The file's data is flushed before the rename and the folders after it, so once this
// returns a power cut cannot leave `to` empty or old.
bool MoveFileOver(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates every missing folder along `path`; failures are ignored.
void CreateDirectoryTree(const std::string& path);
// Size of a regular file, or -1 when it cannot be read.
int64_t FileSize(const std::string& path);

// Every file below `folder`: the files of a folder first, in file-system order, then
// its sub-folders in the same way, skipping sub-folders whose name is in `skip`.
// Returned paths are `folder` + "/" + the relative path.
std::vector<std::string> ListFilesRecursive(const std::string& folder,
                                            const std::set<std::string>& skip = {});

// The names of the folders directly below `folder` (links to folders excluded), in
// file-system order; empty when it cannot be read.
std::vector<std::string> ListSubfolderNames(const std::string& folder);

// The folder part of a path ("" for a bare name) and the name part.
std::string ParentFolder(const std::string& path);
std::string BaseName(const std::string& path);
// Creates the folders above `path`; failures are ignored.
void CreateParentFolders(const std::string& path);

// Joins a folder and a relative path with exactly one "/".
std::string JoinPath(std::string_view folder, std::string_view relative);
// The running executable's full path, and its folder without a trailing separator.
std::string ExecutablePath();
std::string ExecutableFolder();

}  // namespace vht
