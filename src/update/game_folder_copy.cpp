#include "update/game_folder_copy.h"

#include "base/file_util.h"

namespace vht {
namespace {

// One copy at a time; a copy cut short is replaced by the next one.
constexpr char kStagedCopy[] = "game_file_copy.tmp";

}  // namespace

bool CopyIntoGameFolder(const std::string& from, const std::string& to, const std::string& updateFolder) {
  const std::string staged = JoinPath(updateFolder, kStagedCopy);
  CreateDirectoryTree(updateFolder);
  return CopyFileOver(from, staged) && MoveFileOver(staged, to);
}

}  // namespace vht
