// libFuzzer target over the deferred-update lists ("cef_update.txt", "font_update.txt").
// The input is the list; both are applied in a scratch tree whose update folder holds a
// few files the lists may name. Whatever a list says, nothing may appear outside the
// launcher, font and update folders.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "support/fuzz_files.h"
#include "system/update_lists.h"

namespace {

using namespace vht;

// The scratch tree is <scratch>/lists/deep/{update,launcher,fonts}, so that a name
// climbing out of a folder by one or two levels lands where it can be seen.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string top = fuzz::ScratchPath("lists");
  static const std::string deep = top + "/deep";
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  fuzz::RemoveTree(top);
  system::UpdateListFolders folders{deep + "/update", deep + "/launcher", deep + "/fonts"};
  for (const char* name : {"libcef.so", "locales/en-US.pak", "fonts/Title.ttf"}) {
    fuzz::WriteBytes(fuzz::ScratchPath("lists/deep/update/" + std::string(name)), name);
  }
  fuzz::ScratchPath("lists/deep/launcher/x");
  fuzz::WriteBytes(folders.updateFolder + "/" + system::kBrowserRuntimeListFile, list);
  fuzz::WriteBytes(folders.updateFolder + "/" + system::kFontListFile, list);
  system::ApplyBrowserRuntimeUpdate(folders);
  system::ApplyFontUpdate(folders);
  if (Entries(top) != std::set<std::string>{"deep"}) __builtin_trap();
  for (const std::string& name : Entries(deep)) {
    if (name != "update" && name != "launcher" && name != "fonts") __builtin_trap();
  }
  return 0;
}
