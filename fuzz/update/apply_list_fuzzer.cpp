// libFuzzer target over the apply list an interrupted update leaves behind. A list that
// reads holds only safe relative paths, and what the writer makes of it reads back the
// same.
#include <cstdint>
#include <string>

#include "base/relative_path.h"
#include "support/fuzz_files.h"
#include "update/apply_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vht;
  static const std::string path = fuzz::ScratchPath("update/apply_list.txt");
  static const std::string rewritten = fuzz::ScratchPath("update/rewritten.txt");
  fuzz::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  ApplyList list;
  if (!ReadApplyList(path, &list)) return 0;
  for (const std::string& file : list.fileList) {
    if (!IsSafeRelativePath(file)) __builtin_trap();
  }
  if (!WriteApplyList(rewritten, list)) return 0;  // nothing to write without a version
  ApplyList again;
  if (!ReadApplyList(rewritten, &again)) __builtin_trap();
  if (again.version != list.version || again.fileList != list.fileList || again.gamePath != list.gamePath ||
      again.baseVersion != list.baseVersion) {
    __builtin_trap();
  }
  return 0;
}
